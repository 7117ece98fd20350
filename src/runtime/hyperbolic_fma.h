// SPDX-License-Identifier: MIT
// cosh and tanh on the FMA path.  With a = |x| = n/16 + r, n = 16a to
// nearest (|r| <= 1/32, whatever MXCSR holds), C = cosh(n/16) and S =
// sinh(n/16) pairs from a table,
//   cosh a = C cosh r + S sinh r = C + S r + C r^2/2 + [C ev + S od] with
//   cosh r = 1 + r^2/2 + ev,  ev = r^4 (1/24 + r^2/720 + r^4/40320),
//   sinh r = r + od,          od = r^3 (1/6 + r^2/120 + r^4/5040 + r^6/362880),
// the first three terms split exactly (s1 = C + S r, then s2 = s1 + C
// r^2/2, r^2 by two_prod), the bracket and the tables' low parts in the
// low part, from 2^-26.  From 24 on e^-a is below 2^-69 of e^a and cosh a
// is e^a/2, exp's own kernel.
//   sinh keeps its integer path: S cosh r + C sinh r the same way (from 1/2)
// was faster in throughput but slower in latency than the integer path,
// which already runs faster than the C library's sinh in both.
//   tanh a = 1 - 2/(e^(2a) + 1) from exp's kernel at 2a, by one division
// and its exact remainder, for 1/2 <= a < 22.5625 (fewer operations than
// sinh over cosh).  All the other arguments take the integer path.
//
// Every bound holds in every MXCSR direction (double_double.h); they are
// relative to the exact value, the constexpr sums err by 2^-53 a step.
#pragma once

#include "exp_fma.h"

