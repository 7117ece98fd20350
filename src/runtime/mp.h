// SPDX-License-Identifier: MIT
// Floating-point numbers of N 64-bit limbs, for the runtime's accurate paths.
//
// A value is (-1)^neg * 0.m * 2^e with m normalised (top bit set) unless it
// is zero.  Every operation truncates: it returns a value within one unit of
// its last place (ulp, 2^-64N relative to 0.m) below the exact result, two
// for a product.  Each function built on these states how many bits it can
// lose in all, and the rounding test takes that as its error bound
// (mp_ladder.h).
#pragma once

#include <stdint.h>

#include "int128.h"
#include "fixed_point.h"

namespace corvasa {
namespace runtime {

template <int N>
struct mp {
  uint64_t m[N];  // m[N-1] is the most significant limb
  int e;
  bool neg;
};

template <int N>
inline bool is_zero(const mp<N> &a) { return a.m[N - 1] == 0; }

template <int N>
inline mp<N> mp_zero() {
  mp<N> r{};
  return r;
}

// Shifts m left until its top bit is set; m must not be zero.
template <int N>
inline void normalize(mp<N> &a) {
  int limbs = 0;
  while (a.m[N - 1] == 0 && limbs < N) {
    for (int i = N - 1; i > 0; --i) a.m[i] = a.m[i - 1];
    a.m[0] = 0;
    ++limbs;
  }
  if (limbs == N) return;
  a.e -= 64 * limbs;
  const int s = clz64(a.m[N - 1]);
  if (s == 0) return;
  for (int i = N - 1; i > 0; --i) a.m[i] = (a.m[i] << s) | (a.m[i - 1] >> (64 - s));
  a.m[0] <<= s;
  a.e -= s;
}

// v * 2^k, exactly.
template <int N>
inline mp<N> mp_from_u64(uint64_t v, int k = 0) {
  mp<N> r = mp_zero<N>();
  if (v == 0) return r;
  r.m[N - 1] = v;
  r.e = 64 + k;
  normalize(r);
  return r;
}

template <int N>
inline mp<N> mp_from_u128(u128 v, int k = 0) {
  static_assert(N >= 2, "a u128 needs two limbs");
  mp<N> r = mp_zero<N>();
  if (!v) return r;
  r.m[N - 1] = hi(v);
  r.m[N - 2] = lo(v);
  r.e = 128 + k;
  normalize(r);
  return r;
}

// A finite double, exactly.
template <int N>
inline mp<N> mp_from_double(double x) {
  const uint64_t u = to_bits(x);
  const int be = static_cast<int>((u >> 52) & 0x7ff);
  const uint64_t frac = u & 0xfffffffffffffull;
  mp<N> r = be ? mp_from_u64<N>(frac | (1ull << 52), be - 1075) : mp_from_u64<N>(frac, -1074);
  r.neg = u >> 63;
  return r;
}

// A positive constant 0.c * 2^e, its limbs most significant first, as the
// generated tables hold them.
struct mp_limbs {
  uint64_t c[8];
  int e;
};

// The constant truncated to N limbs (an error below one ulp).
template <int N>
inline mp<N> mp_constant(const mp_limbs &k) {
  static_assert(N <= 8, "constants have 8 limbs");
  mp<N> r;
  for (int i = 0; i < N; ++i) r.m[N - 1 - i] = k.c[i];
  r.e = k.e;
  r.neg = false;
  return r;
}

// The integer nearest to a, |a| < 2^62 (ties away from zero).
template <int N>
inline int64_t nearest_integer(const mp<N> &a) {
  if (is_zero(a) || a.e < 0) return 0;  // |a| < 1/2
  const uint64_t twice = a.m[N - 1] >> (63 - a.e);  // floor(2|a|), a.e <= 62
  const int64_t n = static_cast<int64_t>((twice + 1) >> 1);
  return a.neg ? -n : n;
}

// v * 2^k for a signed v.
template <int N>
inline mp<N> mp_from_i64(int64_t v, int k = 0) {
  mp<N> r = mp_from_u64<N>(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), k);
  r.neg = v < 0;
  return r;
}

template <int N>
inline mp<N> neg(mp<N> a) {
  a.neg = !a.neg;
  return a;
}

template <int N>
inline mp<N> ldexp(mp<N> a, int k) {
  if (!is_zero(a)) a.e += k;
  return a;
}

// Compares |a| and |b|.
template <int N>
inline int cmp_abs(const mp<N> &a, const mp<N> &b) {
  if (is_zero(a) || is_zero(b)) return is_zero(a) ? (is_zero(b) ? 0 : -1) : 1;
  if (a.e != b.e) return a.e < b.e ? -1 : 1;
  for (int i = N - 1; i >= 0; --i)
    if (a.m[i] != b.m[i]) return a.m[i] < b.m[i] ? -1 : 1;
  return 0;
}

namespace detail {

// dst = src >> s (s >= 0), truncated.
template <int N>
inline void shift_right(const uint64_t *src, int s, uint64_t *dst) {
  const int limbs = s / 64, bits = s % 64;
  for (int i = 0; i < N; ++i) {
    const int j = i + limbs;
    uint64_t v = 0;
    if (j < N) v = src[j] >> bits;
    if (bits && j + 1 < N) v |= src[j + 1] << (64 - bits);
    dst[i] = v;
  }
}

// |a| + |b| with |a| >= |b|, sign of a.
template <int N>
inline mp<N> add_abs(const mp<N> &a, const mp<N> &b) {
  uint64_t t[N];
  shift_right<N>(b.m, a.e - b.e, t);
  mp<N> r = a;
  unsigned carry = 0;
  for (int i = 0; i < N; ++i) {
    const uint64_t s = a.m[i] + t[i];
    const unsigned c1 = s < a.m[i];
    r.m[i] = s + carry;
    carry = c1 | (r.m[i] < s);
  }
  if (carry) {
    for (int i = 0; i < N - 1; ++i) r.m[i] = (r.m[i] >> 1) | (r.m[i + 1] << 63);
    r.m[N - 1] = (r.m[N - 1] >> 1) | (1ull << 63);
    ++r.e;
  }
  return r;
}

// |a| - |b| with |a| >= |b|, sign of a.  Exact but for the bits of b
// shifted out, which cost at most one ulp of a.
template <int N>
inline mp<N> sub_abs(const mp<N> &a, const mp<N> &b) {
  uint64_t t[N];
  shift_right<N>(b.m, a.e - b.e, t);
  mp<N> r = a;
  unsigned borrow = 0;
  for (int i = 0; i < N; ++i) {
    const uint64_t d = a.m[i] - t[i];
    const unsigned b1 = a.m[i] < t[i];
    r.m[i] = d - borrow;
    borrow = b1 | (d < borrow);
  }
  bool nonzero = false;
  for (int i = 0; i < N; ++i) nonzero |= r.m[i] != 0;
  if (!nonzero) return mp_zero<N>();
  normalize(r);
  return r;
}

}  // namespace detail

template <int N>
inline mp<N> add(const mp<N> &a, const mp<N> &b) {
  if (is_zero(b)) return a;
  if (is_zero(a)) return b;
  const bool a_larger = cmp_abs(a, b) >= 0;
  const mp<N> &big = a_larger ? a : b, &small = a_larger ? b : a;
  if (big.e - small.e >= 64 * N) return big;
  return a.neg == b.neg ? detail::add_abs(big, small) : detail::sub_abs(big, small);
}

template <int N>
inline mp<N> sub(const mp<N> &a, const mp<N> &b) { return add(a, neg(b)); }

// The product, truncated to N limbs.
template <int N>
inline mp<N> mul(const mp<N> &a, const mp<N> &b) {
  if (is_zero(a) || is_zero(b)) return mp_zero<N>();
  uint64_t p[2 * N] = {};
  for (int i = 0; i < N; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < N; ++j) {
      const u128 t = mul64(a.m[i], b.m[j]) + p[i + j] + carry;
      p[i + j] = lo(t);
      carry = hi(t);
    }
    p[i + N] = carry;
  }
  mp<N> r;
  r.neg = a.neg != b.neg;
  r.e = a.e + b.e;
  if (!(p[2 * N - 1] >> 63)) {  // 0.a * 0.b >= 1/4: at most one bit of normalisation
    for (int i = 2 * N - 1; i > 0; --i) p[i] = (p[i] << 1) | (p[i - 1] >> 63);
    --r.e;
  }
  for (int i = 0; i < N; ++i) r.m[i] = p[N + i];
  return r;
}

