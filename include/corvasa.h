// SPDX-License-Identifier: MIT
/*
 * corvasa.h - elementary functions evaluated in the x87 Extended format.
 *
 * Every function takes its Double arguments into the 80-bit Extended format,
 * does all of its arithmetic there under the calling thread's rounding
 * direction and precision setting, rounds a value it hands to its math
 * runtime (exp, log, sin, ...: the library's own, correctly rounded) to double
 * just before that call, and rounds its result to double once, at the
 * boundary.  No argument is checked: out-of-domain arguments come
 * back as NaN, +-infinity or +-0 through IEEE 754 arithmetic.  Nothing is
 * reported: the C library's errno is left as the caller had it, raised
 * floating-point status flags stay raised, and the control settings (rounding,
 * precision, exception masks) are left as they were found.
 *
 * On 32-bit x86 a double result is returned in ST(0) still in the Extended
 * format; the caller rounds it when it stores it as a double.  Values below
 * are those of the default environment: round to nearest, 53-bit precision,
 * all exceptions masked.
 */
#ifndef CORVASA_H
#define CORVASA_H

#include <stdint.h>

#include "corvasa_version.h" /* CORVASA_VERSION_MAJOR, _MINOR, _PATCH, _STRING */

#if defined(_WIN32)
#  define CORVASA_CALL __cdecl
#else
#  define CORVASA_CALL
#endif
#if defined(CORVASA_STATIC) /* the static archive: nothing is exported */
#  define CORVASA_API
#elif defined(_WIN32) && defined(CORVASA_DEFINING_EXPORTS) /* the DLL's own definitions: its .def file exports them */
#  define CORVASA_API
#elif defined(_WIN32)
#  define CORVASA_API __declspec(dllimport)
#elif defined(__GNUC__)
#  define CORVASA_API __attribute__((visibility("default")))
#else
#  define CORVASA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Pass-through: the math runtime's function of x, unchanged. */
CORVASA_API double CORVASA_CALL OptExp(double x);     /* e^x; +inf above ~709.78, +0 at -inf */
CORVASA_API double CORVASA_CALL OptLN(double x);      /* ln x; -inf at +-0, NaN below 0 */
CORVASA_API double CORVASA_CALL OptLog10(double x);   /* log10 x; 3 at 1000, -inf at +-0 */
CORVASA_API double CORVASA_CALL OptPower(double a, double b); /* a^b (a is the base); pow(NaN, 0) = 1 */
CORVASA_API double CORVASA_CALL OptSin(double x);     /* sin x, full argument reduction; NaN at +-inf */
CORVASA_API double CORVASA_CALL OptCos(double x);     /* cos x, full argument reduction; NaN at +-inf */
CORVASA_API double CORVASA_CALL OptTan(double x);     /* tan x, full argument reduction; NaN at +-inf */
CORVASA_API double CORVASA_CALL OptArcSin(double x);  /* asin x in [-pi/2, pi/2]; NaN outside [-1, 1] */
CORVASA_API double CORVASA_CALL OptArcCos(double x);  /* acos x in [0, pi]; NaN outside [-1, 1] */
CORVASA_API double CORVASA_CALL OptArcTan(double x);  /* atan x; +-pi/2 at +-inf */
CORVASA_API double CORVASA_CALL OptSinH(double x);    /* sinh x; +-inf beyond ~+-710.48 */
CORVASA_API double CORVASA_CALL OptCosH(double x);    /* cosh x; +inf beyond ~+-710.48 */
CORVASA_API double CORVASA_CALL OptTanH(double x);    /* tanh x; exactly 1 at 20, +-1 at +-inf */

