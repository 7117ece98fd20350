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
// The work is done in integer arithmetic, which no floating-point setting
// affects, so the results are the same bits on every target.  A fast path
// with a proven error bound decides almost every rounding; the rare
// arguments it cannot decide go to an accurate path in multi-limb
// arithmetic.
#pragma once

namespace corvasa {
namespace runtime {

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

}  // namespace runtime
}  // namespace corvasa