template <int N>
inline mp<N> sqr(const mp<N> &a) { return mul(a, a); }

// a * v, truncated.
template <int N>
inline mp<N> mul_u64(const mp<N> &a, uint64_t v) {
  if (is_zero(a) || v == 0) return mp_zero<N>();
  uint64_t p[N + 1];
  uint64_t carry = 0;
  for (int i = 0; i < N; ++i) {
    const u128 t = mul64(a.m[i], v) + carry;
    p[i] = lo(t);
    carry = hi(t);
  }
  p[N] = carry;
  const int s = p[N] ? clz64(p[N]) : 64;
  mp<N> r;
  r.neg = a.neg;
  r.e = a.e + 64 - s;
  for (int i = N - 1; i >= 0; --i) r.m[i] = s == 64 ? p[i] : (p[i + 1] << s) | (s ? p[i] >> (64 - s) : 0);
  return r;
}

// a / d for 0 < d < 2^32, truncated.
template <int N>
inline mp<N> div_u32(const mp<N> &a, uint32_t d) {
  if (is_zero(a)) return a;
  uint64_t q[N + 1];
  uint64_t rem = 0;
  // One more limb of quotient than of dividend keeps N limbs after normalising.
  for (int i = N; i >= 0; --i) {
    const uint64_t limb = i > 0 ? a.m[i - 1] : 0;
    uint32_t r;
    const uint32_t qh = udiv64_32((rem << 32) | (limb >> 32), d, &r);
    const uint32_t ql = udiv64_32((static_cast<uint64_t>(r) << 32) | (limb & 0xffffffffu), d, &r);
    rem = r;
    q[i] = (static_cast<uint64_t>(qh) << 32) | ql;
  }
  // q is 0.a / d * 2^(64N + 64); its top limb is at least 2^63 / d >= 2^31.
  mp<N> r;
  r.neg = a.neg;
  const int s = clz64(q[N]);
  r.e = a.e - s;
  for (int i = 0; i < N; ++i) r.m[i] = s ? (q[i + 1] << s) | (q[i] >> (64 - s)) : q[i + 1];
  return r;
}

