// SPDX-License-Identifier: MIT
// asin, acos and atan on the FMA path (inverse_trig_fma.h).  What it does not
// decide takes the integer path, and so does every argument outside its
// ranges: below 2^-30 (where the result is within a unit of x or pi/2 and
// zero is exact), from 1 on for asin and acos (acos(1) = 0 is exact), from
// 2^64 on for atan, and NaN.
#include "inverse_trig_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace fma_path {
namespace {

namespace kernel = inverse_trig_fma;

// The ranges by the upper halves of the bits: their ends' lower halves are 0.
constexpr uint32_t kTiny = 0x3e100000u;  // 2^-30
constexpr uint32_t kHalf = 0x3fe00000u;
constexpr uint32_t kOne = 0x3ff00000u;
constexpr uint32_t kHuge = 0x43f00000u;  // 2^64

constexpr uint64_t kAsinInnerTolerance = dd::tolerance(kernel::kAsinInnerBound);
constexpr uint64_t kAsinOuterTolerance = dd::tolerance(kernel::kAsinOuterBound);
constexpr uint64_t kAcosInnerTolerance = dd::tolerance(kernel::kAcosInnerBound);
constexpr uint64_t kAcosOuterTolerance = dd::tolerance(kernel::kAcosOuterBound);

template <double (*Integer)(double)>
CORVASA_FMA_INLINE double rounded(double x, const dd::pair &v, uint64_t tol, bool neg) {
  double r;
  if (!dd::round(kernel::in_registers(v), 0, tol, neg, rounding_control(), &r)) return dd::left_to<Integer>(x);
  raise_inexact();
  return r;
}

}  // namespace

CORVASA_FMA_CODE double asin(double x) {
  const uint32_t u = kernel::high_bits(x), ax = u & 0x7fffffffu;
  if (ax - kTiny >= kOne - kTiny) return dd::left_to<integer_path::asin>(x);
  const double a = __builtin_fabs(x);
  if (ax < kHalf) return rounded<integer_path::asin>(x, kernel::arc_inner<false>(x, a), kAsinInnerTolerance, u >> 31);
  return rounded<integer_path::asin>(x, kernel::arc_outer<false>(a, false), kAsinOuterTolerance, u >> 31);
}

CORVASA_FMA_CODE double acos(double x) {
  const uint32_t u = kernel::high_bits(x), ax = u & 0x7fffffffu;
  if (ax - kTiny >= kOne - kTiny) return dd::left_to<integer_path::acos>(x);
  const double a = __builtin_fabs(x);
  if (ax < kHalf) return rounded<integer_path::acos>(x, kernel::arc_inner<true>(x, a), kAcosInnerTolerance, false);
  return rounded<integer_path::acos>(x, kernel::arc_outer<true>(a, u >> 31), kAcosOuterTolerance, false);
}

CORVASA_FMA_CODE double atan(double x) {
  const uint32_t u = kernel::high_bits(x), ax = u & 0x7fffffffu;
  if (ax - kTiny >= kHuge - kTiny) return dd::left_to<integer_path::atan>(x);
  return rounded<integer_path::atan>(x, kernel::atan_kernel(__builtin_fabs(x), ax), dd::tolerance(kernel::kAtanFmaBound), u >> 31);
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
