// SPDX-License-Identifier: MIT
// exp(x) on the FMA path (exp_fma.h); what it does not decide, and every
// argument outside [2^-54, 708], takes the integer path.
#include "exp_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace fma_path {
namespace {

CORVASA_FMA_INLINE double rounded(double x, const exp_fma::reduced &r) {
  double y;
  if (!dd::round(exp_fma::exp_reduced(r), exp_fma::kReadBinade, exp_fma::kExpTolerance, false, rounding_control(), &y))
    return dd::left_to<integer_path::exp>(x);
  raise_inexact();
  return y;
}

// 2^-54 <= |x| < 2^-10 on the FMA path; the rest on the integer path.
[[gnu::noinline]] CORVASA_FMA_CODE double exp_outside(double x) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  if (ax - 0x3c90000000000000ull >= 0x3f50000000000000ull - 0x3c90000000000000ull) return dd::left_to<integer_path::exp>(x);
  return rounded(x, exp_fma::reduce_small(x));
}

}  // namespace

// 2^-10 <= |x| <= 708 here, one compare.
CORVASA_FMA_CODE double exp(double x) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  if (ax - 0x3f50000000000000ull > 0x4086200000000000ull - 0x3f50000000000000ull) return exp_outside(x);
  return rounded(x, exp_fma::reduce(x));
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
