// SPDX-License-Identifier: MIT
/*
 * Every export run on a stack of exactly BYTES bytes below the stack pointer
 * at the call (the return address included), with an inaccessible guard
 * region below it: a call that needs more faults there and ends this
 * program.  The calls take each export through its deepest paths: the
 * published hard-to-round arguments of its math-runtime function (the
 * runtime's accurate paths in multi-limb arithmetic), handed over exactly
 * (for an export with a formula before the call, the argument whose formula
 * gives the hard case), and the special values, in all eight environments.
 * The stack is painted beforehand; the most of it each export used is
 * printed.  Built for every target; the Windows build runs under Wine.
 *
 *   corvasa_stack_budget_check BYTES HARD_CASES_DIR
 */
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

#include "support/c_checks.h"
#include "support/c_exports.h"

/* ---- the guarded stack ------------------------------------------------- */

#define GUARD_BYTES (64 * 1024) /* far more than any frame: no call can step over it */
#define PAINT 0xA5
#define ARGUMENT_BYTES 64 /* above the stack pointer: a 32-bit call's arguments, a 64-bit Windows callee's home area */

struct guarded_stack {
  unsigned char *lowest; /* the first byte above the guard */
  unsigned char *top;    /* the stack pointer at the call: lowest + bytes */
  size_t bytes;
};

static size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

/* bytes of stack, then room for the arguments, above the guard region. */
static int make_guarded_stack(struct guarded_stack *s, size_t bytes) {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
#else
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
#endif
  const size_t usable = round_up(bytes + ARGUMENT_BYTES, page), total = GUARD_BYTES + usable;
  /* GUARD_BYTES is a multiple of any page size. */
#if defined(_WIN32)
  unsigned char *base = VirtualAlloc(NULL, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  DWORD old;
  if (!base || !VirtualProtect(base, GUARD_BYTES, PAGE_NOACCESS, &old)) return 0;
#else
  unsigned char *base = mmap(NULL, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED || mprotect(base + GUARD_BYTES, usable, PROT_READ | PROT_WRITE) != 0) return 0;
#endif
  s->lowest = base + GUARD_BYTES;
  s->top = s->lowest + bytes;
  s->bytes = bytes;
  return 1;
}

static void paint(const struct guarded_stack *s) { memset(s->lowest, PAINT, s->bytes); }

/* The bytes below the stack pointer that some call wrote. */
static size_t high_water(const struct guarded_stack *s) {
  const unsigned char *p = s->lowest;
  while (p < s->top && *p == PAINT) ++p;
  return (size_t)(s->top - p);
}

/* ---- the call on that stack ------------------------------------------- */

#define X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
#if defined(__SSE__) && !defined(__x86_64__)
#  define XMM_CLOBBERS , "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#else
#  define XMM_CLOBBERS
#endif

#if defined(__x86_64__) && defined(_WIN32)
/* Microsoft x64: doubles in xmm0 and xmm1, Int32 in ecx and edx, the 32
 * bytes above the return address the callee's (ARGUMENT_BYTES hold them);
 * the result in xmm0 or eax.  One sequence serves every shape. */
static double call_on_stack(const struct export_entry *e, unsigned char *top, double a, double b) {
  register double xa __asm__("xmm0") = a;
  register double xb __asm__("xmm1") = b;
  register long long ia __asm__("rcx") = (int32_t)(e->shape == SHAPE_I2 ? a : 0);
  register long long ib __asm__("rdx") = (int32_t)(e->shape == SHAPE_I2 ? b : 0);
  register void *fn __asm__("r11") = (void *)e->fn.d1;
  register unsigned char *sp __asm__("r10") = top;
  long long result;
  __asm__ volatile(
      "movq %%rsp, %%rbx\n\t"
      "movq %[sp], %%rsp\n\t"
      "call *%[fn]\n\t"
      "movq %%rbx, %%rsp"
      : "+x"(xa), "+x"(xb), "+r"(ia), "+r"(ib), [fn] "+r"(fn), [sp] "+r"(sp), "=a"(result)
      :
      : "rbx", "r8", "r9", "memory", "cc", "xmm2", "xmm3", "xmm4", "xmm5", X87_CLOBBERS);
  return e->shape == SHAPE_I1 || e->shape == SHAPE_I2 ? (int32_t)result : xa;
}
#elif defined(__x86_64__)
/* System V: doubles in xmm0 and xmm1, Int32 in edi and esi; the result in
 * xmm0 or eax.  One sequence serves every shape. */
static double call_on_stack(const struct export_entry *e, unsigned char *top, double a, double b) {
  register double xa __asm__("xmm0") = a;
  register double xb __asm__("xmm1") = b;
  register long ia __asm__("rdi") = (int32_t)(e->shape == SHAPE_I2 ? a : 0);
  register long ib __asm__("rsi") = (int32_t)(e->shape == SHAPE_I2 ? b : 0);
  register void *fn __asm__("r11") = (void *)e->fn.d1;
  register unsigned char *sp __asm__("r10") = top;
  long result;
  __asm__ volatile(
      "movq %%rsp, %%rbx\n\t"
      "movq %[sp], %%rsp\n\t"
      "call *%[fn]\n\t"
      "movq %%rbx, %%rsp"
      : "+x"(xa), "+x"(xb), "+r"(ia), "+r"(ib), [fn] "+r"(fn), [sp] "+r"(sp), "=a"(result)
      :
      : "rbx", "rcx", "rdx", "r8", "r9", "memory", "cc", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
        "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", X87_CLOBBERS);
  return e->shape == SHAPE_I1 || e->shape == SHAPE_I2 ? (int32_t)result : xa;
}
#else
/* cdecl: the arguments on the stack, at the stack pointer; a double result
 * in ST(0), an Int32 in eax. */
static long double call_returning_st0(void *fn, unsigned char *top) {
  long double r;
  void *f = fn;
  unsigned char *sp = top;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "movl %[sp], %%esp\n\t"
      "call *%[fn]\n\t"
      "movl %%esi, %%esp"
      : "=t"(r), [fn] "+a"(f), [sp] "+c"(sp)
      :
      : "edx", "esi", "memory", "cc", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)" XMM_CLOBBERS);
  return r;
}

