// SPDX-License-Identifier: MIT
// The library's own math runtime: the thirteen functions the exports hand
// their values to.
//
// Each returns its exact result rounded once to double in the rounding
// direction of the caller's x87 control word, whatever the x87 precision
// setting and whatever MXCSR holds, with the special values of C's Annex F
// and exactly the status flags the result calls for: inexact when it is
// inexact, underflow when it is tiny and inexact, overflow, divide-by-zero
// at a pole, invalid outside the domain or for a signalling NaN.  errno is
// never touched; nothing is allocated, locked or kept.
//
// A fast path with a proven error bound decides almost every rounding; the
// rare arguments it cannot decide go to an accurate path in multi-limb
// arithmetic.  The fast path is the integer one (fixed point, which no
// floating-point setting affects) or, where the function has one and the
// CPU runs FMA, the FMA one (SSE2 double-double arithmetic proven under any
// MXCSR): fast_paths.h.  Either way the results are the same bits on every
// target.
#pragma once

#include "fast_paths.h"

namespace corvasa {
namespace runtime {

// The integer fast paths, on every CPU.
namespace integer_path {
double exp(double x);
double log(double x);
double log10(double x);
double sinh(double x);
double cosh(double x);
double tanh(double x);
double pow(double x, double y);
double asin(double x);
double acos(double x);
double atan(double x);
double sin(double x);
double cos(double x);
double tan(double x);
}  // namespace integer_path

// The FMA fast paths, to be called only where fma_fast_paths() holds.
namespace fma_path {
double exp(double x);
double asin(double x);
double acos(double x);
double atan(double x);
}  // namespace fma_path

inline double exp(double x) { return by_fast_path<fma_path::exp, integer_path::exp>(x); }
inline double log(double x) { return integer_path::log(x); }
inline double log10(double x) { return integer_path::log10(x); }
inline double sinh(double x) { return integer_path::sinh(x); }
inline double cosh(double x) { return integer_path::cosh(x); }
inline double tanh(double x) { return integer_path::tanh(x); }
inline double pow(double x, double y) { return integer_path::pow(x, y); }
inline double asin(double x) { return by_fast_path<fma_path::asin, integer_path::asin>(x); }
inline double acos(double x) { return by_fast_path<fma_path::acos, integer_path::acos>(x); }
inline double atan(double x) { return by_fast_path<fma_path::atan, integer_path::atan>(x); }
inline double sin(double x) { return integer_path::sin(x); }
inline double cos(double x) { return integer_path::cos(x); }
inline double tan(double x) { return integer_path::tan(x); }

}  // namespace runtime
}  // namespace corvasa
