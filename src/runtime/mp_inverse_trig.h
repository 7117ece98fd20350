// SPDX-License-Identifier: MIT
// atan, asin and acos in N-limb arithmetic, for the accurate paths.
#pragma once

#include "inverse_trig_core.h"
#include "mp_constants.h"

namespace corvasa {
namespace runtime {

// The bound on what these lose, relative to 2^-64N, from a count of the ulps
// below (each at most 2 units): mp_atan_unit 18 (q's 9, the series and its
// product's 6, the sum with atan(c), which at most doubles atan(c)'s
// truncation, 3); mp_atan_ratio's quotient 6, which atan does not enlarge;
// the root of asin and acos 6 (the reciprocal root's few and a product);
// pi/2 - atan or pi - atan, their truncations and the difference, 2 each.
constexpr double kMpArcProven = 2 * (18 + 6 + 6 + 2 + 2);  // 68 units, 2^6.1
// The test takes 2^16, as it was: a wide margin for a count this rough.
constexpr int kMpArcLostBits = 16;
static_assert(within(kMpArcProven, kMpArcLostBits), "the inverse trigonometric accurate bound");

template <int N>
mp<N> mp_half_pi() { return ldexp(mp_constant<N>(kMpPi), -1); }

// atan(t) for 0 <= t <= 1: atan(c) + atan(q), c = k/16 nearest to t, q =
// (t - c)/(1 + tc) exact but for the division, |q| <= 1/32, atan(q) by its
// series in q^2 <= 2^-10 to 2^-(64N + 4).  t - c is exact; the quotient and
// the series cost a few ulps, the sum one more.
template <int N>
mp<N> mp_atan_unit(const mp<N> &t) {
  constexpr int terms = (64 * N + 13) / 10;
  static_assert(terms < 54, "1/(2n+1) table too short");
  const mp<N> one = mp_from_u64<N>(1);
  const int64_t k = nearest_integer(ldexp(t, 4));
  const mp<N> c = mp_from_u64<N>(static_cast<uint64_t>(k), -4);
  const mp<N> q = div(sub(t, c), add(one, mul(t, c)));
  const mp<N> q2 = sqr(q);
  mp<N> p = mp_constant<N>(inverse_trig::kMpInverseOdd[terms]);
  for (int n = terms - 1; n >= 0; --n) p = sub(mp_constant<N>(inverse_trig::kMpInverseOdd[n]), mul(q2, p));
  const mp<N> s = mul(q, p);
  return k ? add(mp_constant<N>(inverse_trig::kMpAtanSixteenths[k - 1]), s) : s;
}

// atan(n/d) for n, d > 0, through the smaller of the two quotients:
// pi/2 - atan(d/n) is at least pi/4, atan(d/n) at most pi/4.
template <int N>
mp<N> mp_atan_ratio(const mp<N> &n, const mp<N> &d) {
  if (cmp_abs(n, d) <= 0) return mp_atan_unit(div(n, d));
  return sub(mp_half_pi<N>(), mp_atan_unit(div(d, n)));
}

template <int N>
mp<N> mp_atan(mp<N> x) {
  const bool neg = x.neg;
  x.neg = false;
  mp<N> r = mp_atan_ratio(x, mp_from_u64<N>(1));
  r.neg = neg;
  return r;
}

// sqrt(1 - a^2) for |a| < 1 from (1 - a)(1 + a): both factors and their
// product are exact for a double a.
template <int N>
mp<N> mp_cosine_of(mp<N> a) {
  a.neg = false;
  const mp<N> one = mp_from_u64<N>(1);
  return sqrt(mul(sub(one, a), add(one, a)));
}

// asin(x) = atan(|x| / sqrt(1 - x^2)), with x's sign.
template <int N>
mp<N> mp_asin(const mp<N> &x) {
  mp<N> a = x;
  a.neg = false;
  mp<N> r = mp_atan_ratio(a, mp_cosine_of(x));
  r.neg = x.neg;
  return r;
}

// acos(x) = atan(sqrt(1 - x^2) / |x|), or pi minus it for x < 0.
template <int N>
mp<N> mp_acos(const mp<N> &x) {
  mp<N> a = x;
  a.neg = false;
  const mp<N> r = mp_atan_ratio(mp_cosine_of(x), a);
  return x.neg ? sub(mp_constant<N>(kMpPi), r) : r;
}

}  // namespace runtime
}  // namespace corvasa
