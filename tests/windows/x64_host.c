// SPDX-License-Identifier: MIT
/*
 * A 64-bit Windows host for Corvasa.dll: what only x86-64 has.  It loads the
 * DLL with LoadLibrary and checks
 *   convention     every export on the probe arguments, called with every
 *                  register filled (x64_guard.S): doubles taken from XMM0 and
 *                  XMM1 by position, Int32 arguments from ECX and EDX
 *                  whatever the upper halves of RCX and RDX hold, results in
 *                  XMM0 and EAX, the non-volatile registers (RBX, RBP, RDI,
 *                  RSI, R12-R15, XMM6-XMM15), the x87 control word and the
 *                  MXCSR control bits as found, and the x87 stack empty;
 *   double_result  a double result rounded once, by the export itself: it
 *                  comes back in double width, and its overflow or underflow
 *                  is raised inside the call;
 *   unwind_data    Windows' own lookup finds the unwind data of every export
 *                  and of the entry point;
 *   relocated      loaded away from its preferred base (which ASLR does), the
 *                  DLL gives the same results;
 *   unwind         an unmasked x87 exception raised in an export (in its own
 *                  arithmetic, at its boundary, deep in the math runtime) is
 *                  dispatched to a handler of the host's own, two or more
 *                  frames up, which unwinds the stack through the library's
 *                  frames back to the host's (RtlUnwindEx, as a __try /
 *                  __except block does); the non-volatile registers come
 *                  back from the library's unwind data, the trap's context
 *                  shows the host's control word, and the host goes on
 *                  calling under it;
 *   wrong_architecture DLL   the 32-bit Corvasa.dll does not load, with
 *                  Windows' own error for it (ERROR_BAD_EXE_FORMAT).
 *
 *   corvasa_x64_host convention|double_result|unwind_data|relocated|unwind
 *   corvasa_x64_host wrong_architecture DLL     (exit status 77: no DLL there)
 */
#define __USE_MINGW_ANSI_STDIO 1
#include <windows.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "../support/c_checks.h"
#include "corvasa_env.h"
#include "host_support.h"
#include "trap_context.h"

static HMODULE dll;

static FARPROC resolve(const char *name) {
  FARPROC p = GetProcAddress(dll, name);
  if (!p) {
    printf("FAIL: %s does not resolve\n", name);
    ExitProcess(3);
  }
  return p;
}

