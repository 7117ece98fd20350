// SPDX-License-Identifier: MIT
/* The least an export can cost, and the plain references, each a function of
 * its own in a shared library of its own: the benchmark reaches every one as
 * it reaches the exports, by a call through the PLT into another library.
 *
 * Built with gcc -O2 and nothing else (no -ffast-math, the x86-64 baseline
 * instruction set): floor and ceil stay calls of glibc's, and the conversion
 * to int32_t is a cvttsd2si.
 *
 * least_E is the least the export E costs when it calls glibc, as the
 * library built on the platform runtime does: the glibc call with the
 * caller's errno saved and put back, and the rest of E's formula in double.
 * ref_E is the reference of the exports that call no runtime. */
#include <errno.h>
#include <math.h>
#include <stdint.h>

#include "least_cost.h"

/* The write-back is volatile: a plain one around sin or cos would be deleted
 * by a compiler that believes they leave errno alone. */
#define KEEP_ERRNO(expr)                         \
  do {                                           \
    int *e = &errno;                             \
    const int saved = *e;                        \
    const double r = (expr);                     \
    *(volatile int *)e = saved;                  \
    return r;                                    \
  } while (0)

#define LEAST(E, expr) \
  double least_##E(double x) { KEEP_ERRNO(expr); }

LEAST(OptExp, exp(x))
LEAST(OptLN, log(x))
LEAST(OptLog10, log10(x))
LEAST(OptSin, sin(x))
LEAST(OptCos, cos(x))
LEAST(OptTan, tan(x))
LEAST(OptArcSin, asin(x))
LEAST(OptArcCos, acos(x))
LEAST(OptArcTan, atan(x))
LEAST(OptSinH, sinh(x))
LEAST(OptCosH, cosh(x))
LEAST(OptTanH, tanh(x))
LEAST(OptCot, 1 / tan(x))
LEAST(OptCsc, 1 / sin(x))
LEAST(OptSec, 1 / cos(x))
LEAST(OptCotH, 1 / tanh(x))
LEAST(OptCscH, 1 / sinh(x))
LEAST(OptSecH, 1 / cosh(x))
LEAST(OptArcCot, atan(1 / x))
LEAST(OptArcCsc, asin(1 / x))
LEAST(OptArcSec, acos(1 / x))
LEAST(OptArcSinH, log(x + sqrt(x * x + 1)))
LEAST(OptArcCosH, log(x + sqrt(x * x - 1)))
LEAST(OptArcTanH, 0.5 * log((1 + x) / (1 - x)))
LEAST(OptArcCotH, 0.5 * log((x + 1) / (x - 1)))
LEAST(OptArcCscH, log(1 / x + sqrt(1 / x * (1 / x) + 1)))  /* 1 / x is formed once */
LEAST(OptArcSecH, log(1 / x + sqrt(1 / x * (1 / x) - 1)))

double least_OptPower(double x, double y) { KEEP_ERRNO(pow(x, y)); }

int32_t ref_OptFloor(double x) { return (int32_t)floor(x); }
int32_t ref_OptCeil(double x) { return (int32_t)ceil(x); }
double ref_OptMinD(double a, double b) { return b > a ? a : b; }
double ref_OptMaxD(double a, double b) { return b < a ? a : b; }
int32_t ref_OptMinI(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t ref_OptMaxI(int32_t a, int32_t b) { return a >= b ? a : b; }

/* The falling product x (x - 1) (x - 2) ... as the plain loop in long double. */
double ref_OptFact(double x) {
  long double p = 1, a = x;
  while (a > 1) {
    p *= a;
    a -= 1;
  }
  return (double)p;
}
