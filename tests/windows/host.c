// SPDX-License-Identifier: MIT
/*
 * A Windows host for Corvasa.dll, 32-bit or 64-bit.  It loads the DLL with
 * LoadLibrary and calls it through GetProcAddress, as host applications do,
 * and checks the export table, the results of the default environment
 * (control word 0x27F), the control word after every export, the Extended
 * result in ST(0) (32-bit), threads,
 * the C runtime's errno, loading and unloading, a thread that existed before
 * the load, unmasked exceptions (where they trap, under which control word),
 * a host at Delphi's default control word and one at 24-bit precision.
 *
 *   corvasa_windows_host load|early|exports|edges|frame|st0_result|threads|errno|traps|delphi|precision24
 *
 * (st0_result on 32-bit Windows only; x64_host.c has the 64-bit checks of
 * the calling convention and of unwinding.)
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "../support/c_checks.h"
#include "host_support.h"
#include "trap_context.h"

/* ---- the floating-point environment ----------------------------------- */

/* Raises all five x87 flags (masked) without changing the control word. */
static void raise_all_flags(void) {
  volatile long double zero = 0, one = 1, big = 0x1p16000L, tiny = 0x1p-16000L, r;
  r = zero / zero; /* invalid */
  r = one / zero;  /* divide-by-zero */
  r = big * big;   /* overflow, inexact */
  r = tiny * tiny; /* underflow, inexact */
  (void)r;
}

#define X87_FLAGS 0x3Du /* IE ZE OE UE PE */

/* 53- and 64-bit precision in each rounding direction, and 24-bit precision
 * (that of Direct3D 9 hosts) to nearest and upward.  Not downward or toward
 * zero: Wine's ucrtbase reduces the arguments of sin, cos and tan in double
 * arithmetic that runs at the caller's precision, and for 1e300 it breaks its
 * own stack there.  test_precision24 checks the library's own arithmetic in
 * all four. */
#define NENVS 10
static const unsigned short envs[NENVS] = {0x027F, 0x067F, 0x0A7F, 0x0E7F, 0x037F,
                                           0x077F, 0x0B7F, 0x0F7F, 0x007F, 0x087F};

/* ---- the DLL ------------------------------------------------------------ */

static HMODULE dll;
static FARPROC resolve(const char *name) {
  FARPROC p = GetProcAddress(dll, name);
  if (!p) {
    printf("FAIL: %s does not resolve\n", name);
    ExitProcess(3);
  }
  return p;
}

/* Calls any export with doubles; the result is stored as a double (the one
 * rounding a double-storing caller does), an Int32 converted exactly.  On
 * 32-bit x86 the arguments go on the stack as their bits, the same eight
 * bytes: a copy of a double through an x87 register would raise denormal,
 * and underflow where unmasked, for a subnormal, in the host.  On x86-64
 * they go in XMM registers, which copy them as they are. */
#if defined(__x86_64__)
typedef double argument;
#else
typedef uint64_t argument;
#endif
static double call_at(const char *name, const double *a, const double *b) {
  FARPROC p = resolve(name);
  argument x, y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  volatile double r;
  switch (shape_of(name)) {
    case D1: r = ((double (*)(argument))p)(x); break;
    case D2: r = ((double (*)(argument, argument))p)(x, y); break;
    case I1: r = ((int32_t (*)(argument))p)(x); break;
    default: r = ((int32_t (*)(int32_t, int32_t))p)((int32_t)*a, (int32_t)*b); break;
  }
  return r;
}

static double call(const char *name, double a, double b) { return call_at(name, &a, &b); }

static HMODULE runtime;
/* The runtime's own function, for values whose last bit is its choice. */
static double rt(const char *name, double x) {
  volatile double r = ((double (*)(double))GetProcAddress(runtime, name))(x);
  return r;
}

/* Calls fn on every probe (every pair for two arguments), out[] gets results. */
static int call_probes(const char *name, double *out) {
  int n = 0;
  enum shape s = shape_of(name);
  for (unsigned i = 0; i < NPROBES; ++i) {
    double a = s == I2 ? int_arg(probes[i]) : probes[i];
    if (s == D1 || s == I1) {
      out[n++] = call(name, a, 0);
      continue;
    }
    for (unsigned j = 0; j < NPROBES; ++j) out[n++] = call(name, a, s == I2 ? int_arg(probes[j]) : probes[j]);
  }
  return n;
}

/* ---- checks --------------------------------------------------------------- */

static DWORD WINAPI report_initial_cw(LPVOID out) {
  *(unsigned short *)out = get_cw();
  return 0;
}

/* The control word a new thread starts with (after every DLL's thread-attach
 * notice has run in it). */
static unsigned short new_thread_cw(void) {
  unsigned short cw = 0;
  HANDLE t = CreateThread(NULL, 0, report_initial_cw, &cw, 0, NULL);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  return cw;
}

static void test_load(void) {
  /* Thread-attach notices do nothing: a thread started while the DLL is
   * loaded starts as one started before. */
  unsigned short fresh = new_thread_cw();
  HMODULE loaded = LoadLibraryA("Corvasa.dll");
  CHECK(new_thread_cw() == fresh, "a new thread starts at %#x with the DLL loaded, %#x without", new_thread_cw(),
        fresh);
  FreeLibrary(loaded);

  static const unsigned short cws[] = {0x027F, 0x037F, 0x0A7F, 0x067F, 0x0E7F, 0x127F};
  for (unsigned i = 0; i < sizeof cws / sizeof cws[0]; ++i) {
    set_env(cws[i]);
    unsigned mx = get_mxcsr() & ~0x3Fu;
    HMODULE h = LoadLibraryA("Corvasa.dll");
    CHECK(h != NULL, "LoadLibrary failed: %lu", GetLastError());
    CHECK(get_cw() == cws[i], "LoadLibrary at %#x left %#x", cws[i], get_cw());
    CHECK((get_mxcsr() & ~0x3Fu) == mx, "LoadLibrary changed MXCSR");
    CHECK(FreeLibrary(h), "FreeLibrary failed");
    CHECK(get_cw() == cws[i], "FreeLibrary at %#x left %#x", cws[i], get_cw());
    CHECK((get_mxcsr() & ~0x3Fu) == mx, "FreeLibrary changed MXCSR");
  }
}