static int32_t call_returning_eax(void *fn, unsigned char *top) {
  int32_t r;
  unsigned char *sp = top;
  __asm__ volatile(
      "movl %%esp, %%esi\n\t"
      "movl %[sp], %%esp\n\t"
      "call *%[fn]\n\t"
      "movl %%esi, %%esp"
      : "=a"(r), [sp] "+c"(sp)
      : [fn] "0"(fn)
      : "edx", "esi", "memory", "cc", X87_CLOBBERS XMM_CLOBBERS);
  return r;
}

static double call_on_stack(const struct export_entry *e, unsigned char *top, double a, double b) {
  if (e->shape == SHAPE_I2) {
    const int32_t ints[2] = {(int32_t)a, (int32_t)b};
    memcpy(top, ints, sizeof ints);
  } else {
    memcpy(top, &a, sizeof a);
    memcpy(top + 8, &b, sizeof b);
  }
  void *fn = (void *)e->fn.d1;
  if (e->shape == SHAPE_I1 || e->shape == SHAPE_I2) return call_returning_eax(fn, top);
  volatile double stored = (double)call_returning_st0(fn, top); /* the caller's rounding */
  return stored;
}
#endif

/* ---- the environments -------------------------------------------------- */

/* 53- and 64-bit precision in each rounding direction, exceptions masked. */
static const unsigned short environments[8] = {0x027F, 0x067F, 0x0A7F, 0x0E7F, 0x037F, 0x077F, 0x0B7F, 0x0F7F};

