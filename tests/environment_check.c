// SPDX-License-Identifier: MIT
/*
 * The environment helper (corvasa_env.h) from C, in a host linked against the
 * library: what it installs in the x87 control word and in MXCSR, what the
 * library returns under it, save and restore with the status flags, and the
 * default environment.  Built for every target; the Windows build runs under
 * Wine as a MinGW host.
 *
 *   corvasa_environment_check startup|settings|values|restore|default|reset
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "corvasa.h"
#include "corvasa_env.h"
#include "support/c_checks.h"

/* Clears the x87 flags; MXCSR is loaded as given, flags included. */
static void load(uint16_t x87, uint32_t mx) {
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(x87) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(mx) : "memory");
}
static void load_default(void) { load(0x027F, 0x1F80); }

#define MX_FZ 0x8000u
#define MX_DAZ 0x0040u
#define MX_FLAGS 0x003Fu
#define X87_FLAGS 0x003Fu

static uint16_t start_cw;
static uint32_t start_mxcsr;

/* Every toolchain this program is built with (GCC on Linux, MinGW-w64) starts
 * at 64-bit precision, not at the library's documented 53 bits. */
static void test_startup(void) {
  printf("started at x87 %#06x, MXCSR %#06x\n", start_cw, start_mxcsr);
  CHECK(start_cw == 0x037F, "start-up control word %#x", start_cw);
  CHECK((start_mxcsr & ~MX_FLAGS) == 0x1F80, "start-up MXCSR %#x", start_mxcsr);
}

static const struct setting {
  int precision;
  corvasa_rounding rounding;
  unsigned masks;
  uint16_t x87; /* the rounding, precision and mask fields */
} settings[] = {
    {53, CORVASA_ROUND_NEAREST, CORVASA_EXCEPT_ALL, 0x023F},
    {64, CORVASA_ROUND_NEAREST, CORVASA_EXCEPT_ALL, 0x033F},
    {24, CORVASA_ROUND_NEAREST, CORVASA_EXCEPT_ALL, 0x003F},
    {53, CORVASA_ROUND_DOWN, CORVASA_EXCEPT_ALL, 0x063F},
    {53, CORVASA_ROUND_UP, CORVASA_EXCEPT_ALL, 0x0A3F},
    {64, CORVASA_ROUND_ZERO, CORVASA_EXCEPT_ALL, 0x0F3F},
    {53, CORVASA_ROUND_NEAREST, CORVASA_EXCEPT_DENORMAL | CORVASA_EXCEPT_UNDERFLOW | CORVASA_EXCEPT_INEXACT, 0x0232},
    {24, CORVASA_ROUND_UP, 0, 0x0800},
};

/* Both units' settings in the x87 layout (MXCSR's rounding at 13, masks at 7). */
static unsigned mx_as_x87(uint32_t mx) { return ((mx >> 3) & 0x0C00u) | ((mx >> 7) & 0x3Fu); }

static void test_settings(void) {
  /* A start with bits the helper must keep: x87 bit 12, MXCSR FZ, DAZ and a flag. */
  const uint16_t base_cw = 0x137F;
  const uint32_t base_mx = 0x1F80 | MX_FZ | MX_DAZ | 0x20;
  for (unsigned i = 0; i < sizeof settings / sizeof settings[0]; ++i) {
    const struct setting *s = &settings[i];
    load(base_cw, base_mx);
    int rc = corvasa_set_environment(s->precision, s->rounding, s->masks);
    /* Read everything before any arithmetic can trap on an unmasked exception. */
    uint16_t x87 = get_cw();
    uint32_t mx = get_mxcsr();
    int precision = corvasa_get_precision();
    corvasa_rounding rounding = corvasa_get_rounding();
    unsigned masks = corvasa_get_exception_masks();
    load_default();
    CHECK(rc == 0, "row %u: corvasa_set_environment returned %d", i, rc);
    CHECK((x87 & 0x0F3F) == s->x87 && (x87 & ~0x0F3F) == (base_cw & ~0x0F3F), "row %u: x87 %#x", i, x87);
    CHECK(mx_as_x87(mx) == (s->x87 & 0x0C3Fu) && (mx & ~0x7F80u) == (base_mx & ~0x7F80u), "row %u: MXCSR %#x", i, mx);
    CHECK(precision == s->precision && rounding == s->rounding && masks == s->masks, "row %u: read back %d %d %#x",
          i, precision, (int)rounding, masks);
  }

  /* One field at a time leaves the others. */
  load(base_cw, base_mx);
  CHECK(corvasa_set_precision(24) == 0 && get_cw() == 0x107F && get_mxcsr() == base_mx, "precision 24: %#x %#x", get_cw(),
        get_mxcsr());
  CHECK(corvasa_set_rounding(CORVASA_ROUND_DOWN) == 0 && get_cw() == 0x147F && get_mxcsr() == (base_mx | 0x2000),
        "rounding down: %#x %#x", get_cw(), get_mxcsr());
  CHECK(corvasa_set_exception_masks(CORVASA_EXCEPT_ALL & ~CORVASA_EXCEPT_UNDERFLOW) == 0 && get_cw() == 0x146F &&
            get_mxcsr() == ((base_mx | 0x2000) & ~0x0800u),
        "underflow unmasked: %#x %#x", get_cw(), get_mxcsr());

  /* Out-of-range values change nothing. */
  load(base_cw, base_mx);
  CHECK(corvasa_set_precision(80) == -1 && corvasa_set_precision(32) == -1, "precision 80 or 32 accepted");
  CHECK(corvasa_set_rounding((corvasa_rounding)4) == -1, "rounding 4 accepted");
  CHECK(corvasa_set_exception_masks(0x40) == -1, "mask 0x40 accepted");
  CHECK(corvasa_set_environment(63, CORVASA_ROUND_NEAREST, CORVASA_EXCEPT_ALL) == -1 &&
            corvasa_set_environment(53, (corvasa_rounding)-1, CORVASA_EXCEPT_ALL) == -1 &&
            corvasa_set_environment(53, CORVASA_ROUND_NEAREST, 0x100) == -1,
        "an out-of-range environment accepted");
  CHECK(get_cw() == base_cw && get_mxcsr() == base_mx, "a refused setting changed %#x %#x", get_cw(), get_mxcsr());
  load_default();
}