static void test_exports(void) {
  for (int i = 0; i < 35; ++i) {
    FARPROC by_name = GetProcAddress(dll, names[i]);
    FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
    CHECK(by_name && by_name == by_ordinal, "%s is not ordinal %d", names[i], i + 1);
  }
  CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(36)) == NULL, "there is an ordinal 36");
  static const char *const wrong_case[] = {"OptLn", "optln", "OPTLN", "Optfloor", "optArcCos", "OptArccos"};
  for (unsigned i = 0; i < sizeof wrong_case / sizeof wrong_case[0]; ++i)
    CHECK(GetProcAddress(dll, wrong_case[i]) == NULL, "%s resolves", wrong_case[i]);
  CHECK(GetProcAddress(dll, "DllEntry") == NULL && GetProcAddress(dll, "DllMain@12") == NULL, "entry exported");

  /* The export directory as the loader reads it. */
  const BYTE *base = (const BYTE *)dll;
  const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY *dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY *ex = (const IMAGE_EXPORT_DIRECTORY *)(base + dir->VirtualAddress);
  CHECK(strcmp((const char *)(base + ex->Name), "Corvasa.dll") == 0, "module name %s", (const char *)(base + ex->Name));
  CHECK(ex->Base == 1, "ordinal base %lu", ex->Base);
  CHECK(ex->NumberOfFunctions == 35 && ex->NumberOfNames == 35, "%lu functions, %lu names", ex->NumberOfFunctions,
        ex->NumberOfNames);
  const DWORD *functions = (const DWORD *)(base + ex->AddressOfFunctions);
  const DWORD *name_rvas = (const DWORD *)(base + ex->AddressOfNames);
  const WORD *ordinals = (const WORD *)(base + ex->AddressOfNameOrdinals);
  const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
  for (DWORD i = 0; i < ex->NumberOfNames && i < 35; ++i) {
    CHECK(strcmp((const char *)(base + name_rvas[i]), names[i]) == 0 && ordinals[i] == i, "name %lu is %s", i,
          (const char *)(base + name_rvas[i]));
    DWORD rva = functions[i];
    CHECK(rva < dir->VirtualAddress || rva >= dir->VirtualAddress + dir->Size, "%s is a forwarder", names[i]);
    int in_code = 0;
    for (WORD s = 0; s < nt->FileHeader.NumberOfSections; ++s)
      if (rva >= sections[s].VirtualAddress && rva < sections[s].VirtualAddress + sections[s].Misc.VirtualSize)
        in_code = (sections[s].Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
    CHECK(in_code, "%s is not code", names[i]);
  }
}

/* Default-environment edge cases.  A row's expected value is a literal, or
 * the runtime's own function at the argument the export hands it (rt), or
 * half of it (half), or its reciprocal (recip, an Extended division). */
struct row {
  const char *fn;
  double a, b;
  double want;
  const char *rt, *half, *recip;
  double rt_arg;
};

static double row_want(const struct row *r) {
  if (r->rt) return rt(r->rt, r->rt_arg);
  if (r->half) return rt(r->half, r->rt_arg) * 0.5;
  if (r->recip) {
    volatile double f = rt(r->recip, r->rt_arg), q = 1.0L / f;
    return q;
  }
  return r->want;
}

