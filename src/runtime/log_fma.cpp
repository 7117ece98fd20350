// SPDX-License-Identifier: MIT
// log(x) and log10(x) on the FMA path (log_fma.h).  The integer path takes
// what the path does not decide and every argument it leaves before any
// SSE operation: zero, negative, subnormal, infinite and NaN arguments, x =
// 1, and for log10 the exact powers 10^k (k = 1..22), whose results are
// exact and must raise nothing.
#include "log_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

// 10^k for the biased exponent of its binade (k = 1..22: exponents 1026 to
// 1096, each binade holding at most one), indexed by the exponent's low 7
// bits; 0 elsewhere, which no argument's bits equal once the sign, zero
// and subnormal arguments have gone.
constexpr struct PowersOfTenByBinade {
  uint64_t bits[128] = {};
  constexpr PowersOfTenByBinade() {
    double p = 1;
    for (int k = 1; k <= 22; ++k) {
      p *= 10;  // exact: 10^k = 5^k 2^k, 5^22 < 2^53
      const uint64_t u = __builtin_bit_cast(uint64_t, p);
      bits[(u >> 52) & 127] = u;
    }
  }
} kPowersOfTen;

inline bool exact_power_of_ten(uint64_t u) { return u == kPowersOfTen.bits[(u >> 52) & 127]; }

// Positive normal x, x != 1: log x or log10 x, or the integer path's answer.
template <bool Base10>
CORVASA_FMA_INLINE double log_of(double x) {
  const uint64_t u = dd::bits_of(x);
  if (u - 0x0010000000000000ull >= kExponentMask - 0x0010000000000000ull || u == 0x3ff0000000000000ull ||
      (Base10 && exact_power_of_ten(u)))
    return Base10 ? dd::left_to<integer_path::log10>(x) : dd::left_to<integer_path::log>(x);
  dd::pair v = log_fma::log_short(log_fma::reduce(u, 0));
  if (Base10) v = log_fma::times_inv_ln10(v);
  constexpr uint64_t kTolerance = dd::tolerance(Base10 ? log_fma::kLog10FmaBound : log_fma::kLogFmaBound);
  double r;
  // |log x| lies in [2^-54, 745]: the result is a normal double.
  if (!dd::round_signed(v, 0, kTolerance, rounding_control(), &r))
    return Base10 ? dd::left_to<integer_path::log10>(x) : dd::left_to<integer_path::log>(x);
  raise_inexact();
  return r;
}

}  // namespace

namespace fma_path {

CORVASA_FMA_CODE double log(double x) { return log_of<false>(x); }
CORVASA_FMA_CODE double log10(double x) { return log_of<true>(x); }

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
