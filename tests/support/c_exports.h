// SPDX-License-Identifier: MIT
/* The 35 exports for the C test programs, in ordinal order with their
 * shapes, and one call of any of them on doubles (an Int32 result comes back
 * as a double, exactly). */
#ifndef CORVASA_TEST_C_EXPORTS_H
#define CORVASA_TEST_C_EXPORTS_H

#include <stdint.h>
#include <string.h>

#include "corvasa.h"

enum export_shape { SHAPE_D1, SHAPE_D2, SHAPE_I1, SHAPE_I2 };

struct export_entry {
  const char *name;
  enum export_shape shape;
  union {
    double (*d1)(double);
    double (*d2)(double, double);
    int32_t (*i1)(double);
    int32_t (*i2)(int32_t, int32_t);
  } fn;
};

#define EXPORT_D1(f) {#f, SHAPE_D1, {.d1 = f}}
#define EXPORT_D2(f) {#f, SHAPE_D2, {.d2 = f}}
#define EXPORT_I1(f) {#f, SHAPE_I1, {.i1 = f}}
#define EXPORT_I2(f) {#f, SHAPE_I2, {.i2 = f}}

#define EXPORT_COUNT 35
static const struct export_entry exports[EXPORT_COUNT] = {
    EXPORT_D1(OptArcCos),  EXPORT_D1(OptArcCosH), EXPORT_D1(OptArcCot),  EXPORT_D1(OptArcCotH), EXPORT_D1(OptArcCsc),
    EXPORT_D1(OptArcCscH), EXPORT_D1(OptArcSec),  EXPORT_D1(OptArcSecH), EXPORT_D1(OptArcSin),  EXPORT_D1(OptArcSinH),
    EXPORT_D1(OptArcTan),  EXPORT_D1(OptArcTanH), EXPORT_I1(OptCeil),    EXPORT_D1(OptCos),     EXPORT_D1(OptCosH),
    EXPORT_D1(OptCot),     EXPORT_D1(OptCotH),    EXPORT_D1(OptCsc),     EXPORT_D1(OptCscH),    EXPORT_D1(OptExp),
    EXPORT_D1(OptFact),    EXPORT_I1(OptFloor),   EXPORT_D1(OptLN),      EXPORT_D1(OptLog10),   EXPORT_D2(OptMaxD),
    EXPORT_I2(OptMaxI),    EXPORT_D2(OptMinD),    EXPORT_I2(OptMinI),    EXPORT_D2(OptPower),   EXPORT_D1(OptSec),
    EXPORT_D1(OptSecH),    EXPORT_D1(OptSin),     EXPORT_D1(OptSinH),    EXPORT_D1(OptTan),     EXPORT_D1(OptTanH)};

/* On 32-bit x86 a compiler may copy a double argument to the stack through
 * an x87 register; held in integer registers, it is copied as integers and
 * the x87 stack holds only what the test put there. */
static inline double as_argument(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  __asm__("" : "+r"(bits));
  memcpy(&d, &bits, sizeof d);
  return d;
}

/* The call; Int32 arguments are a and b converted (the caller keeps them in
 * range). */
static inline double call_export(const struct export_entry *e, double a, double b) {
  switch (e->shape) {
    case SHAPE_D1: return e->fn.d1(as_argument(a));
    case SHAPE_D2: return e->fn.d2(as_argument(a), as_argument(b));
    case SHAPE_I1: return e->fn.i1(as_argument(a));
    default: return e->fn.i2((int32_t)a, (int32_t)b);
  }
}

#endif