/* Reciprocal of the result: 1 / f(x), the quotient formed in the Extended format. */
CORVASA_API double CORVASA_CALL OptCot(double x);     /* 1/tan x; +-inf at +-0, 6.123e-17 at pi/2 */
CORVASA_API double CORVASA_CALL OptCsc(double x);     /* 1/sin x; +-inf at +-0 and at subnormal x */
CORVASA_API double CORVASA_CALL OptSec(double x);     /* 1/cos x; 1 at +-0, NaN at +-inf */
CORVASA_API double CORVASA_CALL OptCotH(double x);    /* 1/tanh x; +-inf at +-0, +-1 at +-inf */
CORVASA_API double CORVASA_CALL OptCscH(double x);    /* 1/sinh x; +-inf at +-0, +-0 from +-711 on */
CORVASA_API double CORVASA_CALL OptSecH(double x);    /* 1/cosh x; 1 at +-0, subnormal at 710, +0 at +-711 */

/* Function of the reciprocal: f(1/x), 1/x rounded to double before the call. */
CORVASA_API double CORVASA_CALL OptArcCot(double x);  /* atan(1/x), sign of x; +-pi/2 at +-0, +-0 at +-inf */
CORVASA_API double CORVASA_CALL OptArcCsc(double x);  /* asin(1/x); NaN for -1 < x < 1, +-0 at +-inf */
CORVASA_API double CORVASA_CALL OptArcSec(double x);  /* acos(1/x); NaN for -1 < x < 1, pi/2 at +-inf */

/* Inverse hyperbolic functions by their logarithm, one log call each, no
 * special cases: large negative arguments of the odd ones cancel. */
CORVASA_API double CORVASA_CALL OptArcSinH(double x); /* ln(x + sqrt(x*x + 1)); -inf for x <= -2^27 and some x in (-2^27, -2^26], +inf from 2^1023 */
CORVASA_API double CORVASA_CALL OptArcCosH(double x); /* ln(x + sqrt(x*x - 1)); NaN for -2^26 <= x < 1, -inf for x <= -2^27 */
CORVASA_API double CORVASA_CALL OptArcTanH(double x); /* ln((x + 1) / (1 - x)) * 0.5; +-inf at +-1, NaN for |x| > 1 */
CORVASA_API double CORVASA_CALL OptArcCotH(double x); /* r = 1/x: ln((1 + r) / (1 - r)) * 0.5; +0 at +-inf, NaN for |x| < 1 */
CORVASA_API double CORVASA_CALL OptArcCscH(double x); /* r = 1/x: ln(r + sqrt(r*r + 1)); +inf at +0, NaN at -0 */
CORVASA_API double CORVASA_CALL OptArcSecH(double x); /* r = 1/x: ln(r + sqrt(r*r - 1)); +0 at 1, +inf at +0, NaN for x > 1 */

/* Integer rounding: Int32 results; NaN, +-inf and out-of-range give INT32_MIN. */
CORVASA_API int32_t CORVASA_CALL OptFloor(double x);  /* floor x in any rounding direction; -2.5 gives -3 */
CORVASA_API int32_t CORVASA_CALL OptCeil(double x);   /* ceil x in any rounding direction; 2147483647.5 gives INT32_MIN */

/* Ordering: one comparison of the second argument against the first; the
 * second argument wins ties and unordered pairs. */
CORVASA_API double CORVASA_CALL OptMinD(double a, double b); /* b > a ? a : b; (NaN, 3) gives 3, (+0, -0) gives -0 */
CORVASA_API double CORVASA_CALL OptMaxD(double a, double b); /* b < a ? a : b; (3, NaN) gives NaN */
CORVASA_API int32_t CORVASA_CALL OptMinI(int32_t a, int32_t b); /* signed minimum */
CORVASA_API int32_t CORVASA_CALL OptMaxI(int32_t a, int32_t b); /* signed maximum */

/* Falling product x (x-1) (x-2) ... down to the last factor above 1; 1 for
 * x <= 1 and NaN; 2.5 gives 3.75; 170 gives 7.257415615308004e306, 171 +inf. */
CORVASA_API double CORVASA_CALL OptFact(double x);

#ifdef __cplusplus
}
#endif

#endif /* CORVASA_H */