static const IMAGE_NT_HEADERS *nt_headers(void) {
  const BYTE *base = (const BYTE *)dll;
  return (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
}

static int in_dll(uintptr_t address) {
  const uintptr_t base = (uintptr_t)dll;
  return address >= base && address < base + nt_headers()->OptionalHeader.SizeOfImage;
}

/* ---- calling with every register filled ------------------------------- */

/* Laid out as x64_guard.S reads and writes it. */
struct guarded_call {
  FARPROC fn;
  double a, b;
  uint64_t ia, ib;     /* RCX, RDX */
  double result_xmm0;  /* XMM0 after the call */
  uint64_t result_rax; /* RAX after the call */
  uint32_t damaged;    /* non-volatile registers not as they were: RBX RBP RDI RSI R12-R15 XMM6-XMM15, bits 0-17 */
  uint32_t unwound;    /* 1: an exception unwound the call */
};
int corvasa_guarded_call(struct guarded_call *g);
extern const char corvasa_guarded_resume[];

/* The Int32 arguments, with garbage above them. */
static uint64_t int_register(double v) { return 0xA5A5A5A500000000u | (uint32_t)(int32_t)v; }

static struct guarded_call guarded(const char *name, double a, double b) {
  struct guarded_call g = {resolve(name), a, b, int_register(a), int_register(b), 0, 0, 0, 0};
  corvasa_guarded_call(&g);
  return g;
}

/* The result of a call as a double (an Int32 converted exactly). */
static double result_of(const char *name, const struct guarded_call *g) {
  enum shape s = shape_of(name);
  return s == I1 || s == I2 ? (double)(int32_t)g->result_rax : g->result_xmm0;
}

/* The same call through a pointer of its own type, as a C host makes it. */
static double typed_call(const char *name, double a, double b) {
  FARPROC p = resolve(name);
  switch (shape_of(name)) {
    case D1: return ((double (*)(double))p)(a);
    case D2: return ((double (*)(double, double))p)(a, b);
    case I1: return ((int32_t (*)(double))p)(a);
    default: return ((int32_t (*)(int32_t, int32_t))p)((int32_t)a, (int32_t)b);
  }
}

/* The x87 registers in use, as FXSAVE's abridged tag byte (byte 4 of its
 * image) has them: 0 for an empty stack.  With TOP (status word bits 11-13)
 * at 0. */
static unsigned x87_registers_in_use(void) {
  static __attribute__((aligned(16))) unsigned char fx[512];
  __asm__ volatile("fxsave %0" : "=m"(fx));
  return fx[4] | ((get_sw() >> 11) & 7u) << 8;
}

/* ---- checks ------------------------------------------------------------- */

static void test_convention(void) {
  static const unsigned short cws[] = {0x027F, 0x037F, 0x0A7F, 0x007F};
  int calls = 0;
  for (unsigned e = 0; e < sizeof cws / sizeof cws[0]; ++e)
    for (int f = 0; f < 35; ++f) {
      enum shape s = shape_of(names[f]);
      for (unsigned i = 0; i < NPROBES; ++i)
        for (unsigned j = 0; j < (s == D1 || s == I1 ? 1 : NPROBES); ++j, ++calls) {
          double a = s == I2 ? int_arg(probes[i]) : probes[i], b = s == I2 ? int_arg(probes[j]) : probes[j];
          set_env(cws[e]);
          const double want = typed_call(names[f], a, b);
          set_env(cws[e]);
          const unsigned mxcsr = get_mxcsr() & ~0x3Fu;
          const struct guarded_call g = guarded(names[f], a, b);
          const unsigned in_use = x87_registers_in_use();
          const double got = result_of(names[f], &g);
          CHECK(same(got, want), "%s(%a, %a) at %#x: %a with every register filled, %a", names[f], a, b, cws[e], got,
                want);
          CHECK(g.damaged == 0 && !g.unwound, "%s(%a, %a) at %#x: non-volatile registers %#x not kept", names[f], a, b,
                cws[e], g.damaged);
          CHECK(in_use == 0, "%s(%a, %a) at %#x left x87 registers in use: %#x", names[f], a, b, cws[e], in_use);
          CHECK(get_cw() == cws[e] && (get_mxcsr() & ~0x3Fu) == mxcsr, "%s(%a, %a) at %#x left x87 %#x, MXCSR %#x",
                names[f], a, b, cws[e], get_cw(), get_mxcsr());
        }
    }
  set_env(0x027F);
  printf("  %d calls with every register filled\n", calls);
}

/* Where a 32-bit caller receives the Extended value in ST(0) and rounds it
 * itself, here the export's last step is the one rounding. */
static void test_double_result(void) {
  static const struct {
    const char *fn;
    double x, want;
    unsigned short flag; /* the one the boundary raises */
  } rows[] = {
      {"OptFact", 171, INFINITY, 0x08},           /* 1.241e309 inside */
      {"OptCsc", 0x1p-1074, INFINITY, 0x08},      /* 2^1074 inside */
      {"OptFact", 170, 7.257415615308004e306, 0}, /* the largest that fits */
  };
  for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    set_env(0x027F);
    struct guarded_call g = guarded(rows[i].fn, rows[i].x, 0);
    unsigned short sw = get_sw();
    CHECK(same(g.result_xmm0, rows[i].want), "%s(%a) = %a in XMM0, expected %a", rows[i].fn, rows[i].x, g.result_xmm0,
          rows[i].want);
    CHECK(!rows[i].flag || (sw & rows[i].flag), "%s(%a) did not raise %#x in the call (status %#x)", rows[i].fn,
          rows[i].x, rows[i].flag, sw);
  }
  /* A subnormal, rounded once from the Extended quotient. */
  set_env(0x027F);
  volatile double c = typed_call("OptCosH", 710.45, 0);
  volatile double secant = 1.0L / c;
  struct guarded_call g = guarded("OptSecH", 710.45, 0);
  CHECK(same(g.result_xmm0, secant) && fpclassify(secant) == FP_SUBNORMAL, "OptSecH(710.45) = %a, expected %a",
        g.result_xmm0, secant);
  CHECK(get_sw() & 0x10, "OptSecH(710.45) did not raise underflow in the call");

  /* At 64-bit precision OptCotH(0.3) is 1/tanh(0.3) of the runtime's double,
   * rounded to 64 bits, then once to double. */
  set_env(0x037F);
  volatile double t = typed_call("OptTanH", 0.3, 0);
  volatile double want = 1.0L / t;
  double got = typed_call("OptCotH", 0.3, 0);
  CHECK(same(got, want), "OptCotH(0.3) at 64-bit precision is %a, expected %a", got, want);
  set_env(0x027F);
}