/* OptArcCot(3) hands 1/3, rounded in the environment's precision and
 * direction, to the runtime's atan: it is OptArcTan of that double. */
static const struct arccot_case {
  int precision;
  corvasa_rounding rounding;
  double handed;
} arccot_cases[] = {
    {53, CORVASA_ROUND_NEAREST, 0x1.5555555555555p-2}, {53, CORVASA_ROUND_UP, 0x1.5555555555556p-2},
    {53, CORVASA_ROUND_DOWN, 0x1.5555555555555p-2},    {53, CORVASA_ROUND_ZERO, 0x1.5555555555555p-2},
    {24, CORVASA_ROUND_NEAREST, 0x1.555556p-2},         {24, CORVASA_ROUND_DOWN, 0x1.555554p-2},
    {64, CORVASA_ROUND_NEAREST, 0x1.5555555555555p-2}, {64, CORVASA_ROUND_UP, 0x1.5555555555556p-2},
};

static void test_values(void) {
  for (unsigned i = 0; i < sizeof arccot_cases / sizeof arccot_cases[0]; ++i) {
    const struct arccot_case *c = &arccot_cases[i];
    corvasa_set_environment(c->precision, c->rounding, CORVASA_EXCEPT_ALL);
    volatile double got = OptArcCot(3), want = OptArcTan(c->handed);
    CHECK(memcmp((const void *)&got, (const void *)&want, sizeof got) == 0, "%d-bit, rounding %d: OptArcCot(3) = %a, expected %a",
          c->precision, (int)c->rounding, got, want);
  }

  static const struct {
    int precision;
    corvasa_rounding rounding;
    double want;
  } fact25[] = {{53, CORVASA_ROUND_NEAREST, 1.5511210043330984e25},
                {64, CORVASA_ROUND_NEAREST, 1.5511210043330986e25},
                {53, CORVASA_ROUND_UP, 1.551121004333099e25}};
  for (unsigned i = 0; i < sizeof fact25 / sizeof fact25[0]; ++i) {
    corvasa_set_environment(fact25[i].precision, fact25[i].rounding, CORVASA_EXCEPT_ALL);
    volatile double got = OptFact(25);
    CHECK(got == fact25[i].want, "%d-bit, rounding %d: OptFact(25) = %.17g", fact25[i].precision,
          (int)fact25[i].rounding, got);
  }

  /* Upward: the library's floor is still the floor, the direction stays, and
   * the host's own double arithmetic (SSE on x86-64) rounds upward too. */
  corvasa_set_environment(53, CORVASA_ROUND_UP, CORVASA_EXCEPT_ALL);
  CHECK(OptFloor(2.5) == 2 && corvasa_get_rounding() == CORVASA_ROUND_UP, "OptFloor(2.5) rounding upward");
  volatile double one = 1, tiny = 0x1p-60, sum = one + tiny;
  CHECK(sum == 1 + 0x1p-52, "1 + 2^-60 rounded upward is %a", sum);
  load_default();
}

