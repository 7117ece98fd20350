// Argument reduction for sin, cos and tan: |x| = n pi/2048 + h, |h| <=
// pi/4096 (a little more, see below), in fixed point for the fast path.
// Small and medium arguments subtract n pi/2048 directly; large ones take
// the bits of 1/pi that matter at their exponent (Payne and Hanek's
// method), which the accurate path uses too, with a longer window.
#pragma once

#include <stdint.h>

#include "int128.h"

namespace corvasa {
namespace runtime {
namespace trig {

#include "tables/trig.inc"  // NOLINT: the tables belong to this namespace

constexpr uint64_t kFraction = 0xfffffffffffffull;
constexpr uint64_t kHidden = 1ull << 52;

// |x| = n pi/2048 + h 2^-137: only n mod 4096 matters.  h is a signed
// 128-bit value, |h| < 2^126.65 (|h| <= pi/4096 (1 + 2^-9.9)).
struct reduced {
  u128 h;
  uint64_t n;
  int64_t g;  // h's high word to within 2^19.4, known earlier
};

// The bits of 1/pi from bit i on (bit i the top one), i >= -63.  Word k of
// the table holds bits 64k-63 .. 64k.
class inv_pi_window {
 public:
  explicit inv_pi_window(int i) : w_(kTrigInvPi + ((i + 63) >> 6)), b_((i + 63) & 63) {}
  // Bits i + 64k .. i + 64k + 63.
  uint64_t word(int k) const { return (w_[k] << b_) | (w_[k + 1] >> 1 >> (63 - b_)); }

 private:
  const uint64_t *w_;
  int b_;
};

// For 2^-11 <= |x| < 2^10, ax the bits of |x|.  n = round(|x| 2048/pi)
// from |x| 2^(1075-e) 2048/pi (e the biased exponent) out of 33 bits of m
// and 29 of 2048/pi, to within 2^-10.9, so |h| <= pi/4096 (1 + 2^-9.9).
// h = |x| - n D with D = pi/2048 to nearest at 2^-137: n < 2^19.4 costs
// n 2^-138 < 2^-118.6; the subtraction is exact modulo 2^128, where |x|
// 2^137 is m << (e - 938), of which only the high word counts.
inline reduced reduce_medium(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);  // 1012 <= e <= 1032
  const uint64_t m = (ax & kFraction) | kHidden;
  const uint64_t t = (m >> 20) * kTrigInvStep;  // |x| 2048/pi 2^(1075-e)
  const uint64_t n = (t + (1ull << (1074 - e))) >> (1075 - e);
  const uint64_t g = (m << (e - 1002)) - n * hi(kTrigStep);
  const u128 nl = mul64(n, lo(kTrigStep));
  return {make_u128(g - hi(nl) - (lo(nl) != 0), 0 - lo(nl)), n, static_cast<int64_t>(g)};
}

// reduce_medium's n, and the high word of its h to within a unit (the
// product n D's low word from the top half of D's: 2^-73 in h), for the
// fast path of sin and cos, which takes nothing else of h.
struct reduced_high {
  int64_t h;
  uint64_t n;
};

inline reduced_high reduce_medium_high(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);
  const uint64_t m = (ax & kFraction) | kHidden;
  const uint64_t t = (m >> 20) * kTrigInvStep;
  const uint64_t n = (t + (1ull << (1074 - e))) >> (1075 - e);
  const uint64_t h = (m << (e - 1002)) - n * hi(kTrigStep) - ((n * (lo(kTrigStep) >> 32)) >> 32) - 1;
  return {static_cast<int64_t>(h), n};
}

// For 2^-32 <= |x| < 2^-11: n = 0, h = |x| exactly.
inline reduced reduce_small(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);  // 991 <= e < 1012
  const u128 h = u128((ax & kFraction) | kHidden) << (e - 938);
  return {h, 0, static_cast<int64_t>(hi(h))};
}

// For 2^10 <= |x| < 2^1024.  |x| = m 2^E with E >= -42: |x| 2048/pi modulo
// 4096 is m W 2^-180, W the 192 bits of 1/pi from bit E on (the bits before
// make multiples of 4096, those after less than 2^-127).  Of m W, the bits
// 64..191 are q = T 2^116, T within 2^-115.9 below (the low product's
// dropped half): n = round(T) and the fraction f = T - n, |f| <= 1/2, is q
// shifted to the top.  h = f pi/2048 from the signed product of f (2^-128)
// and D, its cross terms to 32 bits each: within 2^-103.4 (with f's error,
// 2^-125.3 more).
inline reduced reduce_large(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);
  const uint64_t m = (ax & kFraction) | kHidden;
  const inv_pi_window w(e - 1075);
  const u128 q = (u128(m * w.word(0)) << 64) + mul64(m, w.word(1)) + mulhi(m, w.word(2));
  const uint64_t n = hi(q + (u128(1) << 115)) >> 52;
  const u128 f = q << 12;  // two's complement: the fraction from -1/2
  const int64_t fh = static_cast<int64_t>(hi(f));
  const uint64_t fl = lo(f), dh = hi(kTrigStep), dl = lo(kTrigStep);
  const u128 cross = from_signed((fh >> 32) * static_cast<int64_t>(dl >> 32)) + u128((fl >> 32) * (dh >> 32));
  const u128 h = mul_us(dh, fh) + cross;
  return {h, n, static_cast<int64_t>(hi(h))};
}

}  // namespace trig
}  // namespace runtime
}  // namespace corvasa
