// SPDX-License-Identifier: MIT
// log x in fixed point with an error bound, for log, log10 and pow, and the
// product that makes log10 of it.
//
// x = 2^e m with m in [0.6875, 1.375); two short reciprocals make
// m r1 r2 = 1 + t exactly in integers, |t| < 2^-15.7, so that
// log x = e ln2 - log r1 - log r2 + log1p(t), log1p(t) by its series.
// Within 2^-15 of 1 the tables add nothing and the sum would lose the
// relative accuracy: there log x = t q(t) with t = x - 1 exact.
#pragma once

#include "fixed_point.h"
#include "int128.h"

namespace corvasa {
namespace runtime {
namespace log_core {

#include "tables/log.inc"  // NOLINT: the tables belong to this namespace

// 1 - 2^-15 <= x < 1 + 2^-15, where the tables would lose relative accuracy.
constexpr uint64_t kNearOneLow = 0x3fefffc000000000ull;   // 1 - 2^-15
constexpr uint64_t kNearOneHigh = 0x3ff0002000000000ull;  // 1 + 2^-15

// x 2^-scale = 2^e m with m r1 r2 = 1 + t, for the bits u of a positive
// normal x scaled by 2^-scale: t 2^79 exactly (|t| < 2^-15.7), and base =
// (e ln2 - log r1 - log r2) 2^116 in two's complement, the tables off by
// half a unit each and e ln2 by |e| / 2 < 2^-106.9 (|e| <= 1138).
struct log_argument {
  u128 t;
  u128 base;
};

inline log_argument reduce(uint64_t u, int scale) {
  const uint64_t tmp = u - 0x3fe6000000000000ull;
  const int64_t e = (static_cast<int64_t>(tmp) >> 52) - scale;
  const LogLevel1 &c1 = kLogLevel1[(tmp >> 45) & 127];
  const uint64_t iz = u - (tmp & 0xfff0000000000000ull);  // m, exponent 0x3fe or 0x3ff
  const uint64_t m53 = ((iz & 0xfffffffffffffull) | (1ull << 52)) << ((iz >> 52) - 0x3fe);  // m 2^53 < 2^53.46
  const int64_t t1 = static_cast<int64_t>(m53 * c1.r - (1ull << 62));  // (m r1 - 1) 2^62, exact: < 2^62.96 before
  const LogLevel2 &c2 = kLogLevel2[(t1 >> 47) + 256];                 // |t1| < 2^-7.6
  const u128 t = mul64((1ull << 62) + static_cast<uint64_t>(t1), c2.r) - (u128(1) << 79);  // t 2^79, exact
  const u128 el2 = (from_signed(e * static_cast<int64_t>(hi(kLogLn2))) << 64) + mul_us(lo(kLogLn2), e);
  return {t, el2 + c1.minus_log_r + c2.minus_log_r};
}

// log x * 2^116, two's complement, for the bits u of a positive normal x
// scaled by 2^-scale (so log of x 2^-scale), x not within 2^-15 of 1.  t
// and t^2 are exact; its error in units of 2^-105:
constexpr double kLogFixedProven = 0.287     // the base, 2^-106.8
                                   + 0.005   // the series to t^6 leaves |t|^7/7 < 2^-112.7
                                   + 1;      // the higher terms, formed from t halved, and their truncations
// 2^-104.63, relative to |log x| >= 2^-15 below 2^-89.6: enough for pow,
// which multiplies it by up to 2^24.6.
inline u128 log_fixed(uint64_t u, int scale) {
  const log_argument r = reduce(u, scale);
  const u128 t = r.t;
  const int64_t t78 = static_cast<int64_t>(lo(sar(t, 1)));           // t 2^79 = 2 t78 + b
  const u128 sq78 = smul64(t78, t78);
  const uint64_t b = lo(t) & 1;
  const u128 tt = (sq78 << 2) + (from_signed(t78 & -static_cast<int64_t>(b)) << 2) + u128(b);  // t^2 2^158, exact
  const int64_t t2 = static_cast<int64_t>(hi(sq78));  // t^2 2^92
  const int64_t t3 = smulhi(t2, t78);                 // t^3 2^106
  // (1/3 - t/4 + t^2/5 - t^3/6) 2^64
  const int64_t w = kLogC3 - (t78 >> 16) + smulhi(t2 >> 28, kLogC5) - smulhi(t3 >> 42, kLogC6);
  return r.base + (t << 37) - (tt >> 43) + (from_signed(smulhi(t3, w)) << 10);
}

// log x * 2^116 as log_fixed, to the accuracy log and log10 need.
//   t 2^79 = 2 t78 + b, b = 0 or 1, so t^2 2^92 = (t78^2 + b t78 + b/4)
// 2^-64 and t2 = floor(t78^2 2^-64) is within 1 + 2^-1.7 units of it
// (|t78| < 2^62.3).  t3 is within 1.5 units of 2^-106 and w within 4 of
// 2^-64.  The error in units of 2^-93:
constexpr double kLogFixedShortProven = 1.32        // -t^2/2 from t2, 2^-92.6
                                        + 0.077     // the series stops at t^5: |t|^6/6 (1 + |t|) < 2^-96.7
                                        + 0.0003    // t^3 w, 2^-105
                                        + 0.0001;   // the base, 2^-106.8
// 2^-92.52, relative to |log x| >= 2^-15 below 2^-77.5.
inline u128 log_fixed_short(uint64_t u, int scale) {
  const log_argument r = reduce(u, scale);
  const int64_t t78 = static_cast<int64_t>(lo(sar(r.t, 1)));
  const int64_t t2 = smulhi(t78, t78);  // t^2 2^92
  const int64_t t3 = smulhi(t2, t78);   // t^3 2^106
  const int64_t w = kLogC3 - (t78 >> 16) + smulhi(t2 >> 28, kLogC5);  // (1/3 - t/4 + t^2/5) 2^64
  return r.base + (r.t << 37) - (from_signed(t2) << 23) + (from_signed(smulhi(t3, w)) << 10);
}
constexpr int kFixedScale = 116;

// log x near 1, for kNearOneLow <= u < kNearOneHigh, x != 1.  t = x - 1 is
// exact (t53 2^-53, |t53| <= 2^38); log x = t q, q = 1 - t/2 + t^2 (1/3 -
// t/4 + t^2/5 - t^3/6).  Relative error in units of 2^-93:
constexpr double kLogNearOneProven = 1.149   // the terms left out, |t|^6/7 < 2^-92.8
                                     + 1.32; // w within 2.5 units of 2^-64, times t^2: 2^-92.6
// 2^-91.7.  err_bits: the bound the caller's test takes.
inline fixed_value log_near_one(uint64_t u, int err_bits) {
  const int64_t d = static_cast<int64_t>(u - 0x3ff0000000000000ull);
  const int64_t t53 = d > 0 ? d * 2 : d;  // x = 1 + d 2^-53 below 1, 1 + d 2^-52 above
  const bool neg = t53 < 0;
  const uint64_t at = static_cast<uint64_t>(neg ? -t53 : t53);
  const u128 a = mul64(at, at);                                  // t^2 2^106
  const int64_t t3 = static_cast<int64_t>(lo(mul64(lo(a >> 44), at >> 6) >> 45));  // |t|^3 2^64, to 2^-32
  const int64_t w = kLogC3 - t53 * 512 + static_cast<int64_t>(mulhi(lo(a >> 12), static_cast<uint64_t>(kLogC5)) >> 30) -
                    (neg ? -smulhi(t3, kLogC6) : smulhi(t3, kLogC6));
  // t^2 w 2^126 = a w 2^-44, to a unit (w > 0, a < 2^76).
  const u128 t2w = (mul64(hi(a), static_cast<uint64_t>(w)) << 20) + (mul64(lo(a), static_cast<uint64_t>(w)) >> 44);
  const u128 q = (u128(1) << 126) - (from_signed(t53) << 72) + t2w;  // q 2^126
  const int n = clz64(at);
  const uint64_t tn = at << n;                                   // |t| = tn 2^(-53 - n)
  const u128 y = mul64(tn, hi(q)) + u128(mulhi(tn, lo(q)));      // |t| q 2^(-53 - n - 126 + 64)
  return normalized_any(y, 12 - n, err_bits, neg);
}

// log x for the bits u of a positive normal x 2^scale, x != 1.  A relative
// bound r is at most r 2^128 units of y (y >= 2^127 stands for less than
// 2^128 units), so 2^-93 relatively is 2^35 units, and an absolute 2^-105
// is 2^38 units relative to |log x| > 2^-15 (1 - 2^-16) (kAwayFromOne).
constexpr double kAwayFromOne = 1 + 0x1p-15;
constexpr double kLogProven = kLogFixedProven * kAwayFromOne * pow2(38) > kLogNearOneProven * pow2(35)
                                  ? kLogFixedProven * kAwayFromOne * pow2(38)
                                  : kLogNearOneProven * pow2(35);  // 2^38.37
// The test takes 2^41: pow, which multiplies log's error by up to 2^9.6
// more, counts it as 2^-87.5 relatively.
constexpr int kLogErrorBits = 41;
static_assert(within(kLogProven, kLogErrorBits), "log_positive's bound");

template <u128 (*Fixed)(uint64_t, int), int ErrBits>
inline fixed_value log_positive_by(uint64_t u, int scale) {
  if (scale == 0 && u - kNearOneLow < kNearOneHigh - kNearOneLow) return log_near_one(u, ErrBits);
  const u128 s = Fixed(u, scale);
  const bool neg = is_negative(s);
  return normalized(negate_if(s, neg), 127 - kFixedScale, ErrBits, neg);  // |log x| >= 2^-15: |s| >= 2^100
}

inline fixed_value log_positive(uint64_t u, int scale) { return log_positive_by<log_fixed, kLogErrorBits>(u, scale); }

// log_positive for log and log10: log_fixed_short's 2^-92.52 relative to
// 2^-15, 2^50.48 units, and log_near_one's; 2^51 is used.
constexpr double kLogShortProven = kLogFixedShortProven * kAwayFromOne * pow2(50);
constexpr int kLogShortErrorBits = 51;
static_assert(kLogShortProven >= kLogNearOneProven * pow2(35), "the short log's worst case is away from 1");
static_assert(within(kLogShortProven, kLogShortErrorBits), "log_positive_short's bound");

inline fixed_value log_positive_short(uint64_t u, int scale) {
  return log_positive_by<log_fixed_short, kLogShortErrorBits>(u, scale);
}

// v times 1/ln10 * 2^128, for v.y in [2^127, 2^128): the product's top 128
// bits, normalised, with log10's bound.
inline fixed_value times_inv_ln10(const fixed_value &v, int err_bits) {
  const u128 k = kLogInvLn10;
  const u128 p = mul64(hi(v.y), hi(k)) + u128(mulhi(hi(v.y), lo(k))) + u128(mulhi(lo(v.y), hi(k)));
  // y k / 2^128 lies in [2^125.7, 2^126.8): one or two bits to normalise.
  return normalized(p, v.e, err_bits, v.neg);
}

// log10's fast bound in units of the product's y: log's, which is relative
// and so the same number of units of any normalised y, and the product's,
// its low word and two floors dropped (below 3 units at 2^125.7, 2^-124
// relatively) and 1/ln10 to nearest (2^-127.8): 16.5 units.  The test takes
// a bit more than log's, a margin: 2^51 would hold.
constexpr double kLog10ShortProven = kLogShortProven + 16.5;
constexpr int kLog10ShortErrorBits = kLogShortErrorBits + 1;
static_assert(within(kLog10ShortProven, kLog10ShortErrorBits), "log10's fast bound");

}  // namespace log_core
}  // namespace runtime
}  // namespace corvasa