static const struct row edges[] = {
    /* pass-through */
    {"OptLN", +0.0, 0, -INFINITY}, {"OptLN", -0.0, 0, -INFINITY}, {"OptLN", -1, 0, NAN}, {"OptLN", 1, 0, +0.0},
    {"OptLN", INFINITY, 0, INFINITY}, {"OptLog10", 1000, 0, 3}, {"OptLog10", +0.0, 0, -INFINITY},
    {"OptExp", 710, 0, INFINITY}, {"OptExp", -746, 0, +0.0}, {"OptExp", -INFINITY, 0, +0.0},
    {"OptPower", 2, 0.5, 1.4142135623730951}, {"OptPower", -2, 3, -8}, {"OptPower", -8, 1.0 / 3, NAN},
    {"OptPower", +0.0, -1, INFINITY}, {"OptPower", -0.0, -1, -INFINITY}, {"OptPower", NAN, 0, 1},
    {"OptPower", 1, NAN, 1}, {"OptPower", 0.5, 2, 0.25}, {"OptArcCos", -1, 0, 3.141592653589793},
    {"OptArcCos", 1, 0, +0.0}, {"OptArcSin", 2, 0, NAN}, {"OptArcTan", INFINITY, 0, 1.5707963267948966},
    {"OptArcTan", -INFINITY, 0, -1.5707963267948966}, {"OptSin", INFINITY, 0, NAN}, {"OptCos", -INFINITY, 0, NAN},
    {"OptTan", INFINITY, 0, NAN}, {"OptSin", -0.0, 0, -0.0}, {"OptTan", -0.0, 0, -0.0}, {"OptTanH", 20, 0, 1},
    {"OptTanH", 19, 0, 0, "tanh", .rt_arg = 19}, {"OptSinH", 711, 0, INFINITY}, {"OptSinH", -711, 0, -INFINITY},
    {"OptCosH", 711, 0, INFINITY}, {"OptCosH", -711, 0, INFINITY},
    /* full argument reduction */
    {"OptSin", 1e300, 0, -0.8178819121159085}, {"OptCos", 1e22, 0, 0.523214785395139},
    {"OptTan", 1e300, 0, 1.4214488238747245},
    /* reciprocal of the result */
    {"OptCot", +0.0, 0, INFINITY}, {"OptCot", -0.0, 0, -INFINITY}, {"OptCsc", +0.0, 0, INFINITY},
    {"OptCsc", -0.0, 0, -INFINITY}, {"OptSec", 0.0, 0, 1}, {"OptSec", -0.0, 0, 1}, {"OptCot", INFINITY, 0, NAN},
    {"OptCsc", NAN, 0, NAN}, {"OptSec", -INFINITY, 0, NAN},
    {"OptCot", 1.5707963267948966, 0, 0, .recip = "tan", .rt_arg = 1.5707963267948966},
    {"OptSec", 1.5707963267948966, 0, 0, .recip = "cos", .rt_arg = 1.5707963267948966},
    {"OptCsc", 3.141592653589793, 0, 0, .recip = "sin", .rt_arg = 3.141592653589793},
    {"OptCotH", +0.0, 0, INFINITY}, {"OptCotH", -0.0, 0, -INFINITY}, {"OptCotH", 20, 0, 1},
    {"OptCotH", INFINITY, 0, 1}, {"OptCotH", -INFINITY, 0, -1}, {"OptCotH", 19, 0, 0, .recip = "tanh", .rt_arg = 19},
    {"OptCscH", +0.0, 0, INFINITY}, {"OptCscH", -0.0, 0, -INFINITY}, {"OptCscH", INFINITY, 0, +0.0},
    {"OptCscH", -INFINITY, 0, -0.0}, {"OptCscH", 711, 0, +0.0}, {"OptCscH", -711, 0, -0.0}, {"OptSecH", 0.0, 0, 1},
    {"OptSecH", 711, 0, +0.0}, {"OptSecH", -INFINITY, 0, +0.0}, {"OptSecH", 710, 0, 0, .recip = "cosh", .rt_arg = 710},
    {"OptCsc", 0x1p-1074, 0, INFINITY}, {"OptCot", 0x1p-1074, 0, INFINITY}, {"OptCscH", 0x1p-1074, 0, INFINITY},
    {"OptCotH", 0x1p-1074, 0, INFINITY}, {"OptCsc", 0x1p-1024, 0, INFINITY},
    /* function of the reciprocal */
    {"OptArcCot", +0.0, 0, 1.5707963267948966}, {"OptArcCot", -0.0, 0, -1.5707963267948966},
    {"OptArcCot", INFINITY, 0, +0.0}, {"OptArcCot", -INFINITY, 0, -0.0}, {"OptArcCot", 1, 0, 0, "atan", .rt_arg = 1},
    {"OptArcCot", 0x1p-1074, 0, 1.5707963267948966}, {"OptArcCot", 0x1.fffffffffffffp+1023, 0, 0x1p-1024},
    {"OptArcCsc", 2, 0, 0, "asin", .rt_arg = 0.5}, {"OptArcCsc", 1, 0, 1.5707963267948966},
    {"OptArcCsc", -1, 0, -1.5707963267948966}, {"OptArcCsc", INFINITY, 0, +0.0}, {"OptArcCsc", -INFINITY, 0, -0.0},
    {"OptArcCsc", 0.5, 0, NAN}, {"OptArcCsc", 0.0, 0, NAN}, {"OptArcSec", 2, 0, 0, "acos", .rt_arg = 0.5},
    {"OptArcSec", 1, 0, +0.0}, {"OptArcSec", -1, 0, 3.141592653589793}, {"OptArcSec", INFINITY, 0, 1.5707963267948966},
    {"OptArcSec", -INFINITY, 0, 1.5707963267948966}, {"OptArcSec", 0.5, 0, NAN}, {"OptArcSec", -0.0, 0, NAN},
    /* inverse hyperbolic: the runtime's log of the exact log argument */
    {"OptArcSinH", -0.0, 0, +0.0}, {"OptArcSinH", 0x1p-53, 0, +0.0}, {"OptArcSinH", -0x1p-54, 0, +0.0},
    {"OptArcSinH", 1, 0, 0, "log", .rt_arg = 0x1.3504f333f9de6p+1},
    {"OptArcSinH", -1, 0, 0, "log", .rt_arg = 0x1.a827999fcef34p-2},
    {"OptArcSinH", -1000, 0, 0, "log", .rt_arg = 0x1.0624d8e4p-11},
    {"OptArcSinH", 1e200, 0, 0, "log", .rt_arg = 2e200}, {"OptArcSinH", 0x1p1023, 0, INFINITY},
    {"OptArcSinH", -0x1.ffffff8p+25, 0, 0, "log", .rt_arg = 0x1p-27}, {"OptArcSinH", -0x1p26, 0, -INFINITY},
    {"OptArcSinH", -0x1p27, 0, -INFINITY}, {"OptArcSinH", -INFINITY, 0, NAN},
    {"OptArcCosH", 1, 0, +0.0}, {"OptArcCosH", 2, 0, 0, "log", .rt_arg = 0x1.ddb3d742c2655p+1},
    {"OptArcCosH", 0.5, 0, NAN}, {"OptArcCosH", -0x1p26, 0, NAN}, {"OptArcCosH", -0x1p27, 0, -INFINITY},
    {"OptArcCosH", 0x1p1023, 0, INFINITY}, {"OptArcTanH", -0.0, 0, +0.0},
    {"OptArcTanH", 0.5, 0, 0, .half = "log", .rt_arg = 3}, {"OptArcTanH", 1, 0, INFINITY},
    {"OptArcTanH", -1, 0, -INFINITY}, {"OptArcTanH", 0x1.fffffffffffffp-1, 0, 0, .half = "log", .rt_arg = 0x1p54},
    {"OptArcTanH", 2, 0, NAN}, {"OptArcCotH", INFINITY, 0, +0.0}, {"OptArcCotH", -INFINITY, 0, +0.0},
    {"OptArcCotH", 2, 0, 0, .half = "log", .rt_arg = 3}, {"OptArcCotH", 1, 0, INFINITY},
    {"OptArcCotH", -1, 0, -INFINITY}, {"OptArcCotH", 0.0, 0, NAN}, {"OptArcCotH", 0.5, 0, NAN},
    {"OptArcCscH", +0.0, 0, INFINITY}, {"OptArcCscH", -0.0, 0, NAN}, {"OptArcCscH", 0x1p-1023, 0, INFINITY},
    {"OptArcCscH", 0x0.8000000000001p-1022, 0, 0, "log", .rt_arg = 0x1.ffffffffffffcp+1023},
    {"OptArcCscH", 0x1p53, 0, +0.0}, {"OptArcCscH", -0x1p54, 0, +0.0}, {"OptArcCscH", -INFINITY, 0, +0.0},
    {"OptArcCscH", -0x1p-26, 0, -INFINITY}, {"OptArcSecH", 1, 0, +0.0},
    {"OptArcSecH", 0.5, 0, 0, "log", .rt_arg = 0x1.ddb3d742c2655p+1}, {"OptArcSecH", +0.0, 0, INFINITY},
    {"OptArcSecH", -0.0, 0, NAN}, {"OptArcSecH", 2, 0, NAN}, {"OptArcSecH", -0x1p-26, 0, NAN},
    {"OptArcSecH", -0x1p-27, 0, -INFINITY},
    /* floor, ceiling, minimum, maximum */
    {"OptFloor", 2.5, 0, 2}, {"OptFloor", -2.5, 0, -3}, {"OptFloor", -0.0, 0, 0}, {"OptFloor", -0x1p-1074, 0, -1},
    {"OptFloor", 2147483647.9, 0, 2147483647}, {"OptFloor", 2147483648.0, 0, -2147483648.0},
    {"OptFloor", -2147483648.5, 0, -2147483648.0}, {"OptFloor", NAN, 0, -2147483648.0},
    {"OptFloor", INFINITY, 0, -2147483648.0}, {"OptCeil", 2.5, 0, 3}, {"OptCeil", -2.5, 0, -2},
    {"OptCeil", -0.5, 0, 0}, {"OptCeil", 0x1p-1074, 0, 1}, {"OptCeil", 2147483647.5, 0, -2147483648.0},
    {"OptCeil", -2147483648.5, 0, -2147483648.0}, {"OptCeil", -2147483649.0, 0, -2147483648.0},
    {"OptCeil", NAN, 0, -2147483648.0}, {"OptMinD", 1, 2, 1}, {"OptMaxD", 1, 2, 2}, {"OptMinD", +0.0, -0.0, -0.0},
    {"OptMinD", -0.0, +0.0, +0.0}, {"OptMaxD", +0.0, -0.0, -0.0}, {"OptMinD", NAN, 3, 3}, {"OptMaxD", 3, NAN, NAN},
    {"OptMinD", -INFINITY, 5, -INFINITY}, {"OptMinI", -1, 1, -1}, {"OptMaxI", -1, 1, 1},
    {"OptMinI", -2147483648.0, 2147483647, -2147483648.0}, {"OptMaxI", -2147483648.0, 2147483647, 2147483647},
    /* factorial */
    {"OptFact", NAN, 0, 1}, {"OptFact", -INFINITY, 0, 1}, {"OptFact", 0.5, 0, 1}, {"OptFact", 2.5, 0, 3.75},
    {"OptFact", 5.5, 0, 324.84375}, {"OptFact", 22, 0, 1124000727777607680000.0},
    {"OptFact", 25, 0, 15511210043330983907819520.0}, {"OptFact", 170, 0, 7.257415615308004e306},
    {"OptFact", 170.5, 0, 1.0700834396314365e308}, {"OptFact", 171, 0, INFINITY}, {"OptFact", INFINITY, 0, INFINITY},
    {"OptFact", 1e300, 0, INFINITY},
};