static void test_unwind_data(void) {
  DWORD64 base;
  for (int i = 0; i < 35; ++i) {
    uintptr_t at = (uintptr_t)resolve(names[i]);
    PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(at, &base, NULL);
    CHECK(entry && base == (uintptr_t)dll && base + entry->BeginAddress == at,
          "%s has no unwind data of its own (entry %p, base %#llx)", names[i], (void *)entry, (unsigned long long)base);
    if (entry) {
      PRUNTIME_FUNCTION inside = RtlLookupFunctionEntry(base + entry->EndAddress - 1, &base, NULL);
      CHECK(inside == entry, "the last byte of %s is not in its own function", names[i]);
    }
  }
  uintptr_t entry_point = (uintptr_t)dll + nt_headers()->OptionalHeader.AddressOfEntryPoint;
  CHECK(RtlLookupFunctionEntry(entry_point, &base, NULL) != NULL, "the entry point has no unwind data");
}

/* Every export on every probe in the default environment. */
static int probe_results(double *out) {
  int n = 0;
  set_env(0x027F);
  for (int f = 0; f < 35; ++f) {
    enum shape s = shape_of(names[f]);
    for (unsigned i = 0; i < NPROBES; ++i)
      for (unsigned j = 0; j < (s == D1 || s == I1 ? 1 : NPROBES); ++j)
        out[n++] = typed_call(names[f], s == I2 ? int_arg(probes[i]) : probes[i], s == I2 ? int_arg(probes[j]) : probes[j]);
  }
  return n;
}

static void test_relocated(void) {
  static double before[35 * NPROBES * NPROBES], after[35 * NPROBES * NPROBES];
  const int n = probe_results(before);
  const uintptr_t preferred = nt_headers()->OptionalHeader.ImageBase, size = nt_headers()->OptionalHeader.SizeOfImage;
  FreeLibrary(dll);
  void *taken = VirtualAlloc((void *)preferred, size, MEM_RESERVE, PAGE_NOACCESS);
  dll = LoadLibraryA("Corvasa.dll");
  CHECK(taken && dll && (uintptr_t)dll != preferred, "not loaded away from %#llx: reserved %p, loaded at %p",
        (unsigned long long)preferred, taken, (void *)dll);
  if (!dll) return;
  CHECK(probe_results(after) == n, "a different number of calls");
  for (int i = 0; i < n; ++i)
    if (!same(before[i], after[i])) {
      CHECK(0, "call #%d: %a at the preferred base, %a at %p", i, before[i], after[i], (void *)dll);
      break;
    }
  printf("  loaded at %p instead of %#llx: the same %d results\n", (void *)dll, (unsigned long long)preferred, n);
  set_env(0x027F);
}

/* ---- unwinding from a trap ---------------------------------------------- */

/* What the handler saw. */
static struct {
  int count;
  DWORD code;
  uintptr_t pc;
  unsigned short cw, sw;
} trap;

/* The language handler of corvasa_guarded_call, called by Windows'
 * exception dispatcher, which found it by unwinding from the trapping
 * instruction through the library's frames.  For a floating-point exception
 * it does what a host's __except block does: it records the trap, resets
 * the x87 (corvasa_reset_x87: an empty stack, no flags, and the control word
 * the trap's context shows, the host's own) and unwinds to
 * corvasa_guarded_resume. */
EXCEPTION_DISPOSITION corvasa_guarded_handler(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                              DISPATCHER_CONTEXT *dispatch) {
  const DWORD code = record->ExceptionCode;
  if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
  if (code < EXCEPTION_FLT_DENORMAL_OPERAND || code > EXCEPTION_FLT_UNDERFLOW) return ExceptionContinueSearch;
  ++trap.count;
  trap.code = code;
  trap.pc = trap_pc(context);
  trap.cw = trap_control_word(context);
  trap.sw = trap_status_word(context);
  corvasa_reset_x87(trap.cw);
  RtlUnwindEx(frame, (void *)corvasa_guarded_resume, record, (void *)1, context, dispatch->HistoryTable);
  return ExceptionContinueSearch; /* not reached */
}

#define IE 0x01u
#define DE 0x02u
#define ZE 0x04u
#define OE 0x08u
#define UE 0x10u
#define PE 0x20u

/* Traps in every kind of frame: the export's own arithmetic, its rounding
 * at the boundary, the conversions, and the math runtime's code, some of it
 * several calls deep (argument reduction, pow). */
static const struct {
  unsigned condition;
  const char *fn;
  double a, b;
} unwinding_rows[] = {
    {IE, "OptLN", -1, 0},         {ZE, "OptLN", 0, 0},          {IE, "OptArcSin", 2, 0},
    {OE, "OptExp", 710, 0},       {OE, "OptCosH", -711, 0},     {PE, "OptSin", 1, 0},
    {PE, "OptTan", 1e300, 0},     {IE, "OptTan", INFINITY, 0},  {ZE, "OptPower", 0, -1},
    {PE, "OptPower", 2, 0.5},     {ZE, "OptCot", 0, 0},         {OE, "OptFact", 171, 0},
    {OE, "OptFact", 1755, 0},     {UE, "OptSecH", 710.45, 0},   {IE, "OptFloor", NAN, 0},
    {PE, "OptCeil", -2.5, 0},     {IE, "OptMinD", NAN, 1},      {DE, "OptArcSinH", -0x1p-1060, 0},
    {IE, "OptArcCosH", 0.5, 0},   {ZE, "OptArcTanH", 1, 0},     {ZE, "OptArcCot", 0, 0},
    {OE, "OptArcCot", 1e-320, 0}, {UE, "OptArcCot", 0x1.8p1022, 0},
};