static void install(unsigned short cw) {
  const unsigned mxcsr = 0x1F80u | ((cw & 0x0C00u) << 3);
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

/* ---- what each export hands to the runtime ----------------------------- */

/* The formula an export evaluates before its one runtime call, as the
 * library does it: Extended arithmetic under the current environment, the
 * value rounded to double for the call. */
enum formula { AS_IS, RECIPROCAL, ATANH_QUOTIENT, ACOTH_QUOTIENT, ASINH_SUM, ACOSH_SUM, ACSCH_SUM, ASECH_SUM };

static long double x87_sqrt(long double v) {
  __asm__("fsqrt" : "+t"(v));
  return v;
}

static double handed_over(enum formula f, double x) {
  const long double v = x, r = 1 / v;
  volatile double d;
  switch (f) {
    case AS_IS: d = x; break;
    case RECIPROCAL: d = (double)r; break;
    case ATANH_QUOTIENT: d = (double)((v + 1) / (1 - v)); break;
    case ACOTH_QUOTIENT: d = (double)((1 + r) / (1 - r)); break;
    case ASINH_SUM: d = (double)(v + x87_sqrt(v * v + 1)); break;
    case ACOSH_SUM: d = (double)(v + x87_sqrt(v * v - 1)); break;
    case ACSCH_SUM: d = (double)(r + x87_sqrt(r * r + 1)); break;
    default: d = (double)(r + x87_sqrt(r * r - 1)); break;
  }
  return d;
}

/* The formula solved for x, near enough for a search among neighbours. */
static double formula_inverse(enum formula f, double h) {
  const long double v = h;
  switch (f) {
    case AS_IS: return h;
    case RECIPROCAL: return (double)(1 / v);
    case ATANH_QUOTIENT: return (double)((v - 1) / (v + 1));
    case ACOTH_QUOTIENT: return (double)((v + 1) / (v - 1));
    case ASINH_SUM: return (double)((v - 1 / v) / 2);
    case ACOSH_SUM: return (double)((v + 1 / v) / 2);
    case ACSCH_SUM: return (double)(2 / (v - 1 / v));
    default: return (double)(2 / (v + 1 / v));
  }
}

static int same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

/* An argument whose formula hands over exactly h, if one lies within a few
 * doubles of the inverse. */
#define SEARCH_STEPS 8
static int argument_handing_over(enum formula f, double h, double *x) {
  const double x0 = formula_inverse(f, h);
  if (!isfinite(x0)) return 0;
  double up = x0, down = x0;
  for (int step = 0; step <= SEARCH_STEPS; ++step) {
    if (same_bits(handed_over(f, up), h)) return *x = up, 1;
    if (same_bits(handed_over(f, down), h)) return *x = down, 1;
    up = nextafter(up, INFINITY);
    down = nextafter(down, -INFINITY);
  }
  return 0;
}

/* ---- the arguments ----------------------------------------------------- */

struct pair {
  double a, b;
};

struct cases {
  struct pair *at;
  int count;
};

/* One argument (two for pow) per line, hexadecimal; every one-argument case
 * with both signs. */
static struct cases read_hard_cases(const char *dir, const char *function) {
  struct cases c = {NULL, 0};
  char path[1024], line[256];
  snprintf(path, sizeof path, "%s/%s.txt", dir, function);
  FILE *in = fopen(path, "r");
  if (!in) {
    CHECK(0, "cannot read %s", path);
    return c;
  }
  const int pairs = !strcmp(function, "pow");
  int capacity = 0;
  while (fgets(line, sizeof line, in)) {
    if (c.count + 2 > capacity) {
      capacity = capacity ? 2 * capacity : 4096;
      c.at = realloc(c.at, (size_t)capacity * sizeof *c.at);
      if (!c.at) abort();
    }
    char *end;
    const double x = strtod(line, &end);
    if (pairs) {
      c.at[c.count++] = (struct pair){x, strtod(end, NULL)};
    } else {
      c.at[c.count++] = (struct pair){x, 0};
      c.at[c.count++] = (struct pair){-x, 0};
    }
  }
  fclose(in);
  CHECK(c.count > 0, "no hard cases in %s", path);
  return c;
}

static const double special_values[] = {0.0,       -0.0,       0.5,      -0.5,      1,         -1,        2.5,
                                        -2.5,      25,         170,      171,       1754.5,    1e18,      1e300,
                                        -1e300,    DBL_MAX,    -DBL_MAX, 0x1p-1074, -0x1p-1074, 0x1p-1022,
                                        -0x1p-1022, INFINITY,  -INFINITY, NAN};
static const double int_values[] = {0, 1, -1, 2147483647.0, -2147483648.0};
#define COUNT(a) ((int)(sizeof(a) / sizeof(a)[0]))

/* Each export's runtime function (by its hard-case file) and formula. */
static const struct plan {
  const char *name;
  const char *function; /* NULL: no runtime call */
  enum formula formula;
} plans[EXPORT_COUNT] = {
    {"OptArcCos", "acos", AS_IS},     {"OptArcCosH", "log", ACOSH_SUM},    {"OptArcCot", "atan", RECIPROCAL},
    {"OptArcCotH", "log", ACOTH_QUOTIENT}, {"OptArcCsc", "asin", RECIPROCAL}, {"OptArcCscH", "log", ACSCH_SUM},
    {"OptArcSec", "acos", RECIPROCAL}, {"OptArcSecH", "log", ASECH_SUM},   {"OptArcSin", "asin", AS_IS},
    {"OptArcSinH", "log", ASINH_SUM},  {"OptArcTan", "atan", AS_IS},       {"OptArcTanH", "log", ATANH_QUOTIENT},
    {"OptCeil", NULL, AS_IS},          {"OptCos", "cos", AS_IS},           {"OptCosH", "cosh", AS_IS},
    {"OptCot", "tan", AS_IS},          {"OptCotH", "tanh", AS_IS},         {"OptCsc", "sin", AS_IS},
    {"OptCscH", "sinh", AS_IS},        {"OptExp", "exp", AS_IS},           {"OptFact", NULL, AS_IS},
    {"OptFloor", NULL, AS_IS},         {"OptLN", "log", AS_IS},            {"OptLog10", "log10", AS_IS},
    {"OptMaxD", NULL, AS_IS},          {"OptMaxI", NULL, AS_IS},           {"OptMinD", NULL, AS_IS},
    {"OptMinI", NULL, AS_IS},          {"OptPower", "pow", AS_IS},         {"OptSec", "cos", AS_IS},
    {"OptSecH", "cosh", AS_IS},        {"OptSin", "sin", AS_IS},           {"OptSinH", "sinh", AS_IS},
    {"OptTan", "tan", AS_IS},          {"OptTanH", "tanh", AS_IS}};

/* ---- the run ----------------------------------------------------------- */

/* The runtime's paths depend on the value handed over and on the rounding
 * direction, not on the precision setting (which changes only which
 * argument hands a hard case over): the hard cases run at 53 bits. */
static int runs_hard_cases(unsigned short cw) { return (cw & 0x0300u) == 0x0200u; }

struct tally {
  long calls;
  long hard_cases_handed_over;
};

static void call_special_values(const struct export_entry *e, const struct guarded_stack *s, struct tally *t) {
  const double *values = e->shape == SHAPE_I2 ? int_values : special_values;
  const int n = e->shape == SHAPE_I2 ? COUNT(int_values) : COUNT(special_values);
  const int pairs = e->shape == SHAPE_D2 || e->shape == SHAPE_I2;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < (pairs ? n : 1); ++j, ++t->calls) call_on_stack(e, s->top, values[i], values[j]);
}

