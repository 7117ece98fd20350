// SPDX-License-Identifier: MIT
// asin, acos and atan on the FMA path.
//
// With a = |x| and G(v) = asin(sqrt v)/sqrt v, as on the integer path:
//   asin(a) = a G(a^2)                     for a < 1/2,
//           = pi/2 - 2 s G(z)              for a >= 1/2, z = (1 - a)/2, s = sqrt z,
//   acos(x) = pi/2 - x G(x^2)              for |x| < 1/2,
//           = 2 s G(z), pi - 2 s G(z)      for x >= 1/2, x <= -1/2;
// G by the Taylor series of degree 6 of the piece whose centre c = j/512
// lies nearest v, h = v - c.  Every case is K + sigma m G with m = a, x or
// s (a double-double) and K one of 0, pi/2, pi.
//   atan(a) = atan(c) + atan(t),  t = (a - c)/(1 + ac)   for 2^-8 <= a < 2^8,
//           = pi/2 + atan(-1/a)                          for 2^8 <= a < 2^64,
//           = atan(a)                                    below 2^-8,
// c the midpoint of a's 32nd of a binade, t = th + tl from one division
// and its exact residual, atan(t) = t + t s q(s), s = th^2, q of degree 3.
//
// Every bound is relative to the result and holds in every MXCSR rounding
// direction (an error below 2^-52 per operation, double_double.h); the
// constexpr arithmetic that sums them errs by 2^-53 a step, far inside the
// margins.  The arguments these kernels take keep every operand normal
// (or zero): a >= 2^-30, v >= 2^-60, z >= 2^-54, |t| >= 2^-77.
#pragma once

#include "double_double.h"

