// SPDX-License-Identifier: MIT
// e^x and e^x - 1 in N-limb arithmetic, for the accurate paths of exp, pow
// and the hyperbolic functions.
#pragma once

#include "mp_constants.h"

namespace corvasa {
namespace runtime {

// e^x = 2^k (e^(r/2^10))^(2^10) with r = x - k ln2, |r| <= ln2/2, the middle
// part by its Taylor series to |r'|^n/n! < 2^-(64N + 8).  For |x| < 2^11,
// in units of 2^-64N relatively (an ulp, of a 0.m >= 1/2, is at most two):
// r's absolute error, which becomes e^x's relative one, and the series' and
// squarings' roundings, each squaring doubling what came before.
constexpr int kMpExpSquarings = 10;
constexpr double kMpExpProven = 2955                                 // ln2 truncated, times |k| < 2^11/ln2
                                + 2048                               // k ln2's product, an ulp of it (< 2^11)
                                + 2048                               // the subtraction's shifted bits, an ulp of |x| < 2^11
                                + 4 * pow2(kMpExpSquarings)          // the series, two ulps, doubled by each squaring
                                + 4 * (pow2(kMpExpSquarings) - 1);   // each squaring's product, two ulps
// 2^13.9.  The test takes 2^28, kept as it was: fourteen bits of margin cost
// nothing at 192 bits.
constexpr int kMpExpLostBits = 28;
static_assert(within(kMpExpProven, kMpExpLostBits), "mp_exp's bound");

// The terms a Taylor series of e^t takes to 2^-(64N + 8): the least n for
// which the terms from the first, t^first/first!, to t^n/n! shrink by that
// much, each factor t/k by at least 2^-shrink k (log2 k rounded down).
constexpr int series_terms(int n_limbs, int shrink, int first) {
  int bits = 0, n = first - 1;
  while (bits < 64 * n_limbs + 8) {
    ++n;
    int log2n = 0;
    while ((2 << log2n) <= n) ++log2n;
    bits += shrink + log2n;
  }
  return n;
}

template <int N>
mp<N> mp_exp(const mp<N> &x) {
  const int64_t k = nearest_integer(mul(x, mp_constant<N>(kMpInvLn2)));
  mp<N> kl = mul_u64(mp_constant<N>(kMpLn2), static_cast<uint64_t>(k < 0 ? -k : k));
  kl.neg = k < 0;
  const mp<N> r = ldexp(sub(x, kl), -kMpExpSquarings);
  constexpr int terms = series_terms(N, kMpExpSquarings + 1, 1);  // |r'| < 2^-(squarings + 1)
  static_assert(terms <= 40, "1/n! table too short");
  mp<N> s = mp_constant<N>(kMpInvFactorial[terms]);
  for (int n = terms - 1; n >= 0; --n) s = add(mul(s, r), mp_constant<N>(kMpInvFactorial[n]));
  for (int i = 0; i < kMpExpSquarings; ++i) s = sqr(s);
  return ldexp(s, static_cast<int>(k));
}

// e^x - 1 for 0 < x < 746 within 2^-(64N - kMpExpm1LostBits) relatively.
// Below 1/2: halved to y < 2^-10, the series y + y^2/2 + ... to a term
// below 2^-(64N + 8) y, then doubled back by e^2y - 1 = (e^y - 1)(e^y + 1):
// each doubling multiplies the relative error by 1 + (e^y - 1)/(e^y + 1)
// (in all at most 1.3) and adds 3 ulps, so 5 + 30 ulps become 46 (6 bits).
// From 1/2 up: mp_exp less 1, which at most multiplies its error by 2.55
// (e^x/(e^x - 1) at 1/2), and the subtraction's ulp.
constexpr double kMpExpm1Proven = 2.55 * pow2(kMpExpLostBits) + 2 > 2 * 46 ? 2.55 * pow2(kMpExpLostBits) + 2 : 2 * 46;
constexpr int kMpExpm1LostBits = kMpExpLostBits + 2;
static_assert(within(kMpExpm1Proven, kMpExpm1LostBits), "mp_expm1's bound");

template <int N>
mp<N> mp_expm1(const mp<N> &x) {
  const mp<N> one = mp_from_u64<N>(1), two = mp_from_u64<N>(2);
  if (x.e >= 0) return sub(mp_exp(x), one);
  const int halvings = x.e + 10 > 0 ? x.e + 10 : 0;
  const mp<N> y = ldexp(x, -halvings);
  constexpr int terms = series_terms(N, 10, 2);  // y < 2^-10, y^n/n! from y^2/2
  static_assert(terms <= 40, "1/n! table too short");
  mp<N> s = mp_constant<N>(kMpInvFactorial[terms]);
  for (int n = terms - 1; n >= 1; --n) s = add(mul(s, y), mp_constant<N>(kMpInvFactorial[n]));
  mp<N> em = mul(s, y);
  for (int i = 0; i < halvings; ++i) em = mul(em, add(em, two));
  return em;
}

}  // namespace runtime
}  // namespace corvasa
