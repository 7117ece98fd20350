// SPDX-License-Identifier: MIT
// log x on the FMA path, for log and log10 and for pow:
//   x = 2^E m,  m r = 1 + t exactly,  log x = E ln2 - log r + log1p(t),
// m in [0.6875 - 2^-10, 1.375 - 2^-9) and r a short reciprocal from one of
// 256 cells of m (log_pairs.inc), so that t = fma(m, r, -1) is exact and
// |t| <= kLogLargestReduced (2^-8.55).  The cell holding 1, [1 - 2^-10, 1 +
// 2^-9), has r = 1: there t = x - 1 and no table term is added, so the
// value stays relatively accurate however close x is to 1.  E ln2_hi - log
// r's high part is exact (both on multiples of 2^-42); the rest of both
// goes into a small term.  Then log1p(t) = t - t^2/2 + t^3 q(t) by its
// series, t^2 exact (two_prod), the sums split with fast_two_sum.
//
// Two kernels share the reduction: log_short for log and log10 (2^-65.6),
// and log_accurate for pow (2^-77), which also keeps t^3/3 in the leading
// pair and returns a normalised pair.
//
// Every bound is relative to |log x| and holds in every MXCSR rounding
// direction (an error below 2^-52 per operation, double_double.h).  Errors
// of the form c |t|^k become relative errors c R_k with R_k =
// kLogReducedPowerOverLog[k], the largest |t|^k / |log x| over all x,
// which the table's generator computes cell by cell (R_0: outside the cell
// of 1, where |log x| >= 2^-10).  R_k is about 2^(-9 (k - 1)): it is
// reached in the cells next to 1, where |t| and |log x| are both near 2^-9.
// The constexpr arithmetic that sums the bounds errs by 2^-53 a step, far
// inside the margins.
#pragma once

#include "double_double.h"