static void call_hard_cases(const struct export_entry *e, const struct plan *p, const struct cases *hard,
                            const struct guarded_stack *s, struct tally *t) {
  for (int i = 0; i < hard->count; ++i) {
    double x = hard->at[i].a;
    if (!argument_handing_over(p->formula, hard->at[i].a, &x)) continue;
    call_on_stack(e, s->top, x, hard->at[i].b);
    ++t->calls;
    ++t->hard_cases_handed_over;
  }
}

int main(int argc, char **argv) {
  if (argc != 3 || atol(argv[1]) <= 0 || atol(argv[1]) % 16) {
    fprintf(stderr, "usage: corvasa_stack_budget_check BYTES HARD_CASES_DIR (BYTES a multiple of 16)\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IONBF, 0); /* what ran before a fault shows */
  const size_t budget = (size_t)atol(argv[1]);
  struct guarded_stack stack;
  if (!make_guarded_stack(&stack, budget)) {
    fprintf(stderr, "corvasa_stack_budget_check: cannot map a guarded stack\n");
    return 2;
  }
  size_t deepest = 0;
  printf("%-12s %9s %11s %7s\n", "export", "calls", "hard cases", "bytes");
  for (int i = 0; i < EXPORT_COUNT; ++i) {
    const struct export_entry *e = &exports[i];
    const struct plan *p = &plans[i];
    CHECK(!strcmp(p->name, e->name), "plan %s for export %s", p->name, e->name);
    struct cases hard = {NULL, 0};
    if (p->function) hard = read_hard_cases(argv[2], p->function);
    struct tally t = {0, 0};
    paint(&stack);
    for (int env = 0; env < 8; ++env) {
      install(environments[env]);
      call_special_values(e, &stack, &t);
      if (runs_hard_cases(environments[env])) call_hard_cases(e, p, &hard, &stack, &t);
    }
    install(0x027F);
    const size_t used = high_water(&stack);
    printf("%-12s %9ld %11ld %7lu\n", e->name, t.calls, t.hard_cases_handed_over, (unsigned long)used);
    CHECK(!p->function || t.hard_cases_handed_over > 0, "%s: none of the %s hard cases handed over", e->name,
          p->function);
    if (used > deepest) deepest = used;
    free(hard.at);
  }
  printf("deepest call: %lu of %lu bytes; %d failures\n", (unsigned long)deepest, (unsigned long)budget, failures);
  return failures ? 1 : 0;
}