namespace corvasa {
namespace runtime {
namespace hyperbolic_fma {

#include "tables/hyperbolic_pairs.inc"  // NOLINT: the tables belong to this namespace

constexpr double kUlp = dd::kUlp;

// Where the methods change, as bits of a.
constexpr uint64_t kCoshStart = 0x3e50000000000000ull;  // 2^-26
constexpr uint64_t kHalf = 0x3fe0000000000000ull;       // 1/2
constexpr uint64_t kLarge = 0x4038000000000000ull;      // 24: e^-2a < 2^-69.2
constexpr uint64_t kLargeEnd = 0x4086200000000000ull;   // 708: e^a/2 below 2^1021
constexpr uint64_t kTanhEnd = 0x4036900000000000ull;    // 22.5625: the integer path's saturation

// The reduction, for 2^-26 <= a < 24: n = 16a to nearest by vroundsd's own
// rounding (imm 8: to nearest, no precision flag), 16a by adding 4 to a's
// exponent field (an integer addition), r = a - n/16 exact (a
// and n/16 are multiples of ulp(a), |r| <= 1/32 < 2^53 ulp(a); for n = 0, r
// = a).  u + ul = r^2 exactly (two_prod: r^2 >= 2^-114 or 0), hu = u/2.
struct reduced {
  double r, u, ul, hu;
  unsigned n;
};

CORVASA_FMA_INLINE reduced reduce(double a) {
  double nd;
  const double a16 = reinterpret_cast<dd::doubles>(dd::vector_bits(a) + dd::quads{4ull << 52, 0})[0];
  asm("vroundsd $8, %1, %1, %0" : "=x"(nd) : "x"(a16));
  const unsigned n = static_cast<unsigned>(dd::bits_of(nd + exp_fma::kShifter)) & 511;
  const double r = __builtin_fma(nd, -0.0625, a);
  const dd::pair u = dd::two_prod(r, r);
  return {r, u.hi, u.lo, u.hi * 0.5, n};
}

// The series' parts beyond r and r^2/2, shared by both values, |r| <= kR:
//   ev = ul/2 + u2 Pe, u2 = fl(u^2), Pe = 1/24 + u/720 + u2/40320: u2 within
// 3 2^-52 of r^4 (u's own 2^-52 twice, its rounding), Pe within 2.5 2^-52
// (a rounding each, 1/24's 2^-53), the fma 2^-52: 6.5 2^-52 of |ev| <=
// kEv, and the rest r^10/10!;
//   od = fl(fl(r u) Po), Po = 1/6 + u/120 + u2 (1/5040 + u/362880): r u
// within 2 2^-52 of r^3, Po within 2.5 2^-52, the product 2^-52: 5.5 2^-52
// of |od| <= kOd, and the rest r^11/11!.
constexpr double kR = 1.0 / 32;
constexpr double kEv = kR * kR * kR * kR / 24 * 1.0001;
constexpr double kOd = kR * kR * kR / 6 * 1.0001;
constexpr double kEvError = 6.5 * kUlp * kEv + kR * kR * kR * kR * kR * kR * kR * kR * kR * kR / 3628800 * 1.0001;
constexpr double kOdError = 5.5 * kUlp * kOd + kR * kR * kR * kR * kR * kR * kR * kR * kR * kR * kR / 39916800 * 1.0001;

struct series {
  double ev, od;
};

// 1/n! to nearest.
constexpr double kInv6 = 0x1.5555555555555p-3, kInv24 = 0x1.5555555555555p-5, kInv120 = 0x1.1111111111111p-7,
                 kInv720 = 0x1.6c16c16c16c17p-10, kInv5040 = 0x1.a01a01a01a01ap-13, kInv40320 = 0x1.a01a01a01a01ap-16,
                 kInv362880 = 0x1.71de3a556c734p-19;

CORVASA_FMA_INLINE series series_of(const reduced &v) {
  const double u2 = v.u * v.u;
  const double pe = __builtin_fma(u2, kInv40320, __builtin_fma(v.u, kInv720, kInv24));
  const double po = __builtin_fma(u2, __builtin_fma(v.u, kInv362880, kInv5040), __builtin_fma(v.u, kInv120, kInv6));
  return {__builtin_fma(u2, pe, v.ul * 0.5), (v.r * v.u) * po};
}

// Y cosh r + X sinh r for the pairs Y = C, X = S, as hi + lo:
//   s1 = fl(Yh + Xh r), Yh - s1 exact (Sterbenz: |X r| <= Y/2 in the ranges
// taken), err1 = fl(Xh r + (Yh - s1)), the residual below ulp(s1) rounded
// at 2^-52 of that; s2 = fl(s1 + Yh hu), s1 - s2 exact, err2 the same;
//   lo = (err1 + err2) + ((Yl (1 + hu) + Xl r) + (Yh ev + Xh od)).
// With sigma = Y/V and rho = X/V at most (V the value), relative to V:
// the tables' pairs within 2^-106; the residuals' roundings 2^-102 sigma;
// Yl ev and Xl od left out; the series' errors; and lo's roundings, Xh od
// and the four sums: 4 2^-52 of rho kOd and 3 of sigma kEv, the rest below
// 2^-100.  |lo| <= sigma kEv + rho kOd + 2^-50 sigma of V (2^-17.5 for
// cosh, within dd::round's 2^-16).
constexpr double value_error(double sigma, double rho) {
  return 0x1p-106 * (sigma + rho) + 0x1p-102 * sigma + kUlp / 2 * (sigma * kEv + rho * kOd) + sigma * kEvError +
         rho * kOdError + kUlp * (4 * rho * kOd + 3 * sigma * kEv) + 0x1p-100 * (sigma + rho);
}

CORVASA_FMA_INLINE dd::pair value_of(const reduced &v, const series &z, const dd::pair &y, const dd::pair &x) {
  const double s1 = __builtin_fma(x.hi, v.r, y.hi);
  const double err1 = __builtin_fma(x.hi, v.r, y.hi - s1);
  const double s2 = __builtin_fma(y.hi, v.hu, s1);
  const double err2 = __builtin_fma(y.hi, v.hu, s1 - s2);
  const double lows = __builtin_fma(x.lo, v.r, __builtin_fma(y.lo, v.hu, y.lo));
  return {s2, (err1 + err2) + (lows + __builtin_fma(y.hi, z.ev, x.hi * z.od))};
}

// cosh, 2^-26 <= a < 24: V >= C - S/32 >= 0.968 C and S <= C, so sigma,
// rho <= 1/0.968.  (C >= 1, V >= 1: below, n = 0, S = 0, V = cosh r.)
constexpr double kCoshSigma = 1 / 0.968;
constexpr double kCoshProven = value_error(kCoshSigma, kCoshSigma);
// C, S for n.
CORVASA_FMA_INLINE dd::pair cosh_pair(unsigned n) { return {kCoshPairs.hi[n], kCoshPairs.lo[n]}; }
CORVASA_FMA_INLINE dd::pair sinh_pair(unsigned n) { return {kSinhPairs.hi[n], kSinhPairs.lo[n]}; }

CORVASA_FMA_INLINE dd::pair cosh_of(double a) {
  const reduced v = reduce(a);
  return value_of(v, series_of(v), cosh_pair(v.n), sinh_pair(v.n));
}

// tanh a = 1 - f for 1/2 <= a < 22.5625, f = 2/(E + 1) in (2^-64, 0.538],
// E = e^(2a) = 2^q (s + lo) from exp's pair (2a exact, q >= 1):
//   E + 1 = 2^q (s + 2^-q + lo): s + 2^-q split by fast_two_sum (s > 0.99 >
// 2^-q), its low part plus lo rounded (2^-52 of 2^-51 + kLo over s >=
// 0.997), split again so that the low part is below ulp: den = dh + dl
// within kExpPairProven E/(E + 1) + 2^-71 of E + 1, relatively;
//   f = p/den, p = 2^(1-q): gh = fl(p/dh), faithful in any direction, so
// rem = p - gh dh is exact (fma); f - gh = (rem - gh dl)/den, taken as
// fl(rem - gh dl) (below 2^-51 p) times gh/p (1/dh within 2^-52, exact from
// gh): the rounding, that error and dl/dh, each 2^-102 of f;
//   1 - f: fast_two_sum(1, -gh) within 2^-104; a high part of 1 (f below
// 2^-53) becomes its predecessor, the 2^-53 moving to the low part, so that
// hi lies in the value's binade; the low part's sums round at 2^-103 of
// tanh a >= 0.46.  f's error counts f/(1 - f) <= 2/(e + 1)/(1 - 2/(e + 1))
// = 1.1640 times relative to tanh a.
constexpr double kDenominator = exp_fma::kExpPairProven + kUlp * (0x1p-51 + exp_fma::kLo) / 0.997 + 2 * 0x1p-104;
constexpr double kTanhProven = 1.1641 * (kDenominator + 3 * 0x1p-102) + 0x1p-104 + 0x1p-103 / 0.46;

CORVASA_FMA_INLINE dd::pair tanh_of(double a) {
  const exp_fma::reduced r = exp_fma::reduce(2 * a);
  const dd::pair e = exp_fma::exp_pair(r);
  // 2^-q, 2^(1-q) and 2^(q-1) from q 2^52.
  const double m = reinterpret_cast<dd::doubles>(dd::quads{0x3ff0000000000000ull, 0} - r.scale)[0];
  const double p = reinterpret_cast<dd::doubles>(dd::quads{0x4000000000000000ull, 0} - r.scale)[0];
  const double inv_p = reinterpret_cast<dd::doubles>(dd::quads{0x3fe0000000000000ull, 0} + r.scale)[0];
  const dd::pair d0 = dd::fast_two_sum(e.hi, m);
  const dd::pair d = dd::fast_two_sum(d0.hi, d0.lo + e.lo);
  const double gh = p / d.hi;
  const double rem = __builtin_fma(-gh, d.hi, p);
  const double gl = __builtin_fma(-gh, d.lo, rem) * (gh * inv_p);
  const dd::pair t = dd::fast_two_sum(1, -gh);
  constexpr double kBelowOne = 0x1.fffffffffffffp-1;
  const double hi = t.hi < kBelowOne ? t.hi : kBelowOne;
  return {hi, ((t.hi - hi) + t.lo) - gl};
}

// e^a/2 for 24 <= a <= 708, as cosh a there: exp's bound and
// e^-48 over 1 - e^-48, the part left out.
constexpr double kLargeProven = exp_fma::kExpFmaProven + 0x1.2p-69;

// The bounds the rounding tests take.
constexpr double kCoshBound = 0x1p-66, kTanhBound = 0x1p-66, kLargeBound = 0x1p-66;
static_assert(kCoshProven <= kCoshBound && kTanhProven <= kTanhBound && kLargeProven <= kLargeBound,
              "the rounding tests must take at least the proven bounds");

}  // namespace hyperbolic_fma
}  // namespace runtime
}  // namespace corvasa
