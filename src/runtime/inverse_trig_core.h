// SPDX-License-Identifier: MIT
// Fixed-point kernels of asin, acos and atan (inverse_trig.cpp): G and the
// square root in a fast and a medium form, atan's reduction, its fast
// kernel and its medium one, each with its bound.
#pragma once

#include "fixed_point.h"
#include "int128.h"
#include "reciprocal.h"
#include "mp.h"  // the tables hold the accurate path's constants too

namespace corvasa {
namespace runtime {
namespace inverse_trig {

enum class fn { asin, acos };

#include "tables/inverse_trig.inc"  // NOLINT: the tables belong to this namespace

// ---------------------------------------------------------------------------
// G(v) = asin(sqrt v)/sqrt v on [0, 1/4], from v = U 2^-64.

// v's piece, centred at j/512, and h = v - j/512: with v = V 2^-128 and
// H = V 2^-55, h 2^73 is H's low 64 bits read as signed (|h| <= 2^-10), j
// what remains above them.
struct asin_offset {
  const asin_piece *b;
  int64_t h;  // h 2^73, or h 2^64 from U
};

inline asin_offset asin_piece_of(u128 V) {
  const u128 H = V >> 55;
  const int64_t h = static_cast<int64_t>(lo(H));
  return {&kAsinPieces[lo(H >> 64) + static_cast<uint64_t>(h < 0)], h};
}

// The same from v = U 2^-64: h 2^64 is U's low 55 bits read as signed.
// U - h = j 2^55 has no bits below 2^55, so shifted by 49 it is the byte
// offset of piece j, 64 j.
static_assert(sizeof(asin_piece) == 64, "a piece of G is 64 bytes");
inline asin_offset asin_piece_of(uint64_t U) {
  const int64_t h = static_cast<int64_t>(U << 9) >> 9;
  const char *base = reinterpret_cast<const char *>(kAsinPieces);
  return {reinterpret_cast<const asin_piece *>(base + ((U - static_cast<uint64_t>(h)) >> 49)), h};
}

// b5 + h b6 and b4 + h q5 in 64-bit products of h 2^41 (|hn| <= 2^31) and
// 31-bit parts: b4 + h q5 within 2^-38.7 at 2^40 (two floors of 2^-40; b5
// and b6 truncated to 2^-34, hn to 2^-41).
inline int64_t asin_q4(const int64_t *b, int64_t hn) {
  const int64_t q5 = (b[4] >> 31) + ((hn * (b[5] >> 31)) >> 41);  // 2^34
  return (b[3] >> 25) + ((hn * q5) >> 35);                        // 2^40
}

// b2 + h q3 and b1 + h q2 in 2^-65ths from q3 at 2^-65 (h at 2^S): each
// within 2^-65 and h times the error before.
template <int S>
inline int64_t asin_q1(const asin_offset &o, int64_t q3) {
  const int64_t h = o.h, *b = o.b->b;
  const int64_t q2 = b[1] + (smulhi(h, q3) >> (S - 64));
  return b[0] + (smulhi(h, q2) >> (S - 64));
}

// The top 32 bits of b_k at 2^65, b_k truncated to 2^-33: a load of the
// upper word, which takes no shift.
inline int64_t upper_half(int64_t b) { return b >> 32; }

// G(v) 2^63 within 2^-63.6 of G: the degree-6 polynomial (remainder below
// 2^-73.42) as (b0 + b1 h) + h^2 (b2 + b3 h) + h^4 ((b4 + b5 h) + b6 h^2).
// b2 + b3 h is within 2^-65 (2^-85 at the end); b4 + b5 h + b6 h^2 is
// within 2^-31.4 at 2^-33 (b4, b5, b6 truncated to 2^-33, two floors of
// 2^-33, hn's truncation far below) and h^4 within 2^-65.9: 2^-71.4 and
// 2^-69.4 at the end.  t, the three terms and b0's bits below 2^-63 at
// 2^-67, is within 2^-65 below (four floors), and G is t rounded to 2^-63
// with that bias taken out: 2^-63 5/8 and the rest, below 2^-63 0.02.
constexpr double kGFastProven = 0.625 + 0.02;  // units of 2^-63: 2^-63.63

inline uint64_t g_fast(uint64_t U) {
  const asin_offset o = asin_piece_of(U);
  const int64_t h = o.h, *b = o.b->b;                                       // h 2^64, b_k 2^65
  const int64_t h2 = smulhi(h << 9, h << 9);                                // h^2 2^82, < 2^62
  const int64_t h2s = h2 >> 31, hn = h >> 23;                               // h^2 2^51, h 2^41
  const int64_t q23 = b[1] + smulhi(h, b[2]);                               // 2^65
  const int64_t q46 = upper_half(b[3]) + ((hn * upper_half(b[4])) >> 41) + ((h2s * upper_half(b[5])) >> 51);  // 2^33
  const int64_t h4 = (h2s * h2s) >> 36;                                     // h^4 2^66, < 2^26
  const int64_t t = smulhi(h << 2, b[0]) + (smulhi(h2, q23) >> 16) + ((h4 * q46) >> 32) +
                    static_cast<int64_t>(lo(o.b->b0) >> 60);                // 2^67
  return hi(o.b->b0) + static_cast<uint64_t>((t + 10) >> 4);
}

// G(v) 2^127 from v = V 2^-128 (h taken to 2^-73), b0 whole, the last
// product exact but for its floor.  Its error in units of 2^-127 (G >= 1):
constexpr double kGMediumProven = two_to(127 - 73.42)   // the series beyond h^6 (the table's note)
                                  + two_to(127 - 75.2)  // h truncated to 2^-73, times G' <= 0.215
                                  + two_to(127 - 75)    // q1's floor of 2^-65, times h
                                  + two_to(127 - 76)    // b1 rounded to 2^-66, times h
                                  + two_to(127 - 78.7)  // q3's error, q4's 2^-38.7 times h, times h^3
                                  + two_to(127 - 84);   // q2's floor and b2's rounding, times h^2, and the rest
// 2^-72.55.

inline u128 g_medium(u128 V) {
  const asin_offset o = asin_piece_of(V);
  const int64_t q3 = o.b->b[2] + smulhi(o.h, asin_q4(o.b->b, o.h >> 32) << 16);  // 2^65
  return o.b->b0 + sar(smul64(o.h, asin_q1<73>(o, q3)), 11);
}

// ---------------------------------------------------------------------------
// sqrt(z) for z = Z 2^-54, 1 <= Z <= 2^52: z = f 2^(2k) with f = m 2^(-1-p)
// in [1/4, 1), m = Zf 2^-63 the normalised significand and p the parity
// that makes the exponent even.  Each step is Newton's on an exact
// residual: g' = g + h (f - g^2) with h near 1/(2 sqrt f) leaves g's
// relative error a at a^2/2 + a b for h's error b, whatever b is.

struct sqrt_operand {
  uint64_t F;  // f 2^64, exactly (Zf has at least 11 trailing zeros)
  int64_t r0;  // 1/sqrt(f) 2^30 within 2^-17.3: the seed's tangent, from below
  int k;
};

inline sqrt_operand sqrt_operand_of(uint64_t Z) {
  const int L = Z >> 44 ? kLeadingZerosAt44[Z >> 44] : clz64(Z);
  const uint64_t Zf = Z << L;
  const int p = L & 1;
  const rsqrt_seed &sd = kRsqrtSeed[p * 128 + ((Zf >> 56) & 127)];
  const int64_t dm = static_cast<int64_t>((Zf & ((1ull << 56) - 1)) - (1ull << 55)) >> 24;  // (m - centre) 2^39
  return {Zf >> p, sd.a + ((sd.b * dm) >> 39), (10 - L + p) / 2};
}

// sqrt(f) and 1/(2 sqrt f), both at 2^40: g1 within 2^-33.95 (the seed's
// a^2/2 + a b, then g1's floor), h1 within 2^-33.2 (h0's error squared,
// g1's, and the floors of 1 - 2 g1 h0 and of h1).
struct sqrt_step {
  uint64_t F;
  int64_t g, h;
};

inline sqrt_step sqrt_first(const sqrt_operand &o) {
  const int64_t r0 = o.r0;                                                             // 2 h0 2^30
  const int64_t g0 = static_cast<int64_t>(((o.F >> 32) * static_cast<uint64_t>(r0)) >> 30);  // 2^32
  const int64_t d0 = static_cast<int64_t>(o.F - static_cast<uint64_t>(g0) * static_cast<uint64_t>(g0));       // f - g0^2, 2^64
  const int64_t g1 = (g0 << 8) + ((r0 * (d0 >> 17)) >> 38);                            // 2^40
  // 1 - 2 g1 h0 at 2^70 lies within 2^53 of zero (g1 r0 is within 2^-17 of
  // 1 relatively), so its low word, read as signed, is all of it.
  const int64_t e = static_cast<int64_t>(0 - static_cast<uint64_t>(g1) * static_cast<uint64_t>(r0)) >> 8;  // 2^62
  return {o.F, g1, (r0 << 9) + ((r0 * (e >> 14)) >> 39)};                                  // h1 2^40
}

// s within 0.62 of a unit of sqrt(f) 2^64: the last step leaves a1^2/2 +
// a1 b1 < 2^-67.1 (0.117 of a unit), its rounding half a unit.
constexpr double kSqrtFastProven = 0.5 + 0.117;  // units of 2^-64

inline uint64_t sqrt_fast(const sqrt_operand &o) {
  const sqrt_step s = sqrt_first(o);
  const int64_t d = static_cast<int64_t>((s.F << 16) - static_cast<uint64_t>(s.g) * static_cast<uint64_t>(s.g));  // f - g1^2, 2^80
  return (static_cast<uint64_t>(s.g) << 24) + static_cast<uint64_t>((smulhi(s.h << 22, d) + (1 << 13)) >> 14);
}

// sqrt(f) 2^128 within 2^-97: two more steps, the first to 2^-64 (2^-65.3
// and a floor), the last with f - g2^2 exact, which leaves 2^-98.
constexpr double kSqrtMediumProven = pow2(31);  // units of 2^-128

inline u128 sqrt_medium(const sqrt_operand &o) {
  const sqrt_step s = sqrt_first(o);
  const int64_t d1 = static_cast<int64_t>((s.F << 16) - static_cast<uint64_t>(s.g) * static_cast<uint64_t>(s.g));
  const uint64_t g2 = (static_cast<uint64_t>(s.g) << 24) + static_cast<uint64_t>(smulhi(s.h << 22, d1) >> 14);  // 2^64
  const int64_t d2 = static_cast<int64_t>(lo(sar((u128(s.F) << 64) - mul64(g2, g2), 4)));  // 2^124
  return (u128(g2) << 64) + sar(smul64(s.h << 22, d2), 58);
}

// ---------------------------------------------------------------------------
// atan(a) = A + atan(t), t = n/d', for 2^-8 <= a < 2^64, all scaled by
// 2^(63 - e') with e' = min(e, 0) for a in [2^e, 2^(e+1)).

struct atan_argument {
  int64_t n;       // t 2^(63 - e') = n 2^(61 + l) / dn, |n| <= 2^57
  uint64_t dn;     // the denominator's significand, top bit set
  int l;
  u128 A;          // atan(c) 2^(127 - e')
  int ep;          // e'
  uint64_t below;  // the denominator's bits below dn: (dn + below 2^(2e' + l)) exactly
};

// atan(c) for a = |x| in [2^-8, 2^8): entry (ax >> 47) - (1015 << 5), whose
// byte offset, 16 times that, is ax >> 43 without its low four bits.
static_assert(sizeof(kAtanPieces[0]) == 16, "atan(c) is 16 bytes");
inline u128 atan_piece(uint64_t ax) {
  const char *base = reinterpret_cast<const char *>(kAtanPieces);
  return *reinterpret_cast<const u128 *>(base + (((ax >> 43) & ~15ull) - ((1023ull - 8) << 9)));
}

// 2^-8 <= a < 2^8: c the midpoint of a's interval (X's top six bits, then a
// one), t = (a - c)/(1 + ac).  a - c = (X - C) 2^(e - 63) is exact, and so
// is ac = (X 2^-11)(C 2^-57) 2^(2e - 58); for e >= 0 both are scaled down
// by 2^e and 2^2e, which leaves 1 + ac in [1, 5) at 2^61 (for e < 0 the
// bits below 2^-61 of it go to below: the fast path drops them, 2^-61 of t).
inline atan_argument atan_reduce(uint64_t u) {
  const uint64_t ax = u & ~(1ull << 63), X = (u << 11) | (1ull << 63);
  const int e = static_cast<int>(ax >> 52) - 1023;
  const int ep = e < 0 ? e : 0, eu = e - ep;  // eu = max(e, 0)
  const uint64_t C = ((X >> 58) << 58) | (1ull << 57);
  const uint64_t P = (X >> 11) * (C >> 57);
  const uint64_t D = (1ull << (61 - 2 * eu)) + ((P << 3) >> (-2 * ep));
  const int l = leading_zeros_near(D);
  return {static_cast<int64_t>(X - C) >> eu, D << l, l, atan_piece(ax), ep, (P << 3) & ((1ull << (-2 * ep)) - 1)};
}

// 2^8 <= a < 2^64: atan(a) = pi/2 + atan(-1/a), -1/a 2^63 = -2^(126 - e)/X.
inline atan_argument atan_reduce_large(uint64_t u) {
  const int e = static_cast<int>((u >> 52) & 0x7ff) - 1023;
  return {-(static_cast<int64_t>(1) << (65 - e)), (u << 11) | (1ull << 63), 0, kHalfPi << 1, 0, 0};
}

// 2^32/(dn 2^-63) within 2^-30.6: the seed (2^-9) and two Newton steps on
// dn's top 32 bits (2^-31 of dn).
inline int64_t atan_reciprocal(uint64_t dn) {
  const int64_t r0 = reciprocal16_of(dn);                              // 2^16
  const int64_t d = static_cast<int64_t>(dn >> 32);                    // 2^31
  const int64_t r1 = (r0 << 15) + ((r0 * ((1ll << 47) - d * r0)) >> 32);  // 2^31
  const int64_t e2 = ((1ll << 62) - d * r1) >> 14;                     // 2^48
  return (r1 << 1) + ((r1 * e2) >> 47);                                // 2^32
}

// The quotient as t0 + delta: t0 = T 2^26 short enough for exact squares,
// delta from the exact remainder n 2^(61 + l) - dn t0.
struct atan_quotient {
  int64_t T;      // t0 2^-26, |T| <= 2^31
  int64_t delta;  // (t - t0) 2^8, within 2^-8 plus 2^-30 of it
};

inline atan_quotient atan_divide(const atan_argument &a, int64_t r) {
  const int64_t T = (((a.n >> 27) * r) >> (7 - a.l)) >> 26;
  const u128 rho = shl128(from_signed(a.n), 61 + a.l) - mul_us(a.dn, T << 26);  // 61 + l < 64
  return {T, smulhi(static_cast<int64_t>(lo(sar(rho, 32))), r << 30) >> 21};
}

// atan(a) 2^(63 - e') within 0.8 of a unit: A + t0 + delta - t0 s p(s) -
// delta s (1 - s) with s = t0^2 and p = 1/3 - s/5 + s^2/7 - s^3/9, the
// corrections in 2^-8ths of the unit, rounded once (half a unit).  The rest:
// delta's error, |delta| 2^-30.6 with |delta| <= 2^28.1 (n >> 27, r's error
// and T's floor), 0.18; the denominator's dropped bits, 2^-61 of |t| <=
// 2^57, 0.06; p's, 2^-46.4 of t0 s p < 2^41.4, 0.03; delta s^3, t^11/11 and
// delta^2 t0 below 2^-12; the floors of 2^-8, 0.02, and t0 s's, a third of
// one through p.  t0 s is formed beside p, so that p's last step is one
// product away from the sum.
constexpr double kAtanFastProven = 0.5 + 0.18 + 0.06 + 0.03 + 0.0003 + 0.02 + 0.0013;  // 0.79 of a unit

inline uint64_t atan_fast(const atan_argument &a) {
  const atan_quotient q = atan_divide(a, atan_reciprocal(a.dn));
  const uint64_t s = static_cast<uint64_t>(q.T * q.T) >> (10 - 2 * a.ep);  // t0^2 2^64, s < 2^50
  const int64_t s32 = static_cast<int64_t>(s >> 18);                       // 2^46
  int64_t p = kAtanP[3] >> 32;                                             // 2^32
  p = (kAtanP[2] >> 32) - ((s32 * p) >> 46);
  p = (kAtanP[1] >> 32) - ((s32 * p) >> 46);
  const uint64_t p64 = static_cast<uint64_t>(kAtanP[0]) - static_cast<uint64_t>((s32 * p) >> 14);  // 2^64
  const int64_t ts = smulhi(q.T << 21, static_cast<int64_t>(s << 13));  // t0 s 2^8, < 2^51
  const int64_t s35 = static_cast<int64_t>(s >> 29);                       // 2^35, < 2^21
  const int64_t s1 = s35 - ((s35 * s35) >> 35);                              // s (1 - s)
  const int64_t corr = q.delta - mulhi_us(p64, ts) - ((q.delta * s1) >> 35);
  return hi(a.A) + static_cast<uint64_t>(q.T << 26) +
         static_cast<uint64_t>((static_cast<int64_t>(lo(a.A) >> 56) + corr + 128) >> 8);
}

// The medium path: the quotient's remainder again, with the denominator's
// bits below dn, divided by a reciprocal good to 2^-60 (delta, at most
// 2^28.1 units of R, then within 2^-32 of one), the series of atan(t0) to
// t0^11 and delta's terms to delta s^4 and delta^2 t0 in 128-bit words:
// within 2^45.5 units of 2^-64 of R (p's five floors of 2^-64 in the cube's
// 2^43, the rest far below), 2^46.5 normalised; the test takes 2^52.
constexpr double kAtanMediumProven = two_to(46.5);
constexpr int kAtanMediumErrorBits = 52;
static_assert(within(kAtanMediumProven, kAtanMediumErrorBits), "atan's medium bound");

inline fixed_value atan_medium_value(uint64_t u) {
  const atan_argument a = (u & ~kSignBit) < 0x4070000000000000ull ? atan_reduce(u) : atan_reduce_large(u);  // 2^8
  const int64_t r2 = atan_reciprocal(a.dn);
  const atan_quotient q = atan_divide(a, r2);
  // 2^63/dn 2^63 from r2 2^-32 and e3 = 1 - dn r2 2^-95 (in 2^-63rds).
  const int64_t e3 = static_cast<int64_t>(lo(sar((u128(1) << 95) - mul64(a.dn, static_cast<uint64_t>(r2)), 32)));
  const uint64_t r3 = (static_cast<uint64_t>(r2) << 31) + lo(sar(smul64(r2, e3), 32));
  // The remainder with the whole denominator, times 2^16.
  const u128 rho = (((from_signed(a.n) << (61 + a.l)) - mul_us(a.dn, q.T << 26)) << 16) -
                   (mul_us(a.below, q.T << 26) << (16 + 2 * a.ep + a.l));
  const u128 delta = sar(mul_us(r3, static_cast<int64_t>(hi(rho))) + u128(mulhi(lo(rho), r3)), 14);  // R 2^64
  const uint64_t T2 = static_cast<uint64_t>(q.T * q.T);
  const uint64_t s = T2 >> (10 - 2 * a.ep);  // t0^2 2^64
  uint64_t p = kAtanP[4];
  for (int n = 3; n >= 0; --n) p = kAtanP[n] - mulhi(s, p);
  // t0 s p = T^3 p 2^(2e' - 48) units of R.
  const u128 c = smul64(q.T, static_cast<int64_t>(T2));
  const u128 term = (mul_us(p, static_cast<int64_t>(hi(c))) << (16 + 2 * a.ep)) + (mul64(lo(c), p) >> (48 - 2 * a.ep));
  // delta/(1 + s) - delta^2 t0, atan(t0 + delta)'s next terms: 1/(1 + s) =
  // 1 - h, h = s - s^2 + s^3 - s^4 (delta s^5 is below 2^22 units).
  uint64_t k = 0 - s;  // 1 - s at 2^64
  k = 0 - mulhi(s, k);
  k = 0 - mulhi(s, k);
  const uint64_t h = mulhi(s, k);
  const int64_t d32 = static_cast<int64_t>(lo(sar(delta, 32)));                // delta 2^32
  const int64_t dh = smulhi(d32, static_cast<int64_t>(h << 12));             // delta h 2^-20
  const u128 ddt = sar(smul64(smulhi(d32, d32), q.T), 36 - 2 * a.ep);        // delta^2 t0
  const u128 R = a.A + (from_signed(q.T) << 90) + delta - term - (from_signed(dh) << 20) - ddt;
  return normalized_near(R, a.ep, kAtanMediumErrorBits);
}

}  // namespace inverse_trig
}  // namespace runtime
}  // namespace corvasa
