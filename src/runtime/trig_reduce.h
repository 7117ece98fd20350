// SPDX-License-Identifier: MIT
// Argument reduction for sin, cos and tan: |x| = n pi/2048 + h, |h| <=
// pi/4096 (a little more, see below), in fixed point for the fast paths.
// Arguments below 2^10 subtract n pi/2048 directly; larger ones take the
// bits of 1/pi that matter at their exponent (Payne and Hanek's method),
// which the accurate path uses too, with a longer window.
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
// 128-bit value, |h| <= pi/4096 (1 + 2^-9.7) < 2^126.66 units.
struct trig_argument {
  u128 h;
  uint64_t n;
};

// The same with only h's high word (h at 2^-73), for the fast path of sin
// and cos, which takes nothing else of h.
struct trig_argument_high {
  int64_t h;
  uint64_t n;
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

// For 2^-11 <= |x| < 2^10 (e, the biased exponent, 1012 .. 1032), |x| = m
// 2^(e-1075).  n = round(|x| 2048/pi) from 33 bits of m and 29 of 2048/pi:
// |x| 2048/pi < 2^19.35 comes out within 2^-10.75, so |h| <= pi/4096 (1 +
// 2^-9.7).  h = |x| - n D with D = pi/2048 to nearest at 2^-137, which
// costs n 2^-138 < 2^-118.6; the subtraction is exact modulo 2^128, where
// |x| 2^137 is m << (e - 938), of which only the high word counts.
struct medium_parts {
  uint64_t n, g;  // g = (|x| - n D_hi 2^64) 2^-64, the high word before D's low word
};

inline medium_parts reduce_medium_start(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);
  const uint64_t m = (ax & kFraction) | kHidden;
  const uint64_t t = (m >> 20) * kTrigInvStep;  // |x| 2048/pi 2^(1075-e)
  const uint64_t n = (t + (1ull << (1074 - e))) >> (1075 - e);
  return {n, (m << (e - 1002)) - n * hi(kTrigStep)};
}

inline trig_argument reduce_medium(uint64_t ax) {
  const medium_parts p = reduce_medium_start(ax);
  const u128 nl = mul64(p.n, lo(kTrigStep));
  return {make_u128(p.g - hi(nl) - (lo(nl) != 0), 0 - lo(nl)), p.n};
}

// The high word of reduce_medium's h to within a unit (n D's low word from
// the top half of D's low word), so h to within 2^-72.
inline trig_argument_high reduce_medium_high(uint64_t ax) {
  const medium_parts p = reduce_medium_start(ax);
  return {static_cast<int64_t>(p.g - ((p.n * (lo(kTrigStep) >> 32)) >> 32) - 1), p.n};
}

// For 2^-32 <= |x| < 2^-11: n = 0, h = |x| exactly.
inline trig_argument reduce_small(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);  // 991 <= e < 1012
  return {u128((ax & kFraction) | kHidden) << (e - 938), 0};
}

// For 2^10 <= |x| < 2^1024.  |x| = m 2^E with E >= -42: |x| 2048/pi modulo
// 4096 is m W 2^-180, W the 192 bits of 1/pi from bit E on (the bits before
// make multiples of 4096, those after less than 2^-127).  Of m W, the bits
// 64..191 are q = T 2^116, T within 2^-115.9 below (the low product's
// dropped half): n = round(T) and the fraction f = T - n, |f| <= 1/2, is q
// shifted to the top.  h = f pi/2048 from the signed product of f (2^-128)
// and D, its cross terms to 32 bits each: within 2^-103.3 (with f's error,
// 2^-125.3 more).
inline trig_argument reduce_large(uint64_t ax) {
  const int e = static_cast<int>(ax >> 52);
  const uint64_t m = (ax & kFraction) | kHidden;
  const inv_pi_window w(e - 1075);
  const u128 q = (u128(m * w.word(0)) << 64) + mul64(m, w.word(1)) + mulhi(m, w.word(2));
  const uint64_t n = hi(q + (u128(1) << 115)) >> 52;
  const u128 f = q << 12;  // two's complement: the fraction from -1/2
  const int64_t fh = static_cast<int64_t>(hi(f));
  const uint64_t fl = lo(f), dh = hi(kTrigStep), dl = lo(kTrigStep);
  const u128 cross = from_signed((fh >> 32) * static_cast<int64_t>(dl >> 32)) + u128((fl >> 32) * (dh >> 32));
  return {mul_us(dh, fh) + cross, n};
}

}  // namespace trig
}  // namespace runtime
}  // namespace corvasa