static void test_edges(void) {
  for (unsigned i = 0; i < sizeof edges / sizeof edges[0]; ++i) {
    const struct row *r = &edges[i];
    set_env(0x027F);
    double want = row_want(r);
    set_env(0x027F);
    double got = call(r->fn, r->a, r->b);
    CHECK(same(got, want), "%s(%a, %a) = %a (%.17g), expected %a (%.17g)", r->fn, r->a, r->b, got, got, want, want);
  }
  /* Precision 64: the factorial rounds closer. */
  set_env(0x037F);
  CHECK(call("OptFact", 25, 0) == 1.5511210043330986e25, "OptFact(25) at 64-bit precision");
  CHECK(call("OptFact", 170, 0) == 7.257415615307999e306, "OptFact(170) at 64-bit precision");
  set_env(0x027F);
}

static void test_frame(void) {
  static const unsigned short extra[] = {0x0000, 0x1000};
  double results[NPROBES * NPROBES];
  for (unsigned e = 0; e < NENVS; ++e) {
    for (unsigned x = 0; x < 2; ++x) {
      unsigned short cw = envs[e] | extra[x];
      for (int f = 0; f < 35; ++f) {
        set_env(cw);
        raise_all_flags();
        unsigned mx = get_mxcsr() & ~0x3Fu;
        call_probes(names[f], results);
        CHECK(get_cw() == cw, "%s at %#x left the control word %#x", names[f], cw, get_cw());
        CHECK((get_mxcsr() & ~0x3Fu) == mx, "%s at %#x changed MXCSR", names[f], cw);
        CHECK((get_sw() & X87_FLAGS) == X87_FLAGS, "%s at %#x cleared flags: %#x", names[f], cw, get_sw());
      }
    }
  }
  /* OptFloor with the caller rounding upward. */
  set_env(0x0A7F);
  CHECK(call("OptFloor", 2.5, 0) == 2, "OptFloor(2.5) rounding upward");
  CHECK(get_cw() == 0x0A7F, "OptFloor left %#x", get_cw());
  set_env(0x027F);
}

