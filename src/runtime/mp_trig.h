// SPDX-License-Identifier: MIT
// sin and cos in N-limb arithmetic, for the accurate paths of sin, cos and
// tan: |x| = (4k + q) pi/2 + theta, |theta| <= pi/4, then sin and 1 - cos
// of theta/2^10 by their Taylor series and ten doublings.
#pragma once

#include "mp_constants.h"
#include "trig_reduce.h"

namespace corvasa {
namespace runtime {

template <int N>
struct mp_quadrant {
  mp<N> theta;
  unsigned q;  // modulo 4
};

namespace detail {

// The value of f[0..K) (f[K-1] most significant) times 2^e, truncated to N
// limbs: within one ulp.
template <int N, int K>
mp<N> mp_from_limbs(const uint64_t (&f)[K], int e) {
  static_assert(K > N, "one limb more than the result");
  int top = K - 1;
  while (top >= 0 && f[top] == 0) --top;
  if (top < N) return mp_zero<N>();  // never: the fraction has at least N + 1 nonzero-led limbs
  const int s = clz64(f[top]);
  mp<N> r;
  for (int i = 0; i < N; ++i) {
    const int k = top - N + 1 + i;
    r.m[i] = s ? (f[k] << s) | (f[k - 1] >> (64 - s)) : f[k];
  }
  r.e = 64 * (top + 1) - s + e;
  r.neg = false;
  return r;
}

}  // namespace detail

// Reduction by pi/2 with K = N + 3 limbs of 1/pi from bit E on (|x| = m
// 2^E): x 2/pi modulo 4 is m W 2^(2 - 64K) plus less than 2^(54 - 64K).
// The two bits above the fraction are the quadrant; a fraction of 1/2 or
// more counts from the next quadrant down.  Doubles come no closer than
// 2^-61 to a multiple of pi/2, so the fraction keeps more than 64N + 64
// significant bits (it would up to 2^-126) and the truncations cost less
// than 2^-(64N + 12) relatively.  theta is within 6 ulps (the fraction's
// truncation, pi/2's and the product's), 12 units of 2^-64N relatively.
constexpr double kMpReduceProven = 2 * 6;

template <int N>
mp_quadrant<N> mp_reduce(uint64_t ax) {
  if (ax <= 0x3fe921fb54442d18ull) return {mp_from_double<N>(from_bits(ax)), 0};  // below pi/4
  constexpr int K = N + 3;
  const int e = static_cast<int>(ax >> 52);
  const uint64_t m = (ax & trig::kFraction) | trig::kHidden;
  const trig::inv_pi_window w(e - 1075);
  uint64_t p[K];
  uint64_t carry = 0;  // the last carry makes multiples of 4
  for (int i = 0; i < K; ++i) {
    const u128 t = mul64(m, w.word(K - 1 - i)) + carry;
    p[i] = lo(t);
    carry = hi(t);
  }
  unsigned q = static_cast<unsigned>(p[K - 1] >> 62);
  p[K - 1] &= ~0ull >> 2;
  const bool upper = p[K - 1] >> 61;
  if (upper) {  // 1 - fraction, the two's complement of its 64K - 2 bits
    unsigned borrow = 0;
    for (int i = 0; i < K; ++i) {
      const uint64_t v = 0 - p[i] - borrow;
      borrow = borrow | (p[i] != 0);
      p[i] = v;
    }
    p[K - 1] &= ~0ull >> 2;
    q = (q + 1) & 3;
  }
  mp<N> theta = mul(detail::mp_from_limbs<N>(p, 2 - 64 * K), mp_constant<N>(kMpHalfPi));
  theta.neg = upper;
  return {theta, q};
}

// Terms of the series for |t| <= 2^-10.3 to 2^-(64N + 8) relatively.
constexpr int kMpTrigHalvings = 10;

template <int N>
constexpr int mp_trig_terms() {
  int bits = 0, n = 0;
  while (bits < 64 * N + 8) {
    ++n;
    int log2k = 0;  // floor(log2((2n) (2n + 1)))
    while ((2 << log2k) <= 2 * n * (2 * n + 1)) ++log2k;
    bits += 2 * kMpTrigHalvings + log2k;  // w < 2^-20.6
  }
  return n;
}

template <int N>
struct mp_sin_cos {
  mp<N> s, c;
};

// sin and cos of |theta| <= pi/4 (1 + 2^-60).  With t = theta/2^10 and
// w = t^2: sin t = t sum (-w)^i/(2i+1)!, 1 - cos t = w sum (-w)^i/(2i+2)!,
// then sin 2a = 2 (s - s v) and 1 - cos 2a = 2 s^2 with v = 1 - cos a,
// which lose nothing to cancellation (v <= 0.3).  Each doubling adds
// about 6 ulps to s and doubles s's error in v: sin comes out within
// 2^8 ulps, cos within 2^8 too (v's error weighs v/(1 - v) <= 0.42): 2^9
// units of 2^-64N relatively.
constexpr double kMpSinCosProven = 2 * pow2(8);

template <int N>
mp_sin_cos<N> mp_sincos(const mp<N> &theta) {
  mp<N> t = ldexp(theta, -kMpTrigHalvings);
  t.neg = false;
  const mp<N> w = sqr(t);
  constexpr int terms = mp_trig_terms<N>();
  static_assert(2 * terms + 2 <= 40, "1/n! table too short");
  mp<N> s = mp_constant<N>(kMpInvFactorial[2 * terms + 1]), v = mp_constant<N>(kMpInvFactorial[2 * terms + 2]);
  for (int i = terms - 1; i >= 0; --i) {
    s = sub(mp_constant<N>(kMpInvFactorial[2 * i + 1]), mul(w, s));
    v = sub(mp_constant<N>(kMpInvFactorial[2 * i + 2]), mul(w, v));
  }
  s = mul(t, s);
  v = mul(w, v);
  for (int i = 0; i < kMpTrigHalvings; ++i) {
    const mp<N> s2 = sqr(s);
    s = ldexp(sub(s, mul(s, v)), 1);
    v = ldexp(s2, 1);
  }
  s.neg = theta.neg;
  return {s, sub(mp_from_u64<N>(1), v)};
}

}  // namespace runtime
}  // namespace corvasa
