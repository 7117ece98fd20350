// SPDX-License-Identifier: MIT
// The fixed-point kernels of sin, cos and tan (trig.cpp) and their bounds.
// |x| = n pi/2048 + h, |h| <= pi/4096 (trig_reduce.h); the quadrant folds
// a = n pi/2048 into [0, pi/2], where a table gives A = sin a and B = cos a,
// and
//   sin(a + h) = A (1 - c) + B h (1 - s),  c = 1 - cos h, s = 1 - sin(h)/h,
// cos being sin a quarter turn on.  tan(a + h) = (T + t)/(1 - T t) with T
// = tan a from a second table and t = tan h.
#pragma once

#include "fixed_point.h"
#include "int128.h"
#include "trig_reduce.h"

namespace corvasa {
namespace runtime {
namespace trig {

enum class fn { sin, cos, tan };

// Bits of |x|: below 2^-32 the results are x, 1 and x to 2^-65; below
// 2^-11 n = 0; from 2^10 on, the reduction takes the bits of 1/pi.
constexpr uint64_t kTiny = 0x3df0000000000000ull;
constexpr uint64_t kSmall = 0x3f40000000000000ull;
constexpr uint64_t kLarge = 0x4090000000000000ull;

// At most 73: nothing decides then.
inline int error_bits(int lowest, int e) { return e < lowest ? lowest : e > 73 ? 73 : e; }

// A value v at 2^-126 that may be small or negative: its magnitude shifted
// to the top, by sh = 1 - e, and its sign; the bound is the caller's.
inline fixed_value normalized_signed(u128 v) {
  const bool neg = is_negative(v);
  return normalized_any(negate_if(v, neg), 1, 0, neg);
}

// The quadrant q of n (turned by quarter) folds the table: a = i1 pi/2048
// in [0, pi/2], h negated for odd quadrants (sin(q pi/2 + b) is +-sin b or
// +-cos b = +-sin(pi/2 - b)); the negation is the complement, which is
// exactly the floor of -h in the high word and -h less 2^-137 in all.  It
// folds to i1 = 0 or 1024 exactly when j = 0.
struct quadrant {
  unsigned i1, odd, j;
  bool neg;  // q = 2, 3
};

inline quadrant fold(uint64_t n, unsigned quarter) {
  const unsigned q = static_cast<unsigned>(n >> 10) + quarter, j = static_cast<unsigned>(n) & 1023, odd = q & 1;
  return {j ^ ((j ^ (1024 - j)) & (0 - odd)), odd, j, static_cast<bool>((q >> 1) & 1)};  // no branch on q
}

inline u128 fold_h(const trig_argument &r, const quadrant &f) { return r.h ^ from_signed(-static_cast<int64_t>(f.odd)); }

// sin(i pi/2048) at 2^-126, within 2^-122 (its low 4 bits hold its high
// word's leading zeros), word by word: as one 128-bit load the entry would
// go through an SSE register.
inline u128 sine(unsigned i) { return make_u128(kTrigSin[i][0], kTrigSin[i][1]); }

inline trig_argument reduce_any(uint64_t ax) {
  return ax < kSmall ? reduce_small(ax) : ax < kLarge ? reduce_medium(ax) : reduce_large(ax);
}

// s = 1 - sin(h)/h and c = 1 - cos h at 2^-84, from z = h^2 2^82 (z <
// 2^61.32, within 2.6 units with h's high word within two units) and,
// for the squares, zs = z >> 30 as well (from g = h's high word, within
// 2.6 units too):
//   s = z/6 - z^2/120 leaves out at most z^3/5040 < 2^-74.37; with z/6's
//   error (3 units) and z^2/120's (2^7.3 units) it is within 2^-74.1;
//   c = z/2 - z^2 (1/24 - z/720): z^2 (1/24 - z/720) is within 2^9.4
//   units, z/2 within 5.2: c within 2^-74.5.
struct poly {
  int64_t s;
  uint64_t c;
};

inline poly sin_cos_poly(int64_t g) {
  const uint64_t z = static_cast<uint64_t>(smulhi(g, g));
  const uint64_t zs = static_cast<uint64_t>(g >> 31) * static_cast<uint64_t>(g >> 31) >> 32;  // the square fits
  const uint64_t f = kTrigC2 - ((zs * kTrigC3) >> 54);           // (1/24 - z/720) 2^37
  const uint64_t s2 = (((zs * kTrigS2) >> 32) * zs) >> 26;       // z^2/120 2^84
  const uint64_t c2 = (((zs * f) >> 32) * zs) >> 25;             // z^2 (1/24 - z/720) 2^84
  return {static_cast<int64_t>(mulhi(z, kTrigTwoThirds) - s2), (z << 1) - c2};
}

// B h at 2^-126, B (at 2^-126) in [0, 1] and h (at 2^-137): the high
// product exact, the two cross terms from 30 to 32 bits of each factor,
// summed at 2^-118: within 2^25 units, 2^22 when B = 1 (B's low word is 1).
inline u128 mul_angle(u128 b, u128 h) {
  const uint64_t bh = hi(b), bl = lo(b), hl = lo(h);
  const int64_t hh = static_cast<int64_t>(hi(h));
  const int64_t cross = static_cast<int64_t>((bh >> 32) * (hl >> 33)) + static_cast<int64_t>(bl >> 32) * (hh >> 33);
  return sar(smul64(static_cast<int64_t>(bh), hh), 9) + from_signed(cross >> 8);
}

// sin(a + h) = A + B h - (A c + B h s) at 2^-126.
inline u128 sine_value(u128 a, u128 bh, const poly &p) {
  return a + bh - sar(mul64(hi(a), p.c) + smul64(static_cast<int64_t>(hi(bh)), p.s), 20);  // the products at 2^-146
}

// The bounds of sin(a + h), all in units of 2^-126 (absolute) or of the
// value normalised (relative: r is r 2^128 units).  For a > 0 the value
// lies in [sin(pi/4096 (1 - 2^-9.7)), 1], [2^-10.35, 1], so it is shifted
// by sh <= 12 to the top, which makes an absolute error 2^sh times as many
// units; A is at most twice the value and B h at most it.
constexpr double kSineAbsolute = two_to(42.3)    // A's low half in A c, 2^-83.7
                                 + two_to(40.7)  // B h's low half in B h s, 2^-85.3
                                 + two_to(25)    // B h's cross terms, 2^-101
                                 + two_to(22.7); // the reduction, 2^-103.3
constexpr double kSineRelative = two_to(54.1)    // s, 2^-74.1
                                 + two_to(54.5); // c, twice 2^-74.5
// The fast path takes B h from the high words: B's low word and h's second
// unit, 2^-72.35 + 2^-72.  Its test takes 2^(57 + sh).
constexpr double kSineFastAbsolute = kSineAbsolute + two_to(53.65) + two_to(54);
constexpr int kSineFastErrorBits = 57;
// The medium path takes B h in full: 2^(45 + sh), 2.2 bits above the proven
// 2^(42.8 + sh), and at least 2^58 for the relative part.
constexpr int kSineMediumShiftedBits = 45, kSineMediumLeastBits = 58;
// At a = 0 (near a multiple of pi) A = 0 and B = 1: 2^-102.6 absolute (B h's
// cross terms, 2^22 units as B's low word is 1, and the reduction), 2^-73.5
// relative (s, and B h's low half in B h s, h s ~ h^3); the test takes
// 2^max(58, 25 + sh).
constexpr double kSineAtZeroAbsolute = two_to(22) + two_to(22.7);
constexpr double kSineAtZeroRelative = two_to(54.5);
constexpr int kSineAtZeroShiftedBits = 25;

// Whether absolute units shifted by sh, with the relative ones, lie inside
// 2^max(least, shifted + sh) for every shift the test can still decide.
constexpr bool within_shifted(double absolute, double relative, int least, int shifted, int most_sh) {
  for (int sh = 0; sh <= most_sh; ++sh)
    if (!within(absolute * pow2(sh) + relative, shifted + sh > least ? shifted + sh : least)) return false;
  return true;
}
static_assert(within_shifted(kSineFastAbsolute, kSineRelative, kSineFastErrorBits, kSineFastErrorBits, 12), "sin's fast bound");
static_assert(within_shifted(kSineAbsolute, kSineRelative, kSineMediumLeastBits, kSineMediumShiftedBits, 12),
              "sin's medium bound");
static_assert(within_shifted(kSineAtZeroAbsolute, kSineAtZeroRelative, kSineMediumLeastBits, kSineAtZeroShiftedBits,
                             73 - kSineAtZeroShiftedBits),
              "sin's medium bound at a = 0");

// sin(a + h) at 2^-126 for the fast path, from h's high word, for a > 0:
// A's shift sh (lo(A) & 15) brings it to the top unless the corrections
// carry it across a power of 2.
inline u128 sine_fast(const trig_argument_high &r, const quadrant &f) {
  const int64_t h = r.h ^ -static_cast<int64_t>(f.odd);
  const u128 bh = sar(smul64(static_cast<int64_t>(kTrigSin[1024 - f.i1][0]), h), 9);
  return sine_value(sine(f.i1), bh, sin_cos_poly(r.h));
}

// sin(a + h) for the medium path, normalised, with its bound; the sign is
// the value's.
inline fixed_value sine_medium(const trig_argument &r, const quadrant &f) {
  const poly p = sin_cos_poly(static_cast<int64_t>(hi(r.h)));
  fixed_value v = normalized_signed(sine_value(sine(f.i1), mul_angle(sine(1024 - f.i1), fold_h(r, f)), p));
  const int sh = 1 - v.e;
  v.err_bits = f.i1 ? error_bits(kSineMediumLeastBits, kSineMediumShiftedBits + sh)
                    : error_bits(kSineMediumLeastBits, kSineAtZeroShiftedBits + sh);
  return v;
}

// Division for tan.  seed(v), v = d 2^62 for d in [1/2 - 2^-9, 3/2 + 2^-9)
// (beyond, clamped): r1 = 2^22/d from the table (2^-9.99 + 2^-14.4) and a
// Newton step on 32 bits of d, within 2^-19.84, 2^-19.4 once r1 is cut to
// an integer.
inline uint64_t seed(uint64_t v) {
  uint64_t i = v >> 52;
  i = i < 510 ? 510 : i > 1537 ? 1537 : i;
  const uint64_t r0 = kTrigRecip[i - 510];                       // 2^14/d
  return r0 * ((1ull << 47) - (v >> 30) * r0) >> 38;             // 2^22/d
}

// A Newton step from r1 = 2^22/d (within e) on 40 bits of an
// approximation of d (within e'): r2 = 2^61/d within e^2 + e' + 2^-38
// (the truncations of d and of the step).
inline uint64_t newton(uint64_t d40, uint64_t r1) { return r1 * (((1ull << 63) - d40 * r1) >> 23); }

// The sine and cosine of a + h, tan's numerator and denominator in the
// medium path, within the bounds of sin_cos_medium_value (the cosine is the sine a
// quarter turn on), with h (1 - s) formed once.
struct fraction {
  u128 num, den;
};

inline fraction sine_cosine(const trig_argument &r, const quadrant &f) {
  const u128 a = sine(f.i1), b = sine(1024 - f.i1), h = fold_h(r, f);
  const poly p = sin_cos_poly(static_cast<int64_t>(hi(r.h)));
  const u128 hs = h - sar(smul64(static_cast<int64_t>(hi(h)), p.s), 20);
  return {a + mul_angle(b, hs) - (mul64(hi(a), p.c) >> 20), b - mul_angle(a, hs) - (mul64(hi(b), p.c) >> 20)};
}

// tan at a = 0 or pi/2, where its numerator or denominator is small: their
// quotient.  n/d for n, d in [2^127, 2^128), at 2^-94 in [2^93, 2^95): with
// r2 = 2^61/d within 2^-37.4 from newton, q0 = n r2 as well, n/d - (q0 + (n
// - q0 d) r2) = (n/d - q0)(1 - d r2) and the correction's floors cost
// 2^-90.3: within 2^-74.8.  At a = 0 the numerator's absolute error is
// 2^-102.7 (2^(23.3 + sn) units of the quotient), the denominator's
// 2^-83.2 (relative, as the denominator is near 1), both 2^-72.7 relative;
// likewise with the roles swapped at pi/2.  The test takes 2^max(59, 27 + s).
constexpr double kTanMediumAbsolute = two_to(23.3);
constexpr double kTanMediumRelative = two_to(53.2)     // the quotient, 2^-74.8
                                      + two_to(55.3)   // the numerator's relative error
                                      + two_to(55.3)   // the denominator's
                                      + two_to(44.8);  // the denominator's absolute, as relative
constexpr int kTanMediumLeastBits = 59, kTanMediumShiftedBits = 27;
static_assert(within_shifted(kTanMediumAbsolute, kTanMediumRelative, kTanMediumLeastBits, kTanMediumShiftedBits,
                             73 - kTanMediumShiftedBits),
              "tan's medium bound");

inline fixed_value tan_medium_value(uint64_t ax) {
  const trig_argument r = reduce_any(ax);
  const quadrant f = fold(r.n, 0);
  const fraction t = sine_cosine(r, f);
  const fixed_value n = normalized_signed(t.num), d = normalized_signed(t.den);
  const int sn = 1 - n.e, sd = 1 - d.e;
  const uint64_t dh = hi(d.y), r2 = newton(dh >> 24, seed(dh >> 2)), q0 = mulhi(hi(n.y), r2);  // 2^61 n/d
  const u128 rho = (n.y >> 3) - mul64(q0, dh) - u128((q0 >> 32) * (lo(d.y) >> 32));           // (n - q0 d) 2^125
  const u128 q = (u128(q0) << 33) + from_signed(smulhi(static_cast<int64_t>(lo(sar(rho, 28))), static_cast<int64_t>(r2)));
  const int sq = 34 - static_cast<int>(hi(q) >> 30);
  const int err = error_bits(kTanMediumLeastBits, kTanMediumShiftedBits + (f.i1 == 0 ? sn : sd));
  return {q << sq, 33 - sq + sd - sn, err, static_cast<bool>(f.odd) != (n.neg != d.neg)};
}

// t = h (1 + u), u = tan(h)/h - 1 = z/3 + z^2 (2/15 + 17z/315) at 2^-84,
// z = h^2 2^82 (1.79 units): leaving out 62z^4/2835 < 2^-88 and with z
// 2^-30 rounded in z^2 (2^9.9 units), within 2^-74.1.
inline uint64_t tan_poly(uint64_t z) {
  const uint64_t zs = (z + (1ull << 29)) >> 30;
  const uint64_t f = kTrigT2 + ((zs * kTrigT3) >> 49);  // (2/15 + 17z/315) 2^35
  return mulhi(z << 2, kTrigThird) + ((((zs * f) >> 32) * zs) >> 23);
}

// T t at 2^-126, T at 2^-117 and t at 2^-137: the high product exact, the
// cross terms to 30 bits each, 2^-91.8 in all.
inline u128 mul_tan(u128 tt, u128 t) {
  const uint64_t th = hi(tt), tl = lo(tt), ul = lo(t);
  const int64_t uh = static_cast<int64_t>(hi(t));
  const int64_t cross = static_cast<int64_t>((th >> 33) * (ul >> 32)) + static_cast<int64_t>(tl >> 32) * (uh >> 33);
  return smul64(static_cast<int64_t>(th), uh) + (from_signed(cross) << 1);
}

// For a in (0, pi/2), T = tan a (at 2^-117, within 2^-118) and t = tan h,
//   tan(a + h) = N/D,  N = T + t,  D = 1 - T t = cos(a + h)/(cos a cos h),
// N >= pi/4096 (1 - 2^-9.7) and D in [1/2 (1 - 2^-9.7), 3/2 (1 + 2^-9.7)]
// (the extremes at a = pi/2 - pi/2048): no cancellation, and the errors
// are relative.  The quotient: the seed from 1 - T h (within 2^-22.3 of D,
// so r1 within 2^-19.2), a Newton step on 1 - T h (1 + z/3) (2^-44.3), q0
// from N's high word (2^-40.5), so that 1 - D r2 and q0's error are within
// 2^-37.17 and 2^-37 and (N/D - q0)(1 - D r2) within 2^-74.2.  Relative
// errors, in units of the quotient shifted to the top:
constexpr double kTanFastProven = two_to(54.9)    // t's, once in N (|t| <= 1.004 N) and once in D (T |t| <= 1.002 D), 2^-73.1
                                  + two_to(54);   // the quotient with its correction's truncations (2^28 units above 2^105), 2^-74
constexpr int kTanFastErrorBits = 57;
static_assert(within(kTanFastProven, kTanFastErrorBits), "tan's fast bound");

// tan(a + h) for j != 0, normalised, with its bound.
inline fixed_value tan_fast_value(const trig_argument &r, const quadrant &f) {
  const u128 tt = kTrigTan[f.i1], h = fold_h(r, f);
  const int64_t hf = static_cast<int64_t>(hi(h)), th = static_cast<int64_t>(hi(tt));
  const uint64_t z = static_cast<uint64_t>(smulhi(static_cast<int64_t>(hi(r.h)), static_cast<int64_t>(hi(r.h))));
  // The quotient's first steps from the high words: q0 = q 2^50.
  const uint64_t r1 = seed((1ull << 62) - static_cast<uint64_t>(smulhi(th, hf)));
  const int64_t ta = hf + (smulhi(hf, static_cast<int64_t>(mulhi(z << 2, kTrigThird))) >> 20);  // h (1 + z/3) at 2^-73
  const uint64_t r2 = newton(((1ull << 62) - static_cast<uint64_t>(smulhi(th, ta))) >> 22, r1);  // 2^61/D
  const uint64_t q0 = mulhi(static_cast<uint64_t>(th + (ta >> 20)), r2);
  // N at 2^-117, D at 2^-126, the residual N - q0 D at 2^-117.
  const u128 t = h + sar(smul64(hf, static_cast<int64_t>(tan_poly(z))), 20);
  const u128 d = (u128(1) << 126) - mul_tan(tt, t);
  const u128 rho = tt + sar(t, 20) - ((mul64(q0, hi(d)) + u128(mulhi(q0, lo(d)))) << 5);
  const u128 q = (u128(q0) << 67) + sar(smul64(static_cast<int64_t>(lo(sar(rho, 27))), static_cast<int64_t>(r2)), 34);
  const int sq = clz64(hi(q));  // q in [2^105.6, 2^127.4]
  return {q << sq, 10 - sq, kTanFastErrorBits, static_cast<bool>(f.odd)};
}

}  // namespace trig
}  // namespace runtime
}  // namespace corvasa