namespace corvasa {
namespace runtime {
namespace inverse_trig_fma {

#include "tables/inverse_trig_pairs.inc"  // NOLINT: the tables belong to this namespace

constexpr double kUlp = dd::kUlp;

// The upper half of x's bits, taken from the SSE register.
CORVASA_FMA_INLINE uint32_t high_bits(double x) {
#if defined(__x86_64__)
  return static_cast<uint32_t>(dd::bits_of(x) >> 32);
#else
  typedef double doubles __attribute__((vector_size(16)));
  typedef int32_t words __attribute__((vector_size(16)));
  return static_cast<uint32_t>(reinterpret_cast<words>(doubles{x, 0})[1]);
#endif
}

// x's bits and those of mask (or those of mask, then or those of set),
// without leaving the SSE register (a double put into a vector has its
// upper half cleared first, an instruction more); the masks are constants
// in memory, which the instructions read.
CORVASA_FMA_INLINE double masked(double x, const double &mask) {
  double r;
  asm("vandpd %2, %1, %0" : "=x"(r) : "x"(x), "m"(mask));
  return r;
}

CORVASA_FMA_INLINE double with_bits(double x, const double &mask, const double &set) {
  double r;
  asm("vandpd %2, %1, %0\n\tvorpd %3, %0, %0" : "=&x"(r) : "x"(x), "m"(mask), "m"(set));
  return r;
}

// ---------------------------------------------------------------------------
// G(v) for v = vh + vl in [0, 1/4], |vl| <= 2^-54 (vl = 0, or a^2's rounding
// error: below ulp(vh) <= 2^-52 vh).
//
// The piece: w = fl(vh + 1 + 2^-10) in [1, 1.26) has 512 floor(w) - 512 = j,
// the nearest centre, but where the rounding of w (2^-52) crosses a cell's
// edge: |h| <= 2^-10 + 2^-52, the radius the table's bounds take.  c = w
// with its bits below 2^-9 cleared, less 1, is exact, and so is h = vh - c
// (c = 0, or vh/2 <= c <= 2 vh: Sterbenz).
//   G(c + h) = b0 + b1 h + h^2 (b2 + b3 h + h^2 (b4 + b5 h + b6 h^2)) + rest:
// hi = fl(b0 + b1 h) by the fma, and its rounding error e = fl(b1 h + (b0 -
// hi)), b0 - hi exact (Sterbenz: |b1 h| <= 2^-12), at most ulp(hi) and
// within 2^-52 of it; vl's part as (b1 + 2 b2 h) vl: G = hi + r + h^2 q
// with r = e + b0's lo + vl's part, and h^2 q, ready last, kept apart for
// the product to take last.  hi in [1, 1.048], |r| <= kR, |h^2 q| <= 2^-23.
constexpr double kH = 0x1p-10 + 0x1p-52;  // |h|
// The largest b1, b2, b3: G's Taylor coefficients at 0 are positive, so
// are all its derivatives, which grow with v: the last piece's.
constexpr double kB1 = kGPieces[128].b[0] * (1 + 0x1p-40), kB2 = kGPieces[128].b[1] * (1 + 0x1p-40),
                 kB3 = kGPieces[128].b[2] * (1 + 0x1p-40);
constexpr double kQ = kB2 + kB3 * kH + 0x1p-23;  // |b2 + b3 h + h^2 (...)|, the last below 2^-20 0.1
constexpr double kR = 0x1p-52 + 0x1p-53 + kB1 * 0x1p-54 * 1.001;
// The roundings: q's last two steps (2^-52 of kQ each, h^2 times), h^2's
// (2^-52 of it, times kQ), r's two (2^-52 of kR each) and e's (2^-52 of
// ulp(hi) = 2^-52).
constexpr double kGRounding = 3 * kUlp * kH * kH * kQ + 2 * kUlp * kR + 0x1p-104;
// vl's part: G(vh + vl) - G(vh) = G'(vh) vl + G'' vl^2/2, and G'(c + h) -
// b1 - 2 b2 h <= G''' h^2/2 (G''' <= 6 kB3 1.01 on the piece); the slope's
// rounding (2^-52 of it) and b1's and b2's storage (2^-56, 2^-57 times 2
// |h|); all times |vl| <= 2^-54.
constexpr double kVlError = (3 * kB3 * 1.01 * kH * kH + kUlp * (kB1 + 2 * kB2 * kH) + 0x1p-56 + 0x1p-56 * kH) * 0x1p-54 +
                            kB2 * 0x1p-108;
constexpr double kGError = kGStoredError + kGRest + kGRounding + kVlError;  // relative (G >= 1): 2^-65.9

struct g_value {
  double hi, r, h2, q;  // G = hi + r + h2 q
};

inline constexpr double kPieceMask = __builtin_bit_cast(double, ~((1ull << 43) - 1));  // bits from 2^-9 up, in [1, 2)

template <bool kWithLow>
CORVASA_FMA_INLINE g_value g_series(double vh, double vl) {
  const double w = vh + (1 + 0x1p-10);
  // 1 + c is w without its bits below 2^-9, and piece j lies at byte 64 j:
  // 1 + c's bits shifted to 2^6 for 2^-9, less 1's.
  const double one_c = masked(w, kPieceMask);
  const g_piece &p =
      *reinterpret_cast<const g_piece *>(reinterpret_cast<const char *>(kGPieces) + ((high_bits(one_c) >> 5) - (1023u << 15)));
  const double h = vh - (one_c - 1);
  const double h2 = h * h;
  const double q = __builtin_fma(h2, __builtin_fma(h2, p.b[5], __builtin_fma(h, p.b[4], p.b[3])),
                                 __builtin_fma(h, p.b[2], p.b[1]));
  const double hi = __builtin_fma(p.b[0], h, p.b0.hi);
  const double e = __builtin_fma(p.b[0], h, p.b0.hi - hi);
  const double low = kWithLow ? __builtin_fma(__builtin_fma(h + h, p.b[1], p.b[0]), vl, p.b0.lo) : p.b0.lo;
  return {hi, low + e, h2, q};
}

// y = sigma m G for m = mh + ml, |ml| <= 2^-51 |mh|, sigma = 2 or -2
// (exact): P = mh sigma hi + pe exactly, y.lo = pe + mh sigma (r + h^2 q)
// + ml sigma hi (at most 2^-20.9 |P|) in three roundings of 2^-52 of it,
// and mh h^2's (2^-52 of 2^-20 kQ |P|): y within 2^-73.2 of itself.
//   Here m = s = sh + R/(2 sh), R = z - sh^2 rounded, with 1/(2 sh) as w
// sh, w = 1/(1 - a) = 1/(2z) rounded: sl sigma hi as R w P.hi, whose three
// roundings and P.hi's, 2^-50 of it, stay within kRootError.
constexpr double kProductRounding = 3 * kUlp * 0x1.13p-21 * 1.001 + kUlp * kH * kH * kQ;

CORVASA_FMA_INLINE dd::pair arc_product(double sh, double R, double w, double sigma, const g_value &G) {
  const dd::pair P = dd::two_prod(sh, sigma * G.hi);
  return {P.hi, __builtin_fma(sh * G.h2, sigma * G.q, __builtin_fma(sh, sigma * G.r, __builtin_fma(R, w * P.hi, P.lo)))};
}

// K + y with K = pi/2 and |y| <= pi/3, the result at least pi/6: K + y.hi
// by fast_two_sum (2^-104 of the sum), its lo with K's (2^-106 of K, 3
// times the result at most) and y.lo in two roundings of 2^-52 of 2^-20
// the sum.  Relative to the result: y's error times |y|/|result| <= 2, and
// kSumRounding.
constexpr double kSumRounding = 0x1p-104 + 3 * 0x1p-106 + 2 * kUlp * 0x1p-20;

CORVASA_FMA_INLINE dd::pair arc_sum(const dd::pair &K, const dd::pair &y) {
  const dd::pair s = dd::fast_two_sum(K.hi, y.hi);
  return {s.hi, (s.lo + K.lo) + y.lo};
}

// K + sigma m G with K + sigma m hi rounded once, for K = 0, or K = pi/2 or
// pi with the result within a factor 3/2 of K (pi/2 - x G in [pi/3, 2pi/3],
// pi - 2 s G in [2pi/3, pi]), and m a double: hi = fl(K + m sigma hi) by
// the fma; K - hi is exact (it is -hi, or Sterbenz), so e = fl(m sigma hi
// + (K - hi)) is the rounding error of hi (at most ulp(hi)) rounded once,
// 2^-104 of the result; rest = K.lo + m sigma r + fl(m h^2) sigma q (at
// most 2^-22.9 |y| + 2^-53 |K|, 2^-21.9 of the result) in two roundings,
// m h^2's, and lo = e + rest's: four of 2^-52 of 2^-21.9 the result.  K's
// lo is within 2^-106 of K, 1.5 times the result at most.  Relative to the
// result, then: y's error times |y|/|result| (1 for K = 0, 1/2 otherwise),
// and kFusedRounding.
constexpr double kFusedRounding = 0x1p-104 + 1.5 * 0x1p-106 + 4 * kUlp * 0x1.0bp-22;

struct arc_parts {
  double hi, e, rest;  // the result is hi + e + rest
};

CORVASA_FMA_INLINE arc_parts arc_fused(const dd::pair &K, double m, double sigma, const g_value &G) {
  const double gh = sigma * G.hi;
  const double hi = __builtin_fma(m, gh, K.hi);
  return {hi, __builtin_fma(m, gh, K.hi - hi), __builtin_fma(m * G.h2, sigma * G.q, __builtin_fma(m, sigma * G.r, K.lo))};
}

// Inner: v = a^2 = vh + vl exactly (two_prod: a^2 >= 2^-60), m = a for
// asin (K = 0), -x for acos (K = pi/2: |x G| <= pi/6).
constexpr double kAsinInnerProven = kGError + kFusedRounding;
constexpr double kAcosInnerProven = kGError / 2 + kFusedRounding;

// Outer: z = 1/2 - a/2 exact (Sterbenz: the fma rounds the exact value
// once), in [2^-54, 1/4]; s = sh + sl with sh = fl(sqrt z) faithful, R =
// fl(z - sh^2) by the FMA (2^-52 of it), and sl = R/(2 sh) = R w sh (1 +
// 2^-51) with w = 1/(1 - a) = 1/(2z) and sh^2 = z (1 + 2^-51): sl's term,
// R w sh sigma hi (R w P.hi for asin, R fl(sh fl(w sigma hi)) for acos),
// takes w's and two more roundings and R's, 6.5 of 2^-52 of |sl| <= 2^-52
// sh (its fma is counted with the sums'), and the Newton step's own
// (R/sh^2)^2/8, 2^-105: s within 2^-101 of itself.
constexpr double kRootError = 6.5 * kUlp * 0x1p-52 + 0x1p-105;
constexpr double kAsinOuterProven = 2 * (kGError + kRootError + kProductRounding) + kSumRounding;
constexpr double kAcosOuterProven = kGError + kRootError + kFusedRounding + kUlp * 0x1p-52;  // + sl's fma

// The bounds the rounding takes, by case.
constexpr double kAsinInnerBound = 0x1p-65, kAsinOuterBound = 0x1p-64;
constexpr double kAcosInnerBound = 0x1p-66, kAcosOuterBound = 0x1p-65;
static_assert(kAsinInnerProven <= kAsinInnerBound && kAsinOuterProven <= kAsinOuterBound, "asin's bounds");
static_assert(kAcosInnerProven <= kAcosInnerBound && kAcosOuterProven <= kAcosOuterBound, "acos's bounds");

// The pair as two registers: GCC would pack hi and lo into one vector,
// store it and read the halves back (a store-forwarding wait).
CORVASA_FMA_INLINE dd::pair in_registers(dd::pair v) {
  asm("" : "+x"(v.hi), "+x"(v.lo));
  return v;
}

// sqrtsd, correctly rounded in MXCSR's direction (the C function would
// check its argument for errno's sake, the builtin clear a vector first).
CORVASA_FMA_INLINE double square_root(double z) {
  double r;
  asm("vsqrtsd %1, %1, %0" : "=x"(r) : "x"(z));
  return r;
}

// Inner, 2^-30 <= a < 1/2: asin(a) = a G(a^2), acos(x) = pi/2 + (-x) G(x^2).
template <bool kCosine>
CORVASA_FMA_CODE inline dd::pair arc_inner(double x, double a) {
  const dd::pair v = dd::two_prod(a, a);
  const arc_parts p = arc_fused(kCosine ? kHalfPiPair : dd::pair{0, 0}, kCosine ? -x : a, 1, g_series<true>(v.hi, v.lo));
  return {p.hi, p.e + p.rest};
}

// Outer, 1/2 <= a < 1: sigma s G(z) with sigma = 2 or -2, the sign carried
// by G (exact, and ready before s): asin is pi/2 - 2 s G, acos 2 s G or pi
// - 2 s G by x's sign, chosen without a branch.
struct outer_case {
  dd::pair K;
  double sigma;
};

inline constexpr outer_case kAcosOuter[2] = {{{0, 0}, 2}, {kPiPair, -2}};

template <bool kCosine>
CORVASA_FMA_CODE inline dd::pair arc_outer(double a, bool neg) {
  const double z = __builtin_fma(-0.5, a, 0.5);
  const double sh = square_root(z);
  const double R = __builtin_fma(-sh, sh, z), w = 1 / (1 - a);
  const g_value G = g_series<false>(z, 0);
  if (!kCosine) return arc_sum(kHalfPiPair, arc_product(sh, R, w, -2, G));
  const outer_case &k = kAcosOuter[neg];
  const arc_parts p = arc_fused(k.K, sh, k.sigma, G);
  return {p.hi, p.e + __builtin_fma(R, sh * (w * (k.sigma * G.hi)), p.rest)};
}

// ---------------------------------------------------------------------------
// atan(a) = A + atan(t), t = th + tl, for 2^-30 <= a < 2^64.
struct atan_reduction {
  dd::pair A;  // atan(c), pi/2 or 0
  double th, tl;
};

// 2^-8 <= a < 2^8, a in [2^e, 2^(e+1)): c = 2^e (1 + (2i + 1)/64), a's
// significand's top five bits and a one, so a - c is exact and |a - c| <=
// 2^e/64.  |t| <= 1/129 (at a = 1), and |t| <= atan(a)/64 (at a = 2^-8,
// less above).
//   den = 1 + ac = dh + (1 + ac - dh) with dh = fl(1 + ac) by one fma: 1 -
// dh is exact (dh in [1, 2^17)), so dl = fl(ac + (1 - dh)) is its rounding,
// 2^-52 of |dl| <= ulp(dh): den within 2^-104.  th = fl(num/dh) is
// faithful, so R = num - th dh is a double and the fma gives it exactly;
// t - th = (R - th dl)/den =: tau, |tau| < 2^-51 |th|, and tl = fl(fl(R -
// th dl) fl(1/dh)) is within 3 roundings and dl/dh (2^-52) of tau, 2^-50
// |tau|, and R - th dl's rounding, 2^-52 of 2^-51 |th|.
constexpr double kCellT = 1.0 / 129 * 1.0000001;  // |t| in a cell
constexpr double kCellRatio = 0x1p-6;             // |t|/atan(a)
constexpr double kQuotientError = 0x1p-104 + 4 * kUlp * 0x1p-51 + kUlp * 0x1p-51;  // relative to |t|

inline constexpr double kCellMask = __builtin_bit_cast(double, 0xffff800000000000ull);      // a's top five bits
inline constexpr double kCellMidpoint = __builtin_bit_cast(double, 0x0000400000000000ull);  // and a one below

CORVASA_FMA_INLINE atan_reduction atan_cell(double a) {
  const dd::pair &A = kAtanPairs[(high_bits(a) >> 15) - ((1023u - 8) << 5)];
  const double c = with_bits(a, kCellMask, kCellMidpoint);
  const double num = a - c;
  const double dh = __builtin_fma(a, c, 1);
  const double dl = __builtin_fma(a, c, 1 - dh);
  const double th = num / dh;
  const double r = 1 / dh;
  const double R = __builtin_fma(-th, dh, num);
  return {A, th, __builtin_fma(-th, dl, R) * r};
}

// 2^8 <= a < 2^64: t = -1/a, th = fl(-1/a) faithful, R = -1 - th a exact,
// tl = fl(R fl(-th)) within 2 roundings of tau = R/a.  |t| <= 2^-8 <=
// atan(a) 2^-8.64.
constexpr double kLargeT = 0x1p-8;
constexpr double kLargeRatio = 0x1.48p-9;
constexpr double kLargeQuotientError = 2 * kUlp * 0x1p-51;

CORVASA_FMA_INLINE atan_reduction atan_large(double a) {
  const double th = -1 / a;
  const double R = __builtin_fma(-th, a, -1);
  return {kHalfPiPair, th, R * -th};
}

// atan(t) = th + tl + th s q(s) + rest, s = fl(th^2), q = -1/3 + s/5 - s^2/7
// + s^3/9 in Estrin form; the rest is t^11/11 and atan(th + tau) - atan(th)
// - tau, below tau t^2.  th s q <= |t| t^2/3 has its own error within 4.5
// roundings (s, th s, q's two outer steps, the coefficients' 2^-53).
//   A + th by fast_two_sum (|th| <= A/64 in a cell, A = 0 below 2^-8):
// 2^-104 of the sum; lo = fl(S.lo + fl(th s q + fl(Al + tl))): Al + tl <=
// 2^-51.9 A, the other two at most 2^-51 + t^2/3 2^-6 of the result: three
// roundings of 2^-52.  A's pair is within 2^-106 of atan(c) (2^-105.9 of the
// result).  Relative to |t|, then to the result.
constexpr double atan_series_error(double t) { return t * t * t * t * t * t * t * t * t * t / 11 + 4.5 * kUlp * t * t / 3; }
constexpr double kDroppedTau = 0x1p-51;  // tau t^2, relative to |t| and t^2
constexpr double atan_sum_error(double t, double ratio) {
  return 0x1p-104 + 3 * kUlp * (0x1p-51 + ratio * t * t / 3) + 0x1.13p-106;
}

constexpr double kAtanCellProven =
    kCellRatio * (atan_series_error(kCellT) + kDroppedTau * kCellT * kCellT + kQuotientError) + atan_sum_error(kCellT, kCellRatio);
constexpr double kAtanLargeProven = kLargeRatio * (atan_series_error(kLargeT) + kDroppedTau * kLargeT * kLargeT + kLargeQuotientError) +
                                    atan_sum_error(kLargeT, kLargeRatio);
// Below 2^-8, t = a and the result is a + a s q: the series and th s q's
// error relative to a (the result is within 2^-17 of it), lo's roundings.
constexpr double kAtanSmallProven = (atan_series_error(0x1p-8) + 2 * kUlp * 0x1.6ap-18) * 1.0001;
constexpr double kAtanFmaBound = 0x1p-66;
static_assert(kAtanCellProven <= kAtanFmaBound && kAtanLargeProven <= kAtanFmaBound && kAtanSmallProven <= kAtanFmaBound,
              "the rounding test must take at least the proven bounds");

CORVASA_FMA_INLINE dd::pair atan_sum(const atan_reduction &r) {
  const double s = r.th * r.th;
  const double s2 = s * s;
  // 1/9, -1/7, 1/5, -1/3 to nearest
  const double q = __builtin_fma(s2, __builtin_fma(s, 0x1.c71c71c71c71cp-4, -0x1.2492492492492p-3),
                                 __builtin_fma(s, 0x1.999999999999ap-3, -0x1.5555555555555p-2));
  const dd::pair S = dd::fast_two_sum(r.A.hi, r.th);
  return {S.hi, S.lo + __builtin_fma(r.th * s, q, r.A.lo + r.tl)};
}

// atan(a) as (hi + lo), hi a positive normal double, |lo| <= 2^-16 hi; ua
// is the upper half of a's bits.
CORVASA_FMA_INLINE dd::pair atan_kernel(double a, uint32_t ua) {
  if (ua < 0x3f700000u) return atan_sum({{0, 0}, a, 0});
  return atan_sum(ua < 0x40700000u ? atan_cell(a) : atan_large(a));
}

CORVASA_FMA_CODE inline dd::pair atan_kernel(double a) { return atan_kernel(a, high_bits(a)); }

}  // namespace inverse_trig_fma
}  // namespace runtime
}  // namespace corvasa
