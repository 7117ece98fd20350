// SPDX-License-Identifier: MIT
/*
 * Every export called with the caller's x87 stack partly full: K of the
 * eight registers (1 to 7) in use at the call.  The ABI hands a function an
 * empty stack, so with too few registers left the library's own pushes
 * overflow it and its values turn into NaNs; what it owes even then is that
 * every call returns (a loop that a NaN kept running would hang this
 * program: CTest's timeout fails it) and leaves the stack as deep as it found
 * it.  With no more registers in use than the library leaves free (8 minus
 * those it uses, USED), every call also returns what it returns on an empty
 * stack, raises the same flags and leaves the caller's registers as they
 * were.  Built for every target; the Windows build runs under Wine.
 *
 *   corvasa_x87_stack_check K USED
 */
#include <float.h>
#include <math.h>
#include <stdlib.h>

#include "support/c_checks.h"
#include "support/c_exports.h"

/* Environment: 53-bit precision, to nearest, every exception masked. */
static void install_default_environment(void) {
  const unsigned short cw = 0x027F;
  const unsigned mxcsr = 0x1F80;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

#define X87_CLOBBERS "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

/* The caller's values, distinct and exact in any precision. */
static const long double caller_values[8] = {1.5L, -2.25L, 3.125L, -4.0625L, 5.5L, -6.75L, 7.875L, -8.5L};

/* k pushes the compiler does not know of: it keeps nothing in x87
 * registers across them (all eight are clobbered). */
static void push_caller_values(int k) {
  for (int i = 0; i < k; ++i) __asm__ volatile("fldt %0" : : "m"(caller_values[i]) : "memory", X87_CLOBBERS);
}

static void pop_caller_values(int k, long double *out) {
  for (int i = k - 1; i >= 0; --i) __asm__ volatile("fstpt %0" : "=m"(out[i]) : : "memory", X87_CLOBBERS);
}

/* The x87 stack is empty: TOP is 0 and every tag says empty. */
static int x87_stack_empty(void) {
  unsigned env[7]; /* the 28-byte protected-mode environment; the tag word is in the third */
  const unsigned short cw = get_cw();
  __asm__ volatile("fnstenv %0" : "=m"(env));
  __asm__ volatile("fldcw %0" : : "m"(cw)); /* fnstenv masks every exception */
  return ((env[1] >> 11) & 7u) == 0 && (env[2] & 0xFFFFu) == 0xFFFFu;
}

static void empty_x87_stack(void) { __asm__ volatile("fninit" : : : "memory", X87_CLOBBERS); }

/* The x87 flags (stack fault too), then MXCSR's. */
static unsigned raised_flags(void) { return (get_sw() & 0x7Fu) | ((get_mxcsr() & 0x3Fu) << 8); }

struct outcome {
  uint64_t bits; /* of the result as a double */
  unsigned flags;
  int caller_values_kept;
  int stack_empty_after;
};

/* One call with k registers in use; the result is stored, as the caller's
 * rounding on 32-bit x86. */
static struct outcome call_with_registers_in_use(const struct export_entry *e, double a, double b, int k) {
  struct outcome o;
  long double kept[8];
  install_default_environment();
  push_caller_values(k);
  volatile double result = call_export(e, a, b);
  pop_caller_values(k, kept);
  o.flags = raised_flags();
  o.stack_empty_after = x87_stack_empty();
  if (!o.stack_empty_after) empty_x87_stack();
  install_default_environment();
  const double r = result;
  memcpy(&o.bits, &r, sizeof o.bits);
  o.caller_values_kept = 1;
  for (int i = 0; i < k; ++i) o.caller_values_kept &= memcmp(&kept[i], &caller_values[i], 10) == 0;
  return o;
}

static const double double_args[] = {0.0,     -0.0,     0.5,        -0.5,     1,         -1,        2.5,     -2.5,
                                     25,      170,      171,        1754.5,   1e10,      1e18,      0x1p53 + 4,
                                     1e300,   -1e300,   DBL_MAX,    -DBL_MAX, 0x1p-1074, 0x1p-1022, INFINITY,
                                     -INFINITY, NAN};
static const double int_args[] = {0, 1, -1, 2147483647.0, -2147483648.0};
#define COUNT(a) ((int)(sizeof(a) / sizeof(a)[0]))

/* Against the call on an empty stack, where the library has the registers
 * it needs; past that, only that the call came back, stack balanced. */
static void check_call(const struct export_entry *e, double a, double b, int k, int within_free) {
  const struct outcome want = call_with_registers_in_use(e, a, b, 0);
  const struct outcome got = call_with_registers_in_use(e, a, b, k);
  CHECK(got.stack_empty_after, "%s(%a, %a) with %d registers in use: the stack is not as deep as before", e->name, a,
        b, k);
  if (!within_free) return;
  CHECK(got.bits == want.bits, "%s(%a, %a) with %d registers in use: %#llx, on an empty stack %#llx", e->name, a, b,
        k, (unsigned long long)got.bits, (unsigned long long)want.bits);
  CHECK(got.flags == want.flags, "%s(%a, %a) with %d registers in use: flags %#x, on an empty stack %#x", e->name, a,
        b, k, got.flags, want.flags);
  CHECK(got.caller_values_kept, "%s(%a, %a) with %d registers in use: the caller's registers changed", e->name, a, b,
        k);
}

static void check_export(const struct export_entry *e, int k, int within_free) {
  const double *args = e->shape == SHAPE_I2 ? int_args : double_args;
  const int n = e->shape == SHAPE_I2 ? COUNT(int_args) : COUNT(double_args);
  for (int i = 0; i < n; ++i) {
    if (e->shape == SHAPE_D2 || e->shape == SHAPE_I2) {
      for (int j = 0; j < n; ++j) check_call(e, args[i], args[j], k, within_free);
    } else {
      check_call(e, args[i], 0, k, within_free);
    }
  }
}

int main(int argc, char **argv) {
  if (argc != 3 || atoi(argv[1]) < 1 || atoi(argv[1]) > 7 || atoi(argv[2]) < 1 || atoi(argv[2]) > 8) {
    fprintf(stderr, "usage: corvasa_x87_stack_check K USED (K in 1..7 registers in use, USED in 1..8)\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IONBF, 0); /* what ran before a hang shows */
  const int k = atoi(argv[1]), used = atoi(argv[2]);
  const int within_free = k <= 8 - used;
  CHECK(x87_stack_empty(), "the x87 stack is not empty at the start");
  for (int i = 0; i < EXPORT_COUNT; ++i) {
    printf("%s\n", exports[i].name);
    check_export(&exports[i], k, within_free);
  }
  printf("%d registers in use (the library uses %d): %s, %d failures\n", k, used,
         within_free ? "the same results, flags and caller's registers" : "every call returned", failures);
  return failures ? 1 : 0;
}