static void test_restore(void) {
  /* Saved: 64-bit, upward, all masked, x87 bit 12, MXCSR FZ. */
  load(0x1B7F, 0x1F80 | 0x4000 | MX_FZ);
  corvasa_environment saved;
  corvasa_save_environment(&saved);
  CHECK(saved.x87_control == 0x1B7F && saved.mxcsr_control == (0x1F80 | 0x4000 | MX_FZ), "saved %#x %#x",
        saved.x87_control, saved.mxcsr_control);
  corvasa_set_environment(24, CORVASA_ROUND_ZERO, CORVASA_EXCEPT_ALL);
  volatile long double zero = 0, r = 1 / zero; /* x87: divide-by-zero */
  volatile double dzero = 0, dr = dzero / dzero; /* SSE on x86-64: invalid */
  (void)r, (void)dr;
  uint16_t x87_flags = get_sw() & X87_FLAGS;
  uint32_t mx_flags = get_mxcsr() & MX_FLAGS;
  corvasa_restore_environment(&saved);
  CHECK(get_cw() == 0x1B7F && (get_mxcsr() & ~MX_FLAGS) == saved.mxcsr_control, "restored %#x %#x", get_cw(), get_mxcsr());
  CHECK((get_sw() & X87_FLAGS) == x87_flags && (get_mxcsr() & MX_FLAGS) == mx_flags, "flags %#x %#x became %#x %#x",
        x87_flags, mx_flags, get_sw() & X87_FLAGS, get_mxcsr() & MX_FLAGS);

  /* Saved with invalid, divide-by-zero and overflow unmasked (Free Pascal's
   * 0x1372); a masked block raises invalid and divide-by-zero on the x87.
   * Restoring must not leave them to trap at the next x87 instruction. */
  load(0x1372, 0x1900);
  corvasa_save_environment(&saved);
  corvasa_use_default_environment();
  r = zero / zero;
  r = 1 / zero;
  r = 1 / (zero + 3); /* inexact, masked in both */
  corvasa_restore_environment(&saved);
  uint16_t status = get_sw();
  r = zero + 1; /* traps if invalid or divide-by-zero is still raised */
  CHECK(get_cw() == 0x1372, "restored %#x", get_cw());
  CHECK((status & (X87_FLAGS | 0x80)) == CORVASA_EXCEPT_INEXACT, "status after the restore %#x", status);
  load_default();
}

static void test_default(void) {
  load(0x1372, 0x1900 | MX_FZ | MX_DAZ | 0x20);
  volatile long double third = 1 / 3.0L; /* x87 inexact, masked */
  (void)third;
  corvasa_use_default_environment();
  CHECK(get_cw() == 0x027F, "control word %#x", get_cw());
  CHECK(get_mxcsr() == (0x1F80 | 0x20), "MXCSR %#x", get_mxcsr());
  CHECK((get_sw() & X87_FLAGS) == CORVASA_EXCEPT_INEXACT, "x87 flags %#x", get_sw() & X87_FLAGS);
  volatile double fact = OptFact(25), sec = OptArcSec(2), cos_half = OptArcCos(0.5);
  CHECK(fact == 1.5511210043330984e25 && sec == cos_half, "OptFact(25) = %.17g, OptArcSec(2) = %a", fact, sec);
  load_default();
}

/* The x87 tag word (0xFFFF: every register empty), from fnstenv, whose
 * masking of every exception the fldenv undoes. */
static unsigned short x87_tags(void) {
  uint16_t env[14];
  __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(env) : : "memory");
  return env[4];
}

/* What a trap in the middle of a function leaves: values on the x87 stack
 * and raised flags.  The reset empties the stack, clears the x87 flags,
 * installs the word it is given and leaves MXCSR alone.  (The values are
 * pushed behind the compiler's back; nothing here uses the x87 until the
 * reset has emptied the stack again.) */
static void test_reset(void) {
  const uint16_t unmasked = 0x1372;
  load(0x037F, 0x1900 | 0x20);
  /* pi, 0, 1/0 on the stack, divide-by-zero raised, then unmasked: pending */
  __asm__ volatile("fldpi\n\tfldz\n\tfld1\n\tfdiv %%st(1), %%st\n\tfldcw %0" : : "m"(unmasked) : "memory");
  corvasa_reset_x87(0x0A7F);
  const uint16_t tags = x87_tags(), sw = get_sw(), cw = get_cw();
  const uint32_t mx = get_mxcsr();
  load_default();
  CHECK(tags == 0xFFFF && ((sw >> 11) & 7) == 0, "after the reset: tags %#x, status %#x", tags, sw);
  CHECK((sw & (X87_FLAGS | 0x80)) == 0, "after the reset: flags %#x", sw);
  CHECK(cw == 0x0A7F, "after the reset: control word %#x", cw);
  CHECK(mx == (0x1900 | 0x20), "after the reset: MXCSR %#x", mx);
}

int main(int argc, char **argv) {
  start_cw = get_cw();
  start_mxcsr = get_mxcsr();
  static const struct {
    const char *name;
    void (*run)(void);
  } tests[] = {{"startup", test_startup},
               {"settings", test_settings},
               {"values", test_values},
               {"restore", test_restore},
               {"default", test_default},
               {"reset", test_reset}};
  int ran = 0;
  for (unsigned i = 0; i < sizeof tests / sizeof tests[0]; ++i) {
    if (argc > 1 && strcmp(argv[1], tests[i].name) != 0) continue;
    int before = failures;
    load_default();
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