#if defined(__i386__)
/* A double result leaves in ST(0) unrounded. */
static void test_st0_result(void) {
  typedef long double (*ext_fn)(double);
  set_env(0x027F);
  long double fact171 = ((ext_fn)resolve("OptFact"))(171);
  CHECK(isfinite(fact171) && fact171 > 1.24e309L && fact171 < 1.25e309L, "OptFact(171) in ST(0) is not 1.241e309");
  long double csc = ((ext_fn)resolve("OptCsc"))(0x1p-1074);
  CHECK(csc == 0x1p1074L, "OptCsc(2^-1074) in ST(0) is not 2^1074");
  CHECK(call("OptFact", 171, 0) == INFINITY, "OptFact(171) stored as a double is not +inf");
  CHECK(call("OptCsc", 0x1p-1074, 0) == INFINITY, "OptCsc(2^-1074) stored as a double is not +inf");
  /* The runtime's result is a double before the reciprocal is formed. */
  set_env(0x037F);
  volatile double t = rt("tanh", 0.3);
  long double coth = ((ext_fn)resolve("OptCotH"))(0.3);
  CHECK(coth == 1.0L / t, "OptCotH(0.3) at 64-bit precision did not start from tanh's double");
  set_env(0x027F);
}
#endif

struct thread_job {
  unsigned short cw;
  double results[35 * NPROBES * NPROBES];
  int count;
};

static int all_results(double *out) {
  int n = 0;
  for (int f = 0; f < 35; ++f) n += call_probes(names[f], out + n);
  return n;
}

static DWORD WINAPI thread_main(LPVOID p) {
  struct thread_job *job = p;
  for (int round = 0; round < 10; ++round) {
    set_env(job->cw);
    job->count = all_results(job->results);
  }
  return 0;
}

static void test_threads(void) {
  static struct thread_job want[NENVS], jobs[16];
  for (int e = 0; e < NENVS; ++e) {
    want[e].cw = envs[e];
    thread_main(&want[e]);
  }
  HANDLE threads[16];
  for (int t = 0; t < 16; ++t) {
    jobs[t].cw = envs[t % NENVS];
    threads[t] = CreateThread(NULL, 0, thread_main, &jobs[t], 0, NULL);
  }
  WaitForMultipleObjects(16, threads, TRUE, INFINITE);
  for (int t = 0; t < 16; ++t) {
    CloseHandle(threads[t]);
    const struct thread_job *w = &want[t % NENVS];
    CHECK(jobs[t].count == w->count, "thread %d made %d calls", t, jobs[t].count);
    for (int i = 0; i < w->count; ++i)
      if (!same(jobs[t].results[i], w->results[i])) {
        CHECK(0, "thread %d at %#x, call #%d: %a instead of %a", t, jobs[t].cw, i, jobs[t].results[i], w->results[i]);
        break;
      }
  }
  set_env(0x027F);
}

/* A host that shares the DLL's C runtime sees its errno unchanged. */
static void test_errno(void) {
  int *(*crt_errno)(void) = (int *(*)(void))GetProcAddress(runtime, "_errno");
  CHECK(crt_errno != NULL, "the runtime has no _errno");
  if (!crt_errno) return;
  set_env(0x027F);
  *crt_errno() = 4242;
  call("OptLN", -1, 0);
  call("OptArcSin", 2, 0);
  call("OptExp", 1000, 0);
  CHECK(*crt_errno() == 4242, "errno became %d", *crt_errno());
  double results[NPROBES * NPROBES];
  for (int f = 0; f < 35; ++f) {
    *crt_errno() = 4242;
    call_probes(names[f], results);
    CHECK(*crt_errno() == 4242, "%s changed errno to %d", names[f], *crt_errno());
  }
  /* The runtime does record errors: its errno is what the library keeps away. */
  *crt_errno() = 0;
  rt("log", -1);
  CHECK(*crt_errno() != 0, "the runtime's log(-1) set no errno; the test above shows nothing");
}

/* ---- unmasked exceptions ------------------------------------------------- */

#define IE 0x01u
#define DE 0x02u
#define ZE 0x04u
#define OE 0x08u
#define UE 0x10u
#define PE 0x20u

/* What the vectored handler saw first: the code, the instruction that raised
 * it (ExceptionAddress, the x87 error offset), where it trapped (Eip, Rip)
 * and the interrupted control and status words; and how often it ran. */
static struct {
  int count;
  DWORD code;
  uintptr_t eip;
  void *raised_at;
  unsigned short cw, sw;
} trap;

/* Records the trap, then resumes with every exception masked and the pending
 * one cleared, as a handler that lets the masked result through does. */
