// SPDX-License-Identifier: MIT
// log(x) and log10(x), correctly rounded: log_core's fixed-point log x
// decides almost every rounding; the rest go to mp_log.
#include "fixed_point.h"
#include "log_core.h"
#include "mp_ladder.h"
#include "mp_log.h"
#include "rounding.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

// log x or log10 x, x with bits u positive (normal, or subnormal scaled by
// 2^64) and not 1: mp_log's 2^-(64N - 16) relatively, and for log10 the
// product's two ulps and 1/ln10 truncated by one, 6 units of 2^-64N.  The
// test takes 2 bits more for both, a margin: 17 would hold.
constexpr double kMpLog10Proven = pow2(kMpLogLostBits) + 6;
constexpr int kMpLogOrLog10LostBits = kMpLogLostBits + 2;
static_assert(within(kMpLog10Proven, kMpLogOrLog10LostBits), "log10's accurate bound");

template <int N>
mp<N> log_mp(uint64_t u, int scale, bool base10) {
  const mp<N> r = mp_log<N>(u, scale);
  return base10 ? mul(r, mp_constant<N>(kMpInvLn10)) : r;
}

// 10^k for k = 1..22, the exact powers: log10 is k there.
constexpr uint64_t kPowersOfTen[22] = {
    0x4024000000000000, 0x4059000000000000, 0x408f400000000000, 0x40c3880000000000, 0x40f86a0000000000,
    0x412e848000000000, 0x416312d000000000, 0x4197d78400000000, 0x41cdcd6500000000, 0x4202a05f20000000,
    0x42374876e8000000, 0x426d1a94a2000000, 0x42a2309ce5400000, 0x42d6bcc41e900000, 0x430c6bf526340000,
    0x4341c37937e08000, 0x4376345785d8a000, 0x43abc16d674ec800, 0x43e158e460913d00, 0x4415af1d78b58c40,
    0x444b1ae4d6e2ef50, 0x4480f0cf064dd592};

// The arguments the fast paths leave: exact results, and roundings that
// need more than their bound.  No log of a double other than 1 is exact,
// and the worst cases known need some 2^-120; log10 is exact at 10^k.
[[gnu::noinline, gnu::cold]] double log_accurate(double x, bool base10) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  int scale;
  const uint64_t u = as_normal(to_bits(x), &scale);
  if (base10)
    for (int k = 0; k < 22; ++k)
      if (u == kPowersOfTen[k]) return k + 1;
  return round_inexact(accurate_image<kMpLogOrLog10LostBits>([=]<int N>(limbs<N>) { return log_mp<N>(u, scale, base10); }), rc);
}

// +-0, negative, subnormal, infinite and NaN arguments.
[[gnu::noinline]] double log_special(double x, bool base10) {
  const uint64_t u = to_bits(x);
  if ((u & ~kSignBit) == 0) return pole(true);
  if ((u & ~kSignBit) > kExponentMask) return quiet(x);
  if (u >> 63) return invalid();
  if (u == kExponentMask) return x;
  // Subnormal: scaled by 2^64.
  const unsigned rc = rounding_control();
  fixed_value v = log_core::log_positive_short(scaled_subnormal(u), 64);
  if (base10) v = log_core::times_inv_ln10(v, log_core::kLog10ShortErrorBits);
  return rounded_normal_or(v, rc, [=] { return log_accurate(x, base10); });
}

template <bool Base10>
inline double log_of(double x) {
  const uint64_t u = to_bits(x);
  if (u - 0x0010000000000000ull >= kExponentMask - 0x0010000000000000ull) return log_special(x, Base10);
  if (u == 0x3ff0000000000000ull) return 0;
  const unsigned rc = rounding_control();
  fixed_value v = log_core::log_positive_short(u, 0);
  if (Base10) v = log_core::times_inv_ln10(v, log_core::kLog10ShortErrorBits);
  // |log x| and |log10 x| lie in [2^-54, 745] for a double x != 1:
  // the result is a normal double.
  return rounded_normal_or(v, rc, [x] { return log_accurate(x, Base10); });
}

}  // namespace

namespace integer_path {

double log(double x) { return log_of<false>(x); }
double log10(double x) { return log_of<true>(x); }

}  // namespace integer_path
}  // namespace runtime
}  // namespace corvasa
