// SPDX-License-Identifier: MIT
// e^x in N-limb arithmetic, for the accurate paths of exp, pow and the
// hyperbolic functions.
#pragma once

#include "mp_constants.h"

namespace corvasa {
namespace runtime {

// e^x = 2^k (e^(r/2^10))^(2^10) with r = x - k ln2, |r| <= ln2/2, the middle
// part by its Taylor series to |r'|^n/n! < 2^-(64N + 8).  For |x| < 2^11,
// k ln2 is formed to within 2^12 ulps of r's scale; the series costs a few
// ulps and each squaring doubles the relative error: e^x comes out within
// 2^-(64N - kMpExpLostBits) relatively.
constexpr int kMpExpLostBits = 28;
constexpr int kMpExpSquarings = 10;

template <int N>
constexpr int mp_exp_terms() {
  int bits = 0, n = 0;
  while (bits < 64 * N + 8) {
    ++n;
    int log2n = 0;
    while ((2 << log2n) <= n) ++log2n;
    bits += kMpExpSquarings + 1 + log2n;  // |r'| < 2^-(squarings + 1)
  }
  return n;
}

template <int N>
mp<N> mp_exp(const mp<N> &x) {
  const int64_t k = nearest_integer(mul(x, mp_constant<N>(kMpInvLn2)));
  mp<N> kl = mul_u64(mp_constant<N>(kMpLn2), static_cast<uint64_t>(k < 0 ? -k : k));
  kl.neg = k < 0;
  const mp<N> r = ldexp(sub(x, kl), -kMpExpSquarings);
  constexpr int terms = mp_exp_terms<N>();
  static_assert(terms <= 40, "1/n! table too short");
  mp<N> s = mp_constant<N>(kMpInvFactorial[terms]);
  for (int n = terms - 1; n >= 0; --n) s = add(mul(s, r), mp_constant<N>(kMpInvFactorial[n]));
  for (int i = 0; i < kMpExpSquarings; ++i) s = sqr(s);
  return ldexp(s, static_cast<int>(k));
}

}  // namespace runtime
}  // namespace corvasa
