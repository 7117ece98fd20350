// SPDX-License-Identifier: MIT
// atan, asin and acos in N-limb arithmetic, for the accurate paths.
#pragma once

#include "inverse_trig_core.h"
#include "mp_constants.h"

namespace corvasa {
namespace runtime {

// The bound on what these lose, in bits of 64N (relatively); a count of the
// ulps below gives under 2^8, the margin is wide.
constexpr int kMpArcLostBits = 16;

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
