// SPDX-License-Identifier: MIT
// What the integer fast paths share: a fixed-point value with its error
// bound, its normalisers, the test that tells whether the bound decides the
// rounding, and a double's magnitude as a normalised significand (the one
// place subnormals are scaled).
#pragma once

#include <stdint.h>

#include "int128.h"
#include "rounding.h"

namespace corvasa {
namespace runtime {

// (-1)^neg y 2^(e - 127), y in [2^127, 2^128) once normalised, within
// 2^err_bits units of y's last place of the exact value: what a kernel of a
// fast or medium path returns, its own bound with it.
struct fixed_value {
  u128 y;
  int e;
  int err_bits;
  bool neg;
};

// A bound as a kernel proves it: a sum of named contributions, in units
// (of its normalised y's last place, or whatever the kernel says), beside
// the 2^bits its rounding test takes, checked by
//   static_assert(within(proven, bits), ...).
// The contributions are written as the derivations state them, 2^x for a
// real x: two_to(x), good to 2^-50 relatively, far inside every margin.
constexpr double pow2(int n) { return n < 0 ? 1 / pow2(-n) : n == 0 ? 1 : 2 * pow2(n - 1); }
constexpr double two_to(double x) {
  const int n = static_cast<int>(x) - (x < static_cast<int>(x));  // floor(x)
  const double t = (x - n) * 0.69314718055994531;                  // 2^(x - n) = e^t, 0 <= t < ln2
  double sum = 1, term = 1;
  for (int k = 1; k < 24; ++k) sum += term *= t / k;
  return sum * pow2(n);
}
constexpr bool within(double units, int bits) { return units <= pow2(bits); }

// The normalisers.  Each takes y 2^(e - 127) and the bound in units of the
// normalised y (the shift is part of the kernel's derivation).

// For y with its top bit in the high word.
inline fixed_value normalized(u128 y, int e, int err_bits, bool neg = false) {
  const int s = clz64(hi(y));
  return {shl128(y, s), e - s, err_bits, neg};
}

// The leading zeros of h >= 2^61, by compares: bsr takes four cycles on Zen 2.
inline int leading_zeros_near(uint64_t h) { return (h < (1ull << 63)) + (h < (1ull << 62)); }

// For y >= 2^125.
inline fixed_value normalized_near(u128 y, int e, int err_bits, bool neg = false) {
  const int s = leading_zeros_near(hi(y));
  return {shl128(y, s), e - s, err_bits, neg};
}

// For any y (y = 0 shifts by 127).
inline fixed_value normalized_any(u128 y, int e, int err_bits, bool neg = false) {
  const int s = clz128(y | 1);
  return {y << s, e - s, err_bits, neg};
}

// The rounding boundaries of every direction, the doubles and the
// midpoints between them, are the multiples of 2^74 units of a normalised
// y (and the binade's ends, 2^127 and 2^128).  A value within 2^err units
// clears them all when its bits err..73 are neither all zeros nor all
// ones: window holds those bits, mask = 2^(74 - err) - 1.
inline bool clear_of_boundaries(uint64_t window, uint64_t mask) { return window - 1 < mask - 1; }

// When no rounding boundary lies within v's bound, every value in reach
// rounds alike: *out gets v's round-to-odd image and the answer is true.
// Boundaries are counted as for normal doubles; a subnormal result has
// fewer of them, so the test only errs on the safe side.  err_bits < 74.
inline bool rounds_safely(const fixed_value &v, ext_image *out) {
  const uint64_t mask = (1ull << (74 - v.err_bits)) - 1;
  const uint64_t t = (v.err_bits < 64 ? lo(shr128(v.y, v.err_bits)) : hi(v.y) >> (v.err_bits - 64)) & mask;
  *out = {hi(v.y) | 1, v.e, v.neg};
  return clear_of_boundaries(t, mask);
}

// v rounded in the direction rc when its bound decides, else next(): the
// next tier's result.
template <class Next>
inline double rounded_or(const fixed_value &v, unsigned rc, Next next) {
  ext_image r;
  if (!rounds_safely(v, &r)) return next();
  return round_inexact(r, rc);
}

// The same for a value its function's range makes a normal double.
template <class Next>
inline double rounded_normal_or(const fixed_value &v, unsigned rc, Next next) {
  ext_image r;
  if (!rounds_safely(v, &r)) return next();
  return round_normal(r, rc);
}

// A finite nonzero double's magnitude from its bits u, subnormal or not:
// sig 2^(exp - 63) with sig's top bit set.
inline ext_image magnitude(uint64_t u) {
  const uint64_t ax = u & ~kSignBit;
  if (ax >= 0x0010000000000000ull) return {(ax << 11) | kSignBit, static_cast<int>(ax >> 52) - 1023, false};
  const int L = clz64(ax);
  return {ax << L, -1011 - L, false};  // ax 2^-1074 = (ax << L) 2^(-1074 - L)
}

// The bits of the normal double x 2^64 for a subnormal x with bits u.
inline uint64_t scaled_subnormal(uint64_t u) {
  const ext_image m = magnitude(u);
  return (static_cast<uint64_t>(m.exp + 64 + 1023) << 52) | ((m.sig >> 11) & 0xfffffffffffffull);
}

// The bits of a normal double x 2^scale for the bits u of a finite nonzero
// |x|: u itself with scale 0, or a subnormal scaled by 2^64.
inline uint64_t as_normal(uint64_t u, int *scale) {
  *scale = u >> 52 ? 0 : 64;
  return u >> 52 ? u : scaled_subnormal(u);
}

}  // namespace runtime
}  // namespace corvasa
