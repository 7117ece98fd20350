// SPDX-License-Identifier: MIT
// pow(x, y) on the FMA path (pow_fma.h).  The integer path takes what the
// path does not decide and, before any SSE operation, every pair it leaves:
// zero, subnormal, infinite and NaN arguments, |x| = 1, |y| below 2^-900
// or from 2^63 on (|log x| lies in [2^-53.1, 745.2] for a normal x != 1, so
// y log x is then below 2^-846, where its product's error could be
// subnormal, or above 708), a negative x with a y that is not an integer,
// and the pairs whose power may be exact; and after the logarithm, the
// powers that could be subnormal or overflow (|y log x| > 708) or lie
// within 2^-54 of 1.
#include "pow_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace fma_path {
namespace {

// |x|^y, the sign neg apart, for a positive normal |x| != 1 whose bits are
// ax and a y the screen passed; the integer path where undecided.
CORVASA_FMA_INLINE double power(double x, double y, uint64_t ax, bool neg) {
  const dd::pair z = pow_fma::y_log_x(ax, y);
  const uint64_t az = dd::bits_of(z.hi) & ~kSignBit;
  if (az - 0x3c90000000000000ull > 0x4086200000000000ull - 0x3c90000000000000ull)
    return dd::left_to<integer_path::pow>(x, y);
  double r;
  if (!dd::round(pow_fma::exp_of(z, az), exp_fma::kReadBinade, pow_fma::kPowTolerance, neg, rounding_control(), &r))
    return dd::left_to<integer_path::pow>(x, y);
  raise_inexact();
  return r;
}

// A negative x: an integer y (the screen has sent the others, invalid, to
// the integer path), odd or even.  Apart, so that the sign the positive
// arguments never have costs them nothing.
[[gnu::noinline]] CORVASA_FMA_CODE double negative_power(double x, double y, uint64_t ax, int p) {
  return power(x, y, ax, p == 0);
}

}  // namespace

CORVASA_FMA_CODE double pow(double x, double y) {
  constexpr uint64_t kMinNormal = 0x0010000000000000ull, kOne = 0x3ff0000000000000ull;
  constexpr uint64_t kLeastY = 0x07b0000000000000ull, kYEnd = 0x43e0000000000000ull;  // 2^-900, 2^63
  const uint64_t ux = dd::bits_of(x), uy = dd::bits_of(y), ax = ux & ~kSignBit, ay = uy & ~kSignBit;
  if (ax - kMinNormal >= kExponentMask - kMinNormal || ay - kLeastY >= kYEnd - kLeastY || ax == kOne)
    return dd::left_to<integer_path::pow>(x, y);
  const int p = pow_fma::odd_part_exponent(ay);
  // A negative x: an odd y gives the power its sign; a y that is not an
  // integer gives invalid.
  if (pow_fma::may_be_exact(ax, ay, p) || ((ux >> 63) && p < 0)) return dd::left_to<integer_path::pow>(x, y);
  if (ux >> 63) return negative_power(x, y, ax, p);
  return power(x, y, ax, false);
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