static LONG CALLBACK on_float_exception(EXCEPTION_POINTERS *e) {
  DWORD code = e->ExceptionRecord->ExceptionCode;
  if (code < EXCEPTION_FLT_DENORMAL_OPERAND || code > EXCEPTION_FLT_UNDERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT *c = e->ContextRecord;
  if (trap.count++ == 0) {
    trap.code = code;
    trap.eip = trap_pc(c);
    trap.raised_at = e->ExceptionRecord->ExceptionAddress;
    trap.cw = trap_control_word(c);
    trap.sw = trap_status_word(c);
  }
  mask_all_in(c);
  return EXCEPTION_CONTINUE_EXECUTION;
}

static DWORD code_of(unsigned condition) {
  switch (condition) {
    case IE: return EXCEPTION_FLT_INVALID_OPERATION;
    case DE: return EXCEPTION_FLT_DENORMAL_OPERAND;
    case ZE: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case OE: return EXCEPTION_FLT_OVERFLOW;
    case UE: return EXCEPTION_FLT_UNDERFLOW;
    default: return EXCEPTION_FLT_INEXACT_RESULT;
  }
}

/* The code a trap of condition comes with.  Wine on x86-64 takes it from the
 * Linux signal, which reports a denormal operand as an underflow. */
static int code_is_of(DWORD code, unsigned condition) {
  if (sizeof(void *) == 8 && condition == DE && code == EXCEPTION_FLT_UNDERFLOW) return 1;
  return code == code_of(condition);
}

/* The export whose code holds address: the one with the highest address not
 * above it, where that lies in the DLL's code. */
static const char *export_at(uintptr_t address) {
  const BYTE *base = (const BYTE *)dll;
  const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_SECTION_HEADER *text = IMAGE_FIRST_SECTION(nt);
  if (address < (uintptr_t)base + text->VirtualAddress ||
      address >= (uintptr_t)base + text->VirtualAddress + text->Misc.VirtualSize)
    return NULL;
  const char *best = NULL;
  uintptr_t best_at = 0;
  for (int i = 0; i < 35; ++i) {
    uintptr_t at = (uintptr_t)resolve(names[i]);
    if (at <= address && at >= best_at) best = names[i], best_at = at;
  }
  return best;
}

enum site { NONE, IN_EXPORT, AT_RESULT, IN_LIBRARY, ANYWHERE, IN_RUNTIME };
/* IN_RUNTIME: what the math runtime raises.  The library's own functions
 * (CORVASA_BUILTIN_FUNCTIONS) trap in the DLL; the C runtime's trap in its
 * code, under whatever word it runs with. */
static enum site runtime_site(const char *fn) {
  static const struct {
    const char *export_name, *runtime;
  } calls[] = {{"OptLN", "log"}, {"OptExp", "exp"}, {"OptSin", "sin"}};
  const char *builtin = " " CORVASA_BUILTIN_FUNCTIONS " ";
  for (unsigned i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    char word[16];
    snprintf(word, sizeof word, " %s ", calls[i].runtime);
    if (strcmp(fn, calls[i].export_name) == 0) return strstr(builtin, word) ? IN_LIBRARY : ANYWHERE;
  }
  return ANYWHERE;
}

struct trap_row {
  unsigned condition;
  const char *fn;
  double a, b;
  enum site site;
};

/* Where each condition must trap.  AT_RESULT: the rounding of a Double
 * result, which on 32-bit x86 is the caller's store, and on x86-64 the
 * export's last step. */
static const struct trap_row trap_rows[] = {
    {IE, "OptMinD", NAN, 1, IN_EXPORT},          {IE, "OptMaxD", 1, NAN, IN_EXPORT},
    {IE, "OptMinD", 1, 2, NONE},                 {IE, "OptFloor", NAN, 0, IN_EXPORT},
    {IE, "OptFloor", -INFINITY, 0, IN_EXPORT},   {IE, "OptFloor", -2147483648.5, 0, IN_EXPORT},
    {IE, "OptFloor", 2147483647.5, 0, NONE},     {IE, "OptCeil", NAN, 0, IN_EXPORT},
    {IE, "OptCeil", 1e10, 0, IN_EXPORT},         {IE, "OptCeil", 2147483647.5, 0, IN_EXPORT},
    {IE, "OptCeil", -2147483648.5, 0, NONE},     {IE, "OptFact", NAN, 0, IN_EXPORT},
    {IE, "OptFact", 5, 0, NONE},                 {IE, "OptArcCosH", 0.5, 0, IN_EXPORT},
    {IE, "OptArcCosH", 2, 0, NONE},              {IE, "OptLN", -1, 0, IN_RUNTIME},
    {ZE, "OptCot", 0.0, 0, IN_EXPORT},           {ZE, "OptCot", 1.0, 0, NONE},
    {ZE, "OptCscH", -0.0, 0, IN_EXPORT},         {ZE, "OptArcTanH", 1, 0, IN_EXPORT},
    {ZE, "OptArcTanH", 0.5, 0, NONE},            {ZE, "OptArcCscH", 0.0, 0, IN_EXPORT},
    {ZE, "OptArcCot", 0.0, 0, IN_EXPORT},        {ZE, "OptLN", 0.0, 0, IN_RUNTIME},
    {OE, "OptFact", 171, 0, AT_RESULT},          {OE, "OptFact", 170, 0, NONE},
    {OE, "OptFact", 1755, 0, IN_EXPORT},         {OE, "OptCsc", 1e-320, 0, AT_RESULT},
    {OE, "OptArcSinH", 1e308, 0, IN_EXPORT},     {OE, "OptArcSinH", 1e300, 0, NONE},
    {OE, "OptArcCot", 1e-320, 0, IN_EXPORT},     {OE, "OptExp", 710, 0, IN_RUNTIME},
    {UE, "OptSecH", 710.45, 0, AT_RESULT},       {UE, "OptArcCot", 0x1.8p1022, 0, IN_EXPORT},
    {UE, "OptFloor", 0x1p-1074, 0, NONE},        {UE, "OptCeil", -0x1p-1074, 0, NONE},
    {PE, "OptFloor", 2.5, 0, IN_EXPORT},         {PE, "OptFloor", -2.0, 0, NONE},
    {PE, "OptFloor", 1e10 + 0.5, 0, NONE},       {PE, "OptCeil", -2.5, 0, IN_EXPORT},
    {PE, "OptCeil", 1e10 + 0.5, 0, IN_EXPORT},   {PE, "OptFact", 30, 0, IN_EXPORT},
    {PE, "OptFact", 10, 0, NONE},                {PE, "OptArcSinH", 1, 0, IN_EXPORT},
    {PE, "OptSin", 1, 0, IN_RUNTIME},            {DE, "OptFloor", -0x1p-1074, 0, IN_EXPORT},
    {DE, "OptCeil", 0x1p-1074, 0, IN_EXPORT},    {DE, "OptMaxD", 1, 0x1p-1030, IN_EXPORT},
    {DE, "OptFact", 0x1p-1074, 0, IN_EXPORT},    {DE, "OptArcSinH", -0x1p-1060, 0, IN_EXPORT},
    {DE, "OptFloor", 0x1p-1022, 0, NONE},        {DE, "OptMinD", 1, 2, NONE},
};

/* One call under cw, then a wait: what the export left pending traps here,
 * in the host.  Returns the control word the call left. */
static unsigned short call_under(const struct trap_row *r, unsigned short cw) {
  memset(&trap, 0, sizeof trap);
  set_env(cw);
  call_at(r->fn, &r->a, &r->b);
  __asm__ volatile("fwait");
  unsigned short after = get_cw();
  __asm__ volatile("fninit"); /* a trapped instruction neither stores nor pops */
  set_env(0x027F);
  return after;
}

/* Each condition unmasked in three control words (the default, Delphi's with
 * everything masked, 53-bit rounding upward): the trap comes where the
 * condition occurs and sees the caller's whole control word, and after it
 * the word is the caller's but for the handler's masks.  Masked, the flag and
 * no trap. */
static void test_traps(void) {
  static const unsigned short bases[] = {0x027F, 0x133F, 0x0A7F};
  PVOID handler = AddVectoredExceptionHandler(1, on_float_exception);
  for (unsigned i = 0; i < sizeof trap_rows / sizeof trap_rows[0]; ++i) {
    const struct trap_row *r = &trap_rows[i];
    enum site site = r->site == IN_RUNTIME ? runtime_site(r->fn) : r->site;
#if defined(__x86_64__)
    if (site == AT_RESULT) site = IN_EXPORT;
#endif
    for (unsigned k = 0; k < sizeof bases / sizeof bases[0]; ++k) {
      unsigned short caller = (bases[k] & ~r->condition) | 0x40; /* bit 6 always reads as 1 */
      unsigned short after = call_under(r, caller);
      const char *where = export_at(trap.eip);
      if (site == NONE) {
        CHECK(trap.count == 0, "%s(%a, %a) at %#x trapped at %p", r->fn, r->a, r->b, caller, (void *)trap.eip);
      } else if (site == ANYWHERE) {
        CHECK(trap.count > 0, "%s(%a, %a) at %#x did not trap", r->fn, r->a, r->b, caller);
        printf("  %s(%a) at %#x: %d trap(s), the first raised at %p, trapping at %p (%s) under %#x\n", r->fn, r->a,
               caller, trap.count, trap.raised_at, (void *)trap.eip, where ? where : "outside the DLL", trap.cw);
      } else {
        int in_export = where && strcmp(where, r->fn) == 0;
        int expected = site == IN_EXPORT ? in_export : site == IN_LIBRARY ? where != NULL : where == NULL;
        /* AT_RESULT: the caller's store */
        CHECK(trap.count > 0, "%s(%a, %a) at %#x did not trap", r->fn, r->a, r->b, caller);
        CHECK(code_is_of(trap.code, r->condition) && (trap.sw & r->condition), "%s(%a, %a) at %#x: code %#lx, status %#x",
              r->fn, r->a, r->b, caller, trap.code, trap.sw);
        CHECK(expected, "%s(%a, %a) at %#x trapped at %p (%s)", r->fn, r->a, r->b, caller, (void *)trap.eip,
              where ? where : "outside the DLL");
        CHECK(trap.cw == caller, "%s(%a, %a) at %#x: the handler saw %#x", r->fn, r->a, r->b, caller, trap.cw);
      }
      CHECK(after == (trap.count ? caller | 0x3F : caller), "%s(%a, %a) at %#x left %#x", r->fn, r->a, r->b, caller,
            after);

      memset(&trap, 0, sizeof trap);
      set_env(bases[k]);
      call_at(r->fn, &r->a, &r->b);
      unsigned flags = (get_sw() | get_mxcsr()) & 0x3Fu;
      set_env(0x027F);
      CHECK(trap.count == 0, "%s(%a, %a) at %#x trapped", r->fn, r->a, r->b, bases[k]);
      CHECK(!(flags & r->condition) == (site == NONE), "%s(%a, %a) at %#x raised %#x", r->fn, r->a, r->b, bases[k],
            flags);
    }
  }
  RemoveVectoredExceptionHandler(handler);
}

/* A Delphi host: control word 0x1332 (64-bit precision, invalid, divide-by-
 * zero and overflow unmasked) and MXCSR 0x1900.  Every export on every probe
 * argument: where the call raises none of those three (seen masked, under
 * 0x133F), it returns the masked result and leaves both words; where it
 * does, it traps, and a trap in the DLL sees 0x1332 (read back as 0x1372:
 * bit 6 always reads as 1). */
static void test_delphi(void) {
  PVOID handler = AddVectoredExceptionHandler(1, on_float_exception);
  int calls = 0, trapping = 0, in_dll = 0;
  for (int f = 0; f < 35; ++f) {
    enum shape sh = shape_of(names[f]);
    for (unsigned i = 0; i < NPROBES; ++i) {
      for (unsigned j = 0; j < (sh == D1 || sh == I1 ? 1 : NPROBES); ++j) {
        double a = sh == I2 ? int_arg(probes[i]) : probes[i], b = sh == I2 ? int_arg(probes[j]) : probes[j];
        set_env(0x133F);
        unsigned mx = 0x1F80;
        __asm__ volatile("ldmxcsr %0" : : "m"(mx));
        double masked = call_at(names[f], &a, &b);
        unsigned raised = (get_sw() | get_mxcsr()) & (IE | ZE | OE);

        memset(&trap, 0, sizeof trap);
        set_env(0x1332);
        mx = 0x1900;
        __asm__ volatile("ldmxcsr %0" : : "m"(mx));
        double got = call_at(names[f], &a, &b);
        __asm__ volatile("fwait");
        unsigned short cw = get_cw();
        unsigned mx_after = get_mxcsr() & ~0x3Fu;
        __asm__ volatile("fninit");
        set_env(0x027F);
        ++calls;
        if (!raised) {
          CHECK(trap.count == 0, "%s(%a, %a) at 0x1332 trapped at %p", names[f], a, b, (void *)trap.eip);
          CHECK(same(got, masked), "%s(%a, %a) at 0x1332 = %a, masked %a", names[f], a, b, got, masked);
          CHECK(cw == 0x1372 && mx_after == 0x1900, "%s(%a, %a) left %#x, MXCSR %#x", names[f], a, b, cw, mx_after);
        } else {
          ++trapping;
          in_dll += export_at(trap.eip) != NULL;
          CHECK(trap.count > 0, "%s(%a, %a) at 0x1332 raised %#x masked but did not trap", names[f], a, b, raised);
          CHECK(trap.cw == 0x1372 || !export_at(trap.eip), "%s(%a, %a): the trap saw %#x", names[f], a, b, trap.cw);
          CHECK(cw == 0x137F, "%s(%a, %a): %#x after the trap", names[f], a, b, cw);
        }
      }
    }
  }
  printf("  %d calls at 0x1332, %d of them trapping, %d first in the DLL\n", calls, trapping, in_dll);
  RemoveVectoredExceptionHandler(handler);
}

/* A host at 24-bit precision (Direct3D 9's, 0x007F and the other three
 * directions): floor and ceiling exact, the factorial's products rounded to
 * 24 bits.  (The frame and threads checks run every export at 24 bits too.) */
static void test_precision24(void) {
  static const double centres[] = {0x1p24, 0x1p25, 0x1p31, 2147483647.0, 0x1p53, 1e10};
  double xs[6 * 2 * 25], floors[6 * 2 * 25], ceils[6 * 2 * 25];
  int n = 0;
  set_env(0x027F); /* the expected values at 53 bits */
  for (unsigned c = 0; c < sizeof centres / sizeof centres[0]; ++c)
    for (int sign = -1; sign <= 1; sign += 2)
      for (double step = -3; step <= 3; step += 0.25, ++n) {
        xs[n] = sign * centres[c] + step;
        double fl = floor(xs[n]), ce = ceil(xs[n]);
        floors[n] = fl >= -2147483648.0 && fl <= 2147483647.0 ? fl : -2147483648.0;
        ceils[n] = ce >= -2147483648.0 && ce <= 2147483647.0 ? ce : -2147483648.0;
      }
  static const unsigned short words[] = {0x007F, 0x047F, 0x087F, 0x0C7F};
  for (unsigned w = 0; w < sizeof words / sizeof words[0]; ++w)
    for (int i = 0; i < n; ++i) {
      set_env(words[w]);
      double fl = call("OptFloor", xs[i], 0);
      set_env(words[w]);
      double ce = call("OptCeil", xs[i], 0);
      CHECK(fl == floors[i] && ce == ceils[i], "at %#x: OptFloor(%.17g) = %.17g, OptCeil = %.17g", words[w], xs[i], fl,
            ce);
    }
  set_env(0x007F);
  CHECK(call("OptFact", 13, 0) == 6227020800.0, "OptFact(13) at 24 bits");
  CHECK(call("OptFact", 14, 0) == 87178289152.0, "OptFact(14) at 24 bits: %.17g", call("OptFact", 14, 0));
  CHECK(call("OptFact", 170, 0) == 7.2574121777754045e306, "OptFact(170) at 24 bits");
  CHECK(call("OptFact", 0x1p24 + 4, 0) == INFINITY, "OptFact(2^24 + 4) at 24 bits");
  set_env(0x0C7F);
  CHECK(call("OptFact", 0x1p24 + 4, 0) == 0x1.fffffffffffffp+1023, "OptFact(2^24 + 4) at 24 bits toward zero");
  set_env(0x027F);
}

/* A thread that existed before the load calls every export in its own
 * environment (24-bit precision, rounding upward, the reserved bit set) and
 * gets what a thread in that environment gets afterwards. */
struct early_job {
  HANDLE loaded;
  unsigned short cw;
  int kept;
  struct thread_job calls;
};

static DWORD WINAPI early_main(LPVOID p) {
  struct early_job *job = p;
  set_env(job->cw);
  WaitForSingleObject(job->loaded, INFINITE);
  job->calls.count = 0;
  job->kept = 1;
  for (int f = 0; f < 35; ++f) {
    job->calls.count += call_probes(names[f], job->calls.results + job->calls.count);
    job->kept = job->kept && get_cw() == job->cw;
  }
  return 0;
}

static void test_early(void) {
  static struct early_job early;
  static struct thread_job later;
  early.cw = later.cw = 0x187F;
  early.loaded = CreateEventA(NULL, TRUE, FALSE, NULL);
  HANDLE t = CreateThread(NULL, 0, early_main, &early, 0, NULL);
  dll = LoadLibraryA("Corvasa.dll");
  CHECK(dll != NULL, "LoadLibrary failed: %lu", GetLastError());
  if (!dll) ExitProcess(3);
  SetEvent(early.loaded);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CloseHandle(early.loaded);
  CHECK(early.kept, "a call changed the early thread's control word");
  t = CreateThread(NULL, 0, thread_main, &later, 0, NULL);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  CHECK(early.calls.count == later.count, "%d calls early, %d later", early.calls.count, later.count);
  for (int i = 0; i < later.count; ++i)
    if (!same(early.calls.results[i], later.results[i])) {
      CHECK(0, "call #%d: %a in the early thread, %a later", i, early.calls.results[i], later.results[i]);
      break;
    }
}

int main(int argc, char **argv) {
  static const struct {
    const char *name;
    void (*run)(void);
  } tests[] = {{"load", test_load},     {"early", test_early},   {"exports", test_exports},
               {"edges", test_edges},   {"frame", test_frame},
#if defined(__i386__)
               {"st0_result", test_st0_result},
#endif
               {"threads", test_threads}, {"errno", test_errno}, {"traps", test_traps},
               {"delphi", test_delphi}, {"precision24", test_precision24}};
  int ran = 0;
  for (unsigned i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
    if (argc > 1 && strcmp(argv[1], tests[i].name) != 0) continue;
    /* The load and early tests run first, before this process has loaded
     * the DLL; the early one loads it. */
    if (i > 1) {
      if (!runtime) runtime = LoadLibraryA("ucrtbase.dll");
      if (!dll) dll = LoadLibraryA("Corvasa.dll");
      if (!dll || !runtime) {
        printf("FAIL: cannot load Corvasa.dll or ucrtbase.dll (%lu)\n", GetLastError());
        return 3;
      }
    }
    int before = failures;
    tests[i].run();
    printf("%-8s %s\n", tests[i].name, failures == before ? "ok" : "FAILED");
    ++ran;
  }
  if (!ran) {
    printf("unknown test %s\n", argv[1]);
    return 2;
  }
  return failures ? 1 : 0;
}
