// SPDX-License-Identifier: MIT
// Inverse hyperbolic functions by their logarithm: one straight-line formula
// each, evaluated in Extended, one log call, no series, no use of symmetry.
//
// Accuracy is lost where the formulas lose it, on purpose: for negative x the
// odd functions add a negative x to sqrt(x*x + 1), so the log argument
// cancels (to exactly +0, hence -inf, from |x| = 2^27 at 53-bit precision);
// near a zero of the function the log argument's rounding to double near 1
// leaves only absolute accuracy, about 1.1e-16.  x*x, 1/x and r*r never leave
// the Extended range for finite non-zero x, so the one overflow is the
// rounding of the log argument to double (ArcSinH from 2^1023).
#include "../boundary/frame.h"

using namespace corvasa;

CORVASA_EXPORT dresult OptArcSinH(double x) {
  const ext v = widen(x);
  return result_of<math::log>(v + fsqrt(v * v + 1));
}

CORVASA_EXPORT dresult OptArcCosH(double x) {
  const ext v = widen(x);
  return result_of<math::log>(v + fsqrt(v * v - 1));
}

CORVASA_EXPORT dresult OptArcTanH(double x) {
  const ext v = widen(x);
  return boundary(hand_over<math::log>((v + 1) / (1 - v)) * 0.5);
}

// r = 1/x is formed once; the square below is the square of the rounded r.
CORVASA_EXPORT dresult OptArcCotH(double x) {
  const ext r = 1 / widen(x);
  return boundary(hand_over<math::log>((1 + r) / (1 - r)) * 0.5);
}

CORVASA_EXPORT dresult OptArcCscH(double x) {
  const ext r = 1 / widen(x);
  return result_of<math::log>(r + fsqrt(r * r + 1));
}

CORVASA_EXPORT dresult OptArcSecH(double x) {
  const ext r = 1 / widen(x);
  return result_of<math::log>(r + fsqrt(r * r - 1));
}
