// SPDX-License-Identifier: MIT
// tan(x) on the FMA path (trig_fma.h); what it does not decide, every
// argument outside [2^-30, 2^20) and those within 2^-30 of a multiple of
// pi/512 (near a multiple of pi/2 the remainder would need more) take the
// integer path.
#include "trig_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace fma_path {

static_assert(static_cast<uint64_t>(kTanFmaBeyond) << 32 == __builtin_bit_cast(uint64_t, trig_fma::kMaxArgument) &&
                  static_cast<uint64_t>(kTanFmaLowest) << 32 == __builtin_bit_cast(uint64_t, trig_fma::kMinRemainder),
              "the range the dispatcher sends here");

CORVASA_FMA_CODE double tan(double x) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  constexpr uint64_t kLowest = static_cast<uint64_t>(kTanFmaLowest) << 32, kBeyond = static_cast<uint64_t>(kTanFmaBeyond) << 32;
  if (ax - kLowest >= kBeyond - kLowest) return dd::left_to<integer_path::tan>(x);
  const trig_fma::reduced r = trig_fma::reduce(x);
  if (__builtin_fabs(r.h.hi) < trig_fma::kMinRemainder) return dd::left_to<integer_path::tan>(x);
  const dd::pair v = trig_fma::tan_kernel(r);
  double result;
  if (!dd::round_signed(v, 0, dd::tolerance(trig_fma::kTanFmaBound), rounding_control(), &result))
    return dd::left_to<integer_path::tan>(x);
  raise_inexact();
  return result;
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