static void test_unwind(void) {
  static const unsigned short bases[] = {0x027F, 0x0F7F, 0x133F};
  int caught = 0, calls = 0;
  for (unsigned i = 0; i < sizeof unwinding_rows / sizeof unwinding_rows[0]; ++i) {
    const char *fn = unwinding_rows[i].fn;
    const double a = unwinding_rows[i].a, b = unwinding_rows[i].b;
    const unsigned condition = unwinding_rows[i].condition;
    for (unsigned k = 0; k < sizeof bases / sizeof bases[0]; ++k, ++calls) {
      const unsigned short masked = bases[k] | 0x40, caller = (bases[k] & ~condition) | 0x40; /* bit 6 reads as 1 */
      set_env(masked);
      const double want = typed_call(fn, a, b);

      memset(&trap, 0, sizeof trap);
      set_env(caller);
      const unsigned mxcsr = get_mxcsr() & ~0x3Fu;
      const struct guarded_call g = guarded(fn, a, b);
      const unsigned short cw_after = get_cw();
      const unsigned mxcsr_after = get_mxcsr() & ~0x3Fu, in_use = x87_registers_in_use();
      caught += g.unwound;
      CHECK(g.unwound && trap.count == 1, "%s(%a, %a) at %#x: unwound %u, %d trap(s)", fn, a, b, caller, g.unwound,
            trap.count);
      CHECK(g.damaged == 0, "%s(%a, %a) at %#x: non-volatile registers %#x not restored by the unwinding", fn, a, b,
            caller, g.damaged);
      CHECK(in_dll(trap.pc) && (trap.sw & condition), "%s(%a, %a) at %#x trapped at %p, status %#x", fn, a, b, caller,
            (void *)trap.pc, trap.sw);
      CHECK(trap.cw == caller, "%s(%a, %a) at %#x: the trap's context shows %#x", fn, a, b, caller, trap.cw);
      CHECK(cw_after == caller && mxcsr_after == mxcsr && in_use == 0,
            "%s(%a, %a) at %#x: after the unwinding x87 %#x, MXCSR %#x, registers in use %#x", fn, a, b, caller,
            cw_after, mxcsr_after, in_use);

      /* The host goes on: the same call with the condition masked again. */
      set_env(masked);
      const double again = typed_call(fn, a, b);
      CHECK(same(again, want) && get_cw() == masked, "%s(%a, %a) at %#x after the unwinding: %a, expected %a", fn,
            a, b, masked, again, want);
    }
  }
  set_env(0x027F);
  printf("  %d traps caught and unwound out of %d calls\n", caught, calls);
}

static int test_wrong_architecture(const char *path) {
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    printf("no 32-bit DLL at %s\n", path);
    return 77;
  }
  SetLastError(0);
  HMODULE other = LoadLibraryA(path);
  DWORD error = GetLastError();
  char message[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, message, sizeof message,
                 NULL);
  printf("LoadLibrary(%s): error %lu, %s", path, error, message);
  CHECK(other == NULL && error == ERROR_BAD_EXE_FORMAT, "the 32-bit DLL: module %p, error %lu", (void *)other, error);
  CHECK(GetProcAddress(dll, "OptLN") != NULL, "the 64-bit DLL is not loaded beside it");
  return failures ? 1 : 0;
}

int main(int argc, char **argv) {
  static const struct {
    const char *name;
    void (*run)(void);
  } tests[] = {{"convention", test_convention},
               {"double_result", test_double_result},
               {"unwind_data", test_unwind_data},
               {"relocated", test_relocated},
               {"unwind", test_unwind}};
  dll = LoadLibraryA("Corvasa.dll");
  if (!dll) {
    printf("FAIL: cannot load Corvasa.dll (%lu)\n", GetLastError());
    return 3;
  }
  if (argc == 3 && strcmp(argv[1], "wrong_architecture") == 0) return test_wrong_architecture(argv[2]);
  int ran = 0;
  for (unsigned i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
    if (argc > 1 && strcmp(argv[1], tests[i].name) != 0) continue;
    int before = failures;
    tests[i].run();
    printf("%-13s %s\n", tests[i].name, failures == before ? "ok" : "FAILED");
    ++ran;
  }
  if (!ran) {
    printf("unknown test %s\n", argv[1]);
    return 2;
  }
  return failures ? 1 : 0;
}