// 1 / a by Newton's iteration x' = x + x (1 - a x), from a 32-bit start; each
// step doubles the correct bits and the last one leaves a few ulps.
template <int N>
inline mp<N> recip(const mp<N> &a) {
  // 0.a < t 2^-31 with t = floor(0.a 2^31) + 1 in (2^30, 2^31]; x starts at
  // 2^62/t 2^-31, a little below 1/0.a.
  const uint32_t t = static_cast<uint32_t>(a.m[N - 1] >> 33) + 1;
  uint32_t rem;
  mp<N> x = mp_from_u64<N>(udiv64_32((1ull << 62) - 1, t, &rem), -31 - a.e);
  const mp<N> one = mp_from_u64<N>(1);
  const mp<N> abs_a = a.neg ? neg(a) : a;
  for (int bits = 30; bits < 64 * N + 8; bits *= 2) x = add(x, mul(x, sub(one, mul(abs_a, x))));
  x.neg = a.neg;
  return x;
}

template <int N>
inline mp<N> div(const mp<N> &a, const mp<N> &b) { return mul(a, recip(b)); }

// The integer square root of v, floor(sqrt(v)).
inline uint64_t isqrt64(uint64_t v) {
  uint64_t r = 0;
  for (uint64_t bit = 1ull << 62; bit; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// 1 / sqrt(a), a > 0, by y' = y + y (1 - a y^2) / 2 from a 31-bit start.
template <int N>
inline mp<N> rsqrt(const mp<N> &a) {
  // 0.a * 2^e with e made even: a = f * 2^e2, f in [1/4, 1).
  const bool odd = a.e & 1;
  const uint64_t f = odd ? a.m[N - 1] >> 1 : a.m[N - 1];  // f * 2^64
  const uint64_t s = isqrt64(f);                           // sqrt(f) * 2^32, >= 2^31
  const int e2 = odd ? a.e + 1 : a.e;
  uint32_t rem;
  // 2^62 / (s/2 + 1), in (2^31, 2^32): about 2^63 / s.
  mp<N> y = mp_from_u64<N>(udiv64_32(1ull << 62, static_cast<uint32_t>(s >> 1) + 1, &rem), -31 - e2 / 2);
  const mp<N> one = mp_from_u64<N>(1);
  for (int bits = 29; bits < 64 * N + 8; bits *= 2) y = add(y, ldexp(mul(y, sub(one, mul(a, sqr(y)))), -1));
  return y;
}

template <int N>
inline mp<N> sqrt(const mp<N> &a) { return is_zero(a) ? a : mul(a, rsqrt(a)); }

}  // namespace runtime
}  // namespace corvasa
