// SPDX-License-Identifier: MIT
// exp(x) on the FMA path (exp_fma.h); what it does not decide, and every
// argument outside [2^-54, 708], takes the integer path.
#include "exp_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace fma_path {

CORVASA_FMA_CODE double exp(double x) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  if (ax - 0x3c90000000000000ull > 0x4086200000000000ull - 0x3c90000000000000ull) return dd::left_to<integer_path::exp>(x);
  const exp_fma::value v = exp_fma::kernel(x);
  double r;
  if (!dd::round(v.v, v.e, dd::tolerance(exp_fma::kExpFmaBound), false, rounding_control(), &r))
    return dd::left_to<integer_path::exp>(x);
  raise_inexact();
  return r;
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
