// SPDX-License-Identifier: MIT
// cosh and tanh on the FMA path (hyperbolic_fma.h); what it does not
// decide, and every argument outside its ranges, takes the integer path.
#include "hyperbolic_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace fma_path {
namespace {

namespace hyp = hyperbolic_fma;

// The value rounded, or the integer path's result when that is undecided.
template <double (*Integer)(double)>
CORVASA_FMA_INLINE double rounded(double x, const dd::pair &v, uint64_t tol, bool neg) {
  double y;
  if (!dd::round(v, 0, tol, neg, rounding_control(), &y)) return dd::left_to<Integer>(x);
  raise_inexact();
  return y;
}

// e^a/2 for 24 <= a <= 708, cosh a there; else the integer path.
[[gnu::noinline]] CORVASA_FMA_CODE double cosh_large(double x) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  if (ax - hyp::kLarge > hyp::kLargeEnd - hyp::kLarge) return dd::left_to<integer_path::cosh>(x);
  dd::read_value v = exp_fma::exp_reduced(exp_fma::reduce(__builtin_fabs(x)));
  v.scale -= dd::quads{1ull << 52, 0};
  double y;
  if (!dd::round(v, exp_fma::kReadBinade, dd::tolerance(hyp::kLargeBound, exp_fma::kExpReadings), false,
                 rounding_control(), &y))
    return dd::left_to<integer_path::cosh>(x);
  raise_inexact();
  return y;
}

}  // namespace

CORVASA_FMA_CODE double cosh(double x) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  if (ax - hyp::kCoshStart >= hyp::kLarge - hyp::kCoshStart) return cosh_large(x);
  return rounded<integer_path::cosh>(x, hyp::cosh_of(__builtin_fabs(x)), dd::tolerance(hyp::kCoshBound), false);
}

CORVASA_FMA_CODE double tanh(double x) {
  const uint64_t u = dd::bits_of(x), ax = u & ~kSignBit;
  if (ax - hyp::kHalf >= hyp::kTanhEnd - hyp::kHalf) return dd::left_to<integer_path::tanh>(x);
  return rounded<integer_path::tanh>(x, hyp::tanh_of(__builtin_fabs(x)), dd::tolerance(hyp::kTanhBound), u >> 63);
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
