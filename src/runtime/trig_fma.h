// SPDX-License-Identifier: MIT
// tan on the FMA path, for 2^-30 <= |x| < 2^20:
//   x = k pi/512 + h,  |h| <= pi/1024 (1 + 2^-23),  k = 256 q + j, -128 <= j < 128,
//   tan(j pi/512 + h) = N/D,  N = T + t,  D = 1 - T t,  T = tan(j pi/512), t = tan h,
// so that tan x = N/D for even q and -D/N for odd q (tan x = -cot(x - pi/2)).
// T is a double-double from a table, t = h + h^3 (1/3 + 2h^2/15 + 17h^4/315)
// with h a pair, and the quotient a double-double division: one reciprocal
// of the denominator's high part and the residual by fma.
//
// The bound, relative to tan x, holds in every MXCSR rounding direction (an
// error below 2^-52 per operation, double_double.h); the constexpr
// arithmetic that sums it errs by 2^-53 a step, far inside the margin.
#pragma once

#include "double_double.h"

namespace corvasa {
namespace runtime {
namespace trig_fma {

#include "tables/trig_pairs.inc"  // NOLINT: the tables belong to this namespace

constexpr double kUlp = dd::kUlp;
constexpr double abs(double v) { return v < 0 ? -v : v; }

// ---------------------------------------------------------------------------
// Reduction: x = k pi/512 + h for |x| < 2^20, h a pair hh + hl.
//
// k = fl(x 512/pi) to the nearest integer (nearest_integer: roundsd's own
// mode, whatever MXCSR says, and exact).  512/pi to nearest errs by 2^-53, the product by
// 2^-52, so |x 512/pi - fl(x 512/pi)| <= kMaxK 1.5 2^-52 = kCellError and
// |h| <= (1/2 + kCellError) pi/512 <= kH, |k| <= kMaxK.
constexpr double kMaxArgument = 0x1p20;
constexpr double kMaxK = 0x1.46p27;                                // 2^20 512/pi = 0x1.45f3p27, plus 1/2
constexpr double kCellError = kMaxK * 1.5 * kUlp * (1 + 0x1p-50);  // 2^-24.07
constexpr double kStepBound = 0x1.922p-8;                          // pi/512 = 0x1.921fbp-8
constexpr double kH = kStepBound * (0.5 + kCellError);             // 2^-8.348
static_assert(kStepHigh < kStepBound && kMaxArgument * kInvStep + 0.5 < kMaxK, "the reduction's ranges");

// pi/512 = C1 + C2 + C3 + rest: C1 to nearest in [2^-8, 2^-7), a multiple
// of 2^-60; |C2| <= 2^-61, |C3| <= 2^-117, |rest| <= 2^-171 (half an ulp of C3).
constexpr double kMidBound = 0x1p-61, kLowBound = 0x1p-117, kStepRest = 0x1p-171;
static_assert(abs(kStepMid) <= kMidBound && abs(kStepLow) <= kLowBound && abs(kStepLow) >= 0x1p-118,
              "the parts of pi/512");

// a = x - k C1 is exact: k C1 is a multiple of 2^-60, and so is x from
// 2^-8 on (below, |x| 512/pi < 0.64 and k = 0 unless |x| >= 2^-9, with x a
// multiple of 2^-61; a multiple of 2^-62 at k = 0, a = x); |a| <= kH (1 +
// 2^-50) fits in 53 bits of 2^-61.
//   hh = fl(a - k C2) errs by e1 = a - k C2 - hh, |e1| <= 2^-52 |hh|.
//   d = fl(a - hh) is exact when |k C2| <= |a|/2 (Sterbenz: hh then lies in
// [a/2, 2a]); otherwise |a - hh| <= kMaxK 2^-61 + |e1| (kUncancelledError,
// its rounding: only for |h| below 2^-31, see kMinRemainder).
//   g = fl(d - k C2) = e1 to 2^-52 |e1|; hl = fl(g - k C3), to 2^-52 (|g| +
// kMaxK 2^-117); C's rest costs kMaxK 2^-171.
constexpr double kUncancelledError = kUlp * (kMaxK * kMidBound + kUlp * kH);
constexpr double kResidualError = kUlp * (kUlp * kH + kUncancelledError);
constexpr double kTailRounding = kUlp * (kUlp * kH * 1.0001 + kMaxK * kLowBound);
constexpr double kReductionAbsolute = kUncancelledError + kResidualError + kTailRounding + kMaxK * kStepRest;  // 2^-85.65

// Near a multiple of pi/2 (j = 0) the remainder must be known relative to
// itself: |hh| >= kMinRemainder (smaller ones take the integer path) makes
// |a| >= |hh| (1 - 2^-52) - kMaxK 2^-61 >= 2 kMaxK 2^-61, so d is exact and
// kUncancelledError does not arise; the rest, relative to hh:
constexpr double kMinRemainder = 0x1p-30;
static_assert(3 * kMaxK * kMidBound <= kMinRemainder * (1 - 0x1p-51), "d is exact from kMinRemainder on");
constexpr double kReductionRelative =
    kUlp * kUlp + kUlp * (kUlp * 1.0001 + kMaxK * kLowBound / kMinRemainder) + kMaxK * kStepRest / kMinRemainder;  // 2^-103.9
// |hl| <= kHl |hh| for |hh| >= kMinRemainder.
constexpr double kHl = (kUlp + (kUncancelledError + kMaxK * kLowBound) / kMinRemainder) * 1.0001;  // 2^-51.8

// v rounded to the nearest integer, ties to even, by roundsd's own rounding
// (immediate 8: that mode, precision exception suppressed), whatever MXCSR
// says; exact.
CORVASA_FMA_INLINE double nearest_integer(double v) {
  double n;
  asm("vroundsd $8, %1, %1, %0" : "=x"(n) : "x"(v));
  return n;
}

struct reduced {
  dd::pair h;   // x - k pi/512 = h.hi + h.lo, within kReductionAbsolute
  double cell;  // k + 128 + 1.5 2^52: its low 32 bits are k + 128
};

CORVASA_FMA_INLINE reduced reduce(double x) {
  constexpr double kCellShifter = 0x1.8p52 + 128;
  const double k = nearest_integer(x * kInvStep);
  const double a = __builtin_fma(-k, kStepHigh, x);
  const double hh = __builtin_fma(-k, kStepMid, a);
  const double g = __builtin_fma(-k, kStepMid, a - hh);
  return {{hh, __builtin_fma(-k, kStepLow, g)}, k + kCellShifter};
}

// A double's low 32 bits (on 32-bit x86 from its SSE register, without a
// trip through memory).
CORVASA_FMA_INLINE uint32_t low_word(double d) {
#if defined(__x86_64__)
  return static_cast<uint32_t>(dd::bits_of(d));
#else
  typedef double doubles __attribute__((vector_size(16)));
  typedef uint32_t words __attribute__((vector_size(16)));
  return reinterpret_cast<words>(doubles{d, d})[0];
#endif
}

// ---------------------------------------------------------------------------
// tan h = hh + w q1 + w z C7 + hl (1 + z) = th + tl, with z = fl(hh^2), w =
// fl(hh z), q1 = fl(C3 + z C5) and th = fl(hh + w q1), tl in doubles:
//   r = fl(w q1 + (hh - th)), hh - th exact (Sterbenz: th/hh in [1, 1 +
//   2^-18]), the rounding error of th, at most an ulp: its own rounding
//   2^-104;
//   tl = fl(r + fl(fl(w z) fl(z C7) + fl(hl z + hl))).
// For |hh| >= kMinRemainder, relative to hh (|tan h| >= |hh| (1 - 2^-51)):
//   the series' rest 62/2835 hh^8 (its terms fall by 0.41 z): kSeriesRest;
//   w = hh^3 (1 + 2^-51) and C3 = 1/3 + 2^-55 (kZ 1/3 the cube's factor),
//   q1's rounding 2^-54 (q1 < 1/2), z C5's 2/15 2^-52 + 2^-56 (times z^2);
//   hl (1 + z) for hl (1 + tan^2 hh): hl (2/3 z^2 + 2^-52 z) and hl^2 hh;
//   the rest at 2^-52 of what they round: r (2^-104), hl z + hl, the z^3
//   term's factors and sum (2^-50 of 0.054 z^3), tl (2^-52 of kTl).
// The z^3 term is below 2^-37.6 hh, and so is tl: kTl.
constexpr double kZ = kH * kH * (1 + 0x1p-50);  // 2^-16.696
constexpr double kSeriesRest = 62.0 / 2835 * kZ * kZ * kZ * kZ * 1.0001;
constexpr double kTl = kUlp * 1.0001 + 0.0541 * kZ * kZ + kHl * 1.0001;  // 2^-37.6
constexpr double kCubeError = kZ * (0x1p-51 * 1.0001 * 0.33334 + 0x1p-55 + 0x1p-54 + kZ * (2.0 / 15 * kUlp + 0x1p-56));
constexpr double kTailSum = kHl * (0.6667 * kZ * kZ + kUlp * kZ + kHl * kZ) + kUlp * kUlp * 1.0001 +
                            kUlp * kHl * (1 + kZ) + 0x1p-49 * 0.0541 * kZ * kZ * kZ + kUlp * kTl;
constexpr double kRemainderError = (kSeriesRest + kCubeError + kTailSum) / (1 - 0x1p-51);  // 2^-68.6

CORVASA_FMA_INLINE dd::pair tan_remainder(const dd::pair &h) {
  const double z = h.hi * h.hi;
  const double w = h.hi * z;
  const double q1 = __builtin_fma(z, kTanC5, kTanC3);
  const double th = __builtin_fma(w, q1, h.hi);
  const double own = __builtin_fma(w, q1, h.hi - th);
  const double rest = __builtin_fma(w * z, z * kTanC7, __builtin_fma(h.lo, z, h.lo));
  return {th, own + rest};
}

// ---------------------------------------------------------------------------
// N = T + t and D = 1 - T t from T = Th + Tl (within 2^-106 of tan(j
// pi/512), |T| <= 1) and t = th + tl:
//   N = fast_two_sum(Th, th) + fl(Tl + tl), valid as |Th| >= tan(pi/512) >=
//   |th| for j != 0 and Th = 0 for j = 0; D = fl(1 - Th th) + [fl(fl(1 -
//   Th th - fl(1 - Th th))) - fl(Th tl + fl(Tl th))], 1 - fl(1 - Th th)
//   exact (Sterbenz), Tl tl dropped.
// For j != 0 the sum cannot cancel: |N| >= tan(pi/512) - tan kH >= (1/2 -
// 2^-24) pi/512, so |T| <= 2.0001 |N|, |t| <= 1.0001 |N| and an absolute
// error of h is at most kAbsoluteToN |N| (t' = 1 + t^2 <= 1.00001).  D lies
// within tan kH <= 2^-8.34 of 1.
//   N, relative: t's error (for j = 0, with the reduction's relative one;
//   for j != 0 the absolute one over |N|), the table's 2^-106 twice, the
//   fast_two_sum 2^-104, Tl + tl's and the tail sum's roundings;
//   D: T t's error (|T t| <= 2^-8.34, t's error relative), 2^-104 for the
//   inner fma, Tl th's, Th tl's and the tail's roundings, Tl tl.
// The tails: |Nl| <= kNTail |Nh| and |Dl| <= kDTail |Dh|.
constexpr double kAbsoluteToN = 1.00001 / ((0.5 - 0x1p-24) * 0x1.921fbp-8);  // 2^8.35
constexpr double kTanH = 0x1.922p-9 * (1 + 0x1p-16);                          // tan kH
constexpr double kNError = (kRemainderError + (kReductionRelative > kReductionAbsolute * kAbsoluteToN
                                                   ? kReductionRelative
                                                   : kReductionAbsolute * kAbsoluteToN)) *
                               1.0001 +
                           2.0001 * 0x1p-106 + 0x1p-104 + kUlp * (2.0001 * 0x1p-53 + 1.0001 * kTl) * 2 + kUlp * kUlp;
constexpr double kNTail = (kUlp + 2.0001 * 0x1p-53 + 1.0001 * kTl) * (1 + 0x1p-40);
constexpr double kDLowest = 1 - kTanH;
constexpr double kDError = (kTanH * (kRemainderError + kReductionAbsolute * kAbsoluteToN + 0x1p-106) + 0x1p-104 +
                            kUlp * (kTanH * 0x1p-53 + kTanH * kTl) + kUlp * (kUlp + kTanH * kTl) + kTanH * 0x1p-53 * kTl) /
                           kDLowest;
constexpr double kDTail = (kUlp + kTanH * kTl * 1.0001) / kDLowest;

// ---------------------------------------------------------------------------
// n/d for pairs with |nl| <= L |nh|, |dl| <= L |dh| (L = max(kNTail,
// kDTail)): r = fl(1/dh) = (1 + a)/dh and qh = fl(nh r), within 2^-51 (1 +
// 2^-53) of nh/dh; e = fl(nh - qh dh), the exact value at most 2^-51 (1 +
// 2^-52) |nh|; rho = fl(fl(e + nl) - qh dl), within 2^-52 of each of its
// three steps of n - qh d, |n - qh d| <= R |nh|, R = 2^-50 (1 + 2^-14) + 2L; ql =
// fl(rho r), against (n - qh d)/d: r's error a, the lost 1/(1 + dl/dh)
// (L + L^2) and ql's rounding, each times R |nh/dh|; all over |n/d| >=
// |nh/dh| (1 - L)/(1 + L).  |ql| <= 2^-36 |qh|.
constexpr double kTails = kNTail > kDTail ? kNTail : kDTail;  // 2^-37.6
constexpr double kResidual = 0x1p-51 * 2.0001 + 2 * kTails;
constexpr double kQuotientError =
    (kUlp * (0x1p-51 * 1.0001 + 2 * kResidual * 1.0001) + kResidual * (kUlp + kTails * (1 + kTails) + kUlp)) *
    (1 + kTails) / (1 - kTails);

CORVASA_FMA_INLINE dd::pair quotient(const dd::pair &n, const dd::pair &d) {
  const double r = 1 / d.hi;
  const double qh = n.hi * r;
  const double e = __builtin_fma(-qh, d.hi, n.hi);
  return {qh, __builtin_fma(-qh, d.lo, e + n.lo) * r};
}

// In all, relative to tan x: N's, D's and the quotient's errors, whichever
// of N/D and D/N it is (the products of errors far inside the last factor).
// The remainder's series dominates (kCubeError, 2^-68.6).
constexpr double kTanFmaProven = (kNError + kDError + kQuotientError) * (1 + 0x1p-30);
constexpr double kTanFmaBound = 0x1p-67;  // what the rounding test takes
static_assert(kTanFmaProven <= kTanFmaBound, "the rounding test must take at least the proven bound");

// tan x as hi + lo, of either sign: |hi| in [2^-31, 2^31], |lo| <= 2^-36 |hi|,
// for the remainder r of x, |r.h.hi| >= kMinRemainder.
CORVASA_FMA_INLINE dd::pair tan_kernel(const reduced &r) {
  typedef double doubles __attribute__((vector_size(16)));
  typedef int64_t quads __attribute__((vector_size(16)));
  const dd::pair &T = kTanPairs[low_word(r.cell) & 255];
  const dd::pair t = tan_remainder(r.h);
  const dd::pair s = dd::fast_two_sum(T.hi, t.hi);
  const double dh = __builtin_fma(-T.hi, t.hi, 1);
  const doubles n = {s.hi, s.lo + (T.lo + t.lo)};
  const doubles d = {dh, __builtin_fma(-T.hi, t.hi, 1 - dh) - __builtin_fma(T.hi, t.lo, T.lo * t.hi)};
  // Odd q (bit 8 of the cell) takes -D/N: the quadrant's bit in the sign
  // position chooses without a branch.
  const doubles minus_d = reinterpret_cast<doubles>(reinterpret_cast<quads>(d) ^ static_cast<int64_t>(kSignBit));
  const doubles odd = reinterpret_cast<doubles>(reinterpret_cast<quads>(doubles{r.cell, r.cell}) << 55);
  const doubles num = __builtin_ia32_blendvpd(n, minus_d, odd), den = __builtin_ia32_blendvpd(d, n, odd);
  return quotient({num[0], num[1]}, {den[0], den[1]});
}

}  // namespace trig_fma
}  // namespace runtime
}  // namespace corvasa