namespace corvasa {
namespace runtime {
namespace log_fma {

#include "tables/log_pairs.inc"  // NOLINT: the tables belong to this namespace

constexpr double kUlp = dd::kUlp;
constexpr double kT = kLogLargestReduced;
constexpr const double *kR = kLogReducedPowerOverLog;

// ---------------------------------------------------------------------------
// The reduction, for the bits u of a positive normal double and an exponent
// offset: x = from_bits(u) 2^-scale, |E| <= 1024 + scale < 2^11 (scale <= 64).
//   high = E ln2_hi + (-log r)_hi, exact: both terms are multiples of 2^-42
// and |high| < 2^10, 52 bits.  low = fl(E ln2_lo + (-log r)_lo): the table's
// low parts (|lo| <= 2^-43) are within 2^-97 of -log r - hi, ln2_lo within
// 2^-97 of ln2 - ln2_hi (|ln2_lo| < 2^-44), and the fma adds 2^-52 of |low|
// <= (|E| + 1) 2^-43; for E = 0 it is exact, and in the cell of 1 low = 0.
// Relative to |log x|: for E = 0, 2^-97 R_0 (outside the cell of 1); for E
// != 0, (|E| + 1) (2^-97 + 2^-95) / |log x| with (|E| + 1)/|log x| <=
// kEOverLog (largest at |E| = 1, where |log x| >= kLogLeastFarLog; for |E|
// >= 2, |log x| >= |E| ln2 - 0.38 >= (|E| + 1)/3).
struct reduced {
  double t;     // m r - 1, exact
  double high;  // E ln2_hi - (log r)_hi, exact; 0 in the cell of 1 for E = 0
  double low;   // the rest of E ln2 - log r
};

constexpr double kEOverLog = 2 / kLogLeastFarLog;
constexpr double kLowError = 0x1p-97 * kR[0] + (0x1p-97 + 0x1p-95) * kEOverLog;
// |low| / |log x|, for the roundings of sums that hold low.
constexpr double kLowOverLog = 0x1p-43 * kR[0] + 0x1p-43 * (1 + 0x1p-52) * kEOverLog;

CORVASA_FMA_INLINE reduced reduce(uint64_t u, int scale) {
  const uint64_t tmp = u - kLogPairOffset;
  // The cell (tmp >> 44) & 255 by its byte offset.
  const LogCell &c = *reinterpret_cast<const LogCell *>(reinterpret_cast<const char *>(kLogCells) +
                                                          ((tmp >> (44 - 5)) & (255u << 5)));
  static_assert(sizeof(LogCell) == 32, "cells of 32 bytes");
  const int e = static_cast<int>(static_cast<int64_t>(tmp) >> 52) - scale;
  const double m = dd::double_of(u - (tmp & 0xfff0000000000000ull));  // m 2^E = x
  const double ed = static_cast<double>(e);
  return {__builtin_fma(m, c.r, -1.0), __builtin_fma(ed, kLn2High, c.minus_log_hi),
          __builtin_fma(ed, kLn2Low, c.minus_log_lo)};
}

// ---------------------------------------------------------------------------
// The leading sums, shared by both kernels: high + t and then - t^2/2.
//   fast_two_sum(high, t) needs |high| >= |t| or high = 0: for E != 0
// |high| >= ln2 - 0.376 > kT; for E = 0 the generator checks |(-log r)_hi|
// >= |t| in every cell but the cell of 1, where high = 0.  The second,
// with h = -s/2 (s = fl(t^2), halved exactly), needs |a| >= |h|: in the
// cell of 1 with E = 0, a = t and |t| > t^2; elsewhere |log x| >= 2^-10
// and a is within |t|^2 (1 + |t|) + |low| + 2^-52 |a| of it, so |a| >
// 2^-10.01 > kT^2.  Each errs by 2^-104 of its sum, and the sums stay below
// kHighOverLog |log x|: a and b differ from log x by at most (R_2 + R_3 +
// kLowOverLog) |log x| + 2^-52 |a|, and R_2 = 2^-8.99 is the largest term.
// (lo holds each error, |lo| <= 2^-52 of its sum.)
constexpr double kHighOverLog = 1 + 0x1.1p-9;
constexpr double kLeadingSumsError = 2 * 0x1p-104 * kHighOverLog;

// ---------------------------------------------------------------------------
// log_short: log1p(t) = t - t^2/2 + t^3 q(t), q = 1/3 - t/4 + t^2/5 - t^3/6
// + t^4/7, in Estrin form; the rest of the series is below |t|^8/8 / (1 -
// |t|).  The coefficients are within 2^-53 of theirs (1/4 exact).
constexpr double kShortTruncation = kR[8] / 8 / (1 - kT);
constexpr double kShortCoefficients = 0x1p-53 * (kR[3] / 3 + kR[5] / 5 + kR[6] / 6 + kR[7] / 7);
// q from fl(t^2) (2^-52 of t^2) and s2 = fl(s^2) (3 2^-52 of t^4):
// A = fl(1/3 - t/4), B = fl(1/5 - t/6), I = fl(s B + A), q = fl(s2/7 + I),
// each rounding 2^-52 of its value, B's and s's errors times the other.
constexpr double kShortA = 1.0 / 3 + kT / 4, kShortB = 1.0 / 5 + kT / 6;
constexpr double kShortI = kShortA + kT * kT * kShortB;
constexpr double kShortQ = kShortI + kT * kT * kT * kT / 7;  // |q|
constexpr double kShortQError = kUlp * (kShortA + 2 * kT * kT * kShortB + kShortI + 3 * kT * kT * kT * kT / 7 + kShortQ);
// t3 = fl(s t), within 2^-51 (1 + 2^-52) of t^3, times q; inner = fl(low -
// s_lo/2) rounds 2^-52 of |low| + 2^-53 t^2 (|s_lo| <= 2^-52 t^2), fl(inner
// + a.lo) 2^-52 of that and |a.lo| <= 2^-52 |a|; tail = fl(t3 q + ...)
// rounds 2^-52 of |tail|; lo = fl(tail + b.lo) 2^-52 of |tail| + 2^-52 |b|.
// Relative: |t|^3 -> R_3, t^2 -> R_2, low -> kLowOverLog.
constexpr double kShortInner = kLowOverLog + 0x1p-53 * kR[2];  // |low - s_lo/2| / |log x|
constexpr double kShortTail = kShortQ * (1 + 0x1p-50) * kR[3] + kShortInner + 0x1p-52 * kHighOverLog;  // |tail| / |log x|
constexpr double kShortEvaluation = kShortQError * kR[3] + 0x1p-51 * (1 + 0x1p-52) * kShortQ * kR[3] +
                                    kUlp * kShortInner + kUlp * (kShortInner + 0x1p-52 * kHighOverLog) +
                                    kUlp * kShortTail + kUlp * (kShortTail + 0x1p-52 * kHighOverLog);
constexpr double kLogShortProven =
    kShortTruncation + kShortCoefficients + kShortEvaluation + kLowError + kLeadingSumsError;
// The truncation is tight where |t| and |log x| are both near 2^-9 (the
// cells next to 1): there |t|^8/8 / |log x| = 2^-66.
constexpr double kLogFmaBound = 0x1.5p-66;  // what log's rounding test takes
static_assert(kLogShortProven <= kLogFmaBound, "the rounding test must take at least the proven bound");
// |lo| / |hi|, for dd::round (at most 2^-16) and for log10's product.
constexpr double kShortLoOverHi = (kShortTail + 2 * 0x1p-52 * kHighOverLog) / (1 - 0x1p-8);
static_assert(kShortLoOverHi <= 0x1p-16, "dd::round takes |lo| <= 2^-16 hi");

// The value log x, hi + lo, |lo| <= kShortLoOverHi |hi|, hi normal for x !=
// 1 (|log x| >= 2^-53).
CORVASA_FMA_INLINE dd::pair log_short(const reduced &r) {
  const double t = r.t;
  const double s = t * t;
  const double s_lo = __builtin_fma(t, t, -s);
  const double q = __builtin_fma(s * s, 0x1.2492492492492p-3,
                                 __builtin_fma(s, __builtin_fma(t, -0x1.5555555555555p-3, 0x1.999999999999ap-3),
                                               __builtin_fma(t, -0.25, 0x1.5555555555555p-2)));
  const dd::pair a = dd::fast_two_sum(r.high, t);
  const dd::pair b = dd::fast_two_sum(a.hi, -0.5 * s);
  const double tail = __builtin_fma(s * t, q, __builtin_fma(-0.5, s_lo, r.low) + a.lo);
  return {b.hi, tail + b.lo};
}

// ---------------------------------------------------------------------------
// log10 x = log x / ln10: (hi + lo) (c_hi + c_lo), c_hi + c_lo within 2^-108
// of 1/ln10 = 0.434 (2^-106.7 relatively), |c_lo| < 2^-55 c_hi.  p =
// two_prod(hi, c_hi) exact; w = fl(lo c_hi + p.lo) rounds 2^-52 of (rho +
// 2^-52) |hi c_hi| (rho the bound on |lo| / |hi|), fl(hi c_lo + w) 2^-52 of
// (2^-55 + rho + 2^-52); lo c_lo, dropped, is below rho 2^-55 |hi c_hi|.
// All relative to |hi c_hi|, within 1 + rho of |log10 x| (1 + 2^-17 is
// used).
constexpr double log10_error(double rho) {
  return (0x1.3p-107 + kUlp * (rho + kUlp) + kUlp * (0x1p-55 + rho + kUlp) + rho * 0x1p-55) * (1 + 0x1p-17);
}
constexpr double kLog10ShortProven = kLogShortProven + log10_error(kShortLoOverHi) + kLogShortProven * 0x1p-60;
constexpr double kLog10FmaBound = 0x1.6p-66;  // what log10's rounding test takes
static_assert(kLog10ShortProven <= kLog10FmaBound, "the rounding test must take at least the proven bound");
static_assert(kInvLn10.lo < 0x1p-55 * kInvLn10.hi && kInvLn10.lo > -0x1p-55 * kInvLn10.hi, "|c_lo| < 2^-55 c_hi");

CORVASA_FMA_INLINE dd::pair times_inv_ln10(const dd::pair &v) {
  const dd::pair p = dd::two_prod(v.hi, kInvLn10.hi);
  return {p.hi, __builtin_fma(v.hi, kInvLn10.lo, __builtin_fma(v.lo, kInvLn10.hi, p.lo))};
}

// ---------------------------------------------------------------------------
// log_accurate, for pow: log1p(t) = t - t^2/2 + t^3/3 + t^4 q4(t), q4 =
// -1/4 + t/5 - t^2/6 + t^3/7 - t^4/8 + t^5/9, the rest below |t|^10/10 / (1
// - |t|).  t^3 = c.hi + c.lo + s_lo t exactly (c = two_prod(s, t)), and
// c.hi/3 = d.hi + d.lo + c.hi (1/3 - third), d = two_prod(c.hi, third),
// third = fl(1/3) = (1 - 2^-54)/3, so 1/3 - third = 2^-54/3 (its double
// within 2^-53 of it).  d.hi joins the leading pair by a third fast_two_sum
// (|d.hi| <= |t|^3/3, far below |b|), and the pair is normalised at the end.
constexpr double kAccurateTruncation = kR[10] / 10 / (1 - kT);
constexpr double kAccurateCoefficients = 0x1p-53 * (kR[5] / 5 + kR[6] / 6 + kR[7] / 7 + kR[9] / 9);
// The rest of t^3/3, x = fl(fl(fl(s_lo t + c.lo) third + d.lo) ... ): every
// term below 2^-51 |t|^3, three roundings of 2^-52 of that, third's 2^-54 and
// 2^-54/3's 2^-53 (2^-105 |t|^3 at most in all).
constexpr double kCubeError = (3 * 0x1p-52 * 0x1p-51 + 0x1p-105) * kR[3];
// q4 as q: A = fl(-1/4 + t/5), B = fl(-1/6 + t/7), C = fl(-1/8 + t/9), I =
// fl(s B + A), q4 = fl(s2 C + I); s2 = fl(s^2) within 3 2^-52 of t^4.
constexpr double kAccA = 0.25 + kT / 5, kAccB = 1.0 / 6 + kT / 7, kAccC = 0.125 + kT / 9;
constexpr double kAccI = kAccA + kT * kT * kAccB;
constexpr double kAccQ = kAccI + kT * kT * kT * kT * kAccC;  // |q4|
constexpr double kAccQError = kUlp * (kAccA + 2 * kT * kT * kAccB + kAccI + kT * kT * kT * kT * (kAccC + 3 * kAccC) + kAccQ);
// tail = fl(fl(s2 q4 + x) + fl(low - s_lo/2)): roundings of 2^-52 of each;
// lo = fl(fl(fl(a.lo + b.lo) + g.lo) + tail): 2^-52 of the sums' errors
// (each <= 2^-52 of its sum) and of |tail|.
constexpr double kAccTail = kAccQ * (1 + 0x1p-50) * kR[4] + 0x1p-50 * kR[3] + 0x1p-53 * kR[2] + kLowOverLog;
constexpr double kAccEvaluation = kAccQError * kR[4] + 3 * kUlp * kAccQ * kR[4] + kCubeError +
                                  kUlp * (kAccQ * (1 + 0x1p-50) * kR[4] + 0x1p-50 * kR[3]) +  // s2 q4 + x
                                  kUlp * (kLowOverLog + 0x1p-53 * kR[2]) + kUlp * kAccTail +  // low - s_lo/2, tail
                                  kUlp * 3 * 0x1p-52 * kHighOverLog + kUlp * (kAccTail + 3 * 0x1p-52 * kHighOverLog);
// Three leading fast_two_sums and the final one, 2^-104 of their sums each.
constexpr double kLogAccurateProven = kAccurateTruncation + kAccurateCoefficients + kAccEvaluation + kLowError +
                                      4 * 0x1p-104 * kHighOverLog;
// The q4 evaluation and t^4's rounding dominate (2^-78.6 each) where |t| and
// |log x| are both near 2^-9.
constexpr double kLogAccurateBound = 0x1p-77;
static_assert(kLogAccurateProven <= kLogAccurateBound, "pow's bound on log x");

// For pow: log x = hi + lo within kLogAccurateBound |log x|, |lo| <= 2^-52
// |hi| (fast_two_sum's lo is at most ulp(hi)), for x = from_bits(u) 2^-scale
// with u the bits of a positive normal double and 0 <= scale <= 64 (a
// subnormal scaled up), x != 1 (for x = 1 both are 0).  hi is normal, or
// zero for x = 1, and |hi| < 745.2.  No SSE operation raises anything but
// precision, whatever MXCSR holds.
CORVASA_FMA_INLINE dd::pair log_accurate(uint64_t u, int scale) {
  constexpr double kThird = 0x1.5555555555555p-2, kThirdLow = 0x1.5555555555555p-56;  // 1/3 - kThird = 2^-54/3
  const reduced r = reduce(u, scale);
  const double t = r.t;
  const double s = t * t;
  const double s_lo = __builtin_fma(t, t, -s);
  const double s2 = s * s;
  const double q4 = __builtin_fma(s2, __builtin_fma(t, 0x1.c71c71c71c71cp-4, -0.125),
                                  __builtin_fma(s, __builtin_fma(t, 0x1.2492492492492p-3, -0x1.5555555555555p-3),
                                                __builtin_fma(t, 0x1.999999999999ap-3, -0.25)));
  const dd::pair c = dd::two_prod(s, t);
  const dd::pair d = dd::two_prod(c.hi, kThird);
  const double cube_rest = __builtin_fma(c.hi, kThirdLow, __builtin_fma(__builtin_fma(s_lo, t, c.lo), kThird, d.lo));
  const dd::pair a = dd::fast_two_sum(r.high, t);
  const dd::pair b = dd::fast_two_sum(a.hi, -0.5 * s);
  const dd::pair g = dd::fast_two_sum(b.hi, d.hi);
  const double tail = __builtin_fma(s2, q4, cube_rest) + __builtin_fma(-0.5, s_lo, r.low);
  return dd::fast_two_sum(g.hi, ((a.lo + b.lo) + g.lo) + tail);
}

}  // namespace log_fma
}  // namespace runtime
}  // namespace corvasa
