// SPDX-License-Identifier: MIT
/*
 * Calls exports on a file of arguments and writes what each call returned,
 * so that a test on Linux can compare the builds for x86-64, i386 and
 * Windows (this program runs under Wine there) with each other and with
 * MPFR.
 *
 *   corvasa_dump IN OUT
 *
 * IN holds records of 24 bytes: the export's ordinal (1 to 35), an
 * environment byte (bits 0-1 the rounding control of the x87 control word,
 * bit 2 set for 64-bit precision, clear for 53; or 0xfe for the four
 * directions at 53 bits, 0xff for all eight environments, 53 bits first),
 * 6 bytes of padding, then the two arguments as doubles (Int32 arguments as
 * doubles too; the second is ignored by one-argument exports).  OUT gets 16
 * bytes per call: the result's bits (an Int32 result as a double), then a
 * byte of the status flags the call raised (x87 and SSE together, in the
 * x87 status word's positions: 1 invalid, 4 divide-by-zero, 8 overflow, 16
 * underflow, 32 inexact), then 7 bytes of padding.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "corvasa.h"

typedef double (*d1)(double);
typedef double (*d2)(double, double);
typedef int32_t (*i1)(double);
typedef int32_t (*i2)(int32_t, int32_t);

struct export_entry {
  int shape; /* 0 d1, 1 d2, 2 i1, 3 i2 */
  void (*fn)(void);
};

#define D1(f) {0, (void (*)(void))f}
#define D2(f) {1, (void (*)(void))f}
#define I1(f) {2, (void (*)(void))f}
#define I2(f) {3, (void (*)(void))f}

/* In ordinal order. */
static const struct export_entry exports[35] = {
    D1(OptArcCos), D1(OptArcCosH), D1(OptArcCot), D1(OptArcCotH), D1(OptArcCsc), D1(OptArcCscH), D1(OptArcSec),
    D1(OptArcSecH), D1(OptArcSin), D1(OptArcSinH), D1(OptArcTan), D1(OptArcTanH), I1(OptCeil),   D1(OptCos),
    D1(OptCosH),   D1(OptCot),    D1(OptCotH),    D1(OptCsc),    D1(OptCscH),    D1(OptExp),    D1(OptFact),
    I1(OptFloor),  D1(OptLN),     D1(OptLog10),   D2(OptMaxD),   I2(OptMaxI),    D2(OptMinD),   I2(OptMinI),
    D2(OptPower),  D1(OptSec),    D1(OptSecH),    D1(OptSin),    D1(OptSinH),    D1(OptTan),    D1(OptTanH)};

static void install(unsigned env) {
  const uint16_t cw = (uint16_t)(0x027f | ((env & 3u) << 10) | ((env & 4u) ? 0x0100 : 0));
  const uint32_t mxcsr = 0x1f80u | ((env & 3u) << 13);
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

static unsigned raised(void) {
  uint16_t sw;
  uint32_t mxcsr;
  __asm__ volatile("fnstsw %0" : "=m"(sw));
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  return (sw | mxcsr) & 0x3du;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: corvasa_dump IN OUT\n");
    return 2;
  }
  FILE *in = fopen(argv[1], "rb"), *out = fopen(argv[2], "wb");
  if (!in || !out) {
    fprintf(stderr, "corvasa_dump: cannot open %s\n", in ? argv[2] : argv[1]);
    return 2;
  }
  unsigned char rec[24], res[16];
  while (fread(rec, sizeof rec, 1, in) == 1) {
    double a, b;
    volatile double r; /* stored: the one rounding a double-storing caller does */
    memcpy(&a, rec + 8, 8);
    memcpy(&b, rec + 16, 8);
    if (rec[0] < 1 || rec[0] > 35) {
      fprintf(stderr, "corvasa_dump: no export %u\n", rec[0]);
      return 2;
    }
    const struct export_entry *e = &exports[rec[0] - 1];
    const unsigned first = rec[1] >= 0xfe ? 0 : rec[1], last = rec[1] == 0xff ? 7 : rec[1] == 0xfe ? 3 : rec[1];
    for (unsigned env = first; env <= last; ++env) {
      install(env);
      switch (e->shape) {
        case 0: r = ((d1)e->fn)(a); break;
        case 1: r = ((d2)e->fn)(a, b); break;
        case 2: r = ((i1)e->fn)(a); break;
        default: r = ((i2)e->fn)((int32_t)a, (int32_t)b); break;
      }
      const unsigned flags = raised();
      install(0);
      const double v = r;
      memset(res, 0, sizeof res);
      memcpy(res, &v, 8);
      res[8] = (unsigned char)flags;
      if (fwrite(res, sizeof res, 1, out) != 1) {
        fprintf(stderr, "corvasa_dump: cannot write %s\n", argv[2]);
        return 2;
      }
    }
  }
  if (fclose(out) != 0 || ferror(in)) {
    fprintf(stderr, "corvasa_dump: i/o error\n");
    return 2;
  }
  fclose(in);
  return 0;
}
