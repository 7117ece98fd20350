// SPDX-License-Identifier: MIT
// e^x on the FMA path, for 2^-54 <= |x| <= 708, and the pieces the
// hyperbolic functions and pow share:
//   x = k ln2/512 + r,  e^x = 2^(k >> 9) T e^r,  T = 2^((k & 511)/512),
// T a double-double from a table, r = a - b with a exact and b tiny, and
//   T e^r = Th (1 + a) + Th a^2 v + (Tl - Th b) p + ...,
//   v = 1/2 + a/6 + a^2/24 + a^3/120,  p = 1 + a + a^2/2 (e^a to 2^-30),
// the first term split exactly into s + (Th (1 + a) - s), the others read
// straight into units of s's binade [1, 2): the shifter rides in the fmas
// that add them (dd::read_value), so the value is ready for rounding three
// fmas after the table is read.  Below 2^-10, k = 0 and a = x, with T = 2
// and e = -1 for x < 0 (e^x then lies below 1).
//
// The bound, relative to e^x, holds in every MXCSR rounding direction (an
// error below 2^-52 per operation, double_double.h); the constexpr
// arithmetic that sums it errs by 2^-53 a step, far inside the margin.
#pragma once

#include "double_double.h"

namespace corvasa {
namespace runtime {
namespace exp_fma {

#include "tables/exp_pairs.inc"  // NOLINT: the tables belong to this namespace

constexpr double kUlp = dd::kUlp;
constexpr double kShifter = 0x1.8p52;
constexpr double kUnitScale = 0x1p65;  // 2^(63 + kTailBits): units of the binade [1, 2)
static_assert(kUnitScale == 0x1p63 * (1 << dd::kTailBits), "the units the rounding reads");

// Reduction, for |x| with |k| < 2^19 (|x| <= 726; exp takes 708).  k =
// fl(x 512/ln2 + 1.5 2^52) - 1.5 2^52, an integer within 1 + 2^-33 of x
// 512/ln2 in every direction (512/ln2's rounding costs 2^-33 there), so
// |r| < ln2/512 (1 + 2^-33) and |a| = |r + b'| <= kA (b' the exact k (ln2/512
// - C1)).  a = x - k C1 is exact: C1 = ln2/512 to nearest lies in [2^-10,
// 2^-9), k C1 is a multiple of 2^-62, and so is x from 2^-10 on; a, below
// 2^-9.52, fits in 53 bits.  b = fl(k C2), C2 = ln2/512 - C1 to nearest,
// |C2| < 0x1.ac p-65: |b| <= kB, its rounding 2^-52 of it, C2's own error
// 2^-53 |C2| |k|.
constexpr double kA = 0x1.63p-10;            // ln2/512 = 0x1.62e4p-10
constexpr double kB = 0x1p19 * 0x1.acp-65;   // 2^-45.26
constexpr double kReductionError = kUlp * kB + 0x1p19 * 0x1.acp-65 * 0x1p-53;

// What the series needs from the reduction: a exact, nb = -b, T = 2^(j/512)
// as a pair within 2^-106 (or exactly 1 or 2), and the scale 2^e; also nk =
// -k, for the functions that want e^-x too.
struct reduced {
  double a, nb;
  dd::pair t;
  dd::quads scale;
  double nk;
};

// For 2^-10 <= |x| < 726.  The shifter's bits are k's (its own bits end in
// zeros), so j = k & 511 is their last nine bits and e 2^52 = (k >> 9) << 52
// their bits from the tenth up, shifted 43 places: the shifter's set bits
// leave the word.  With a tail (pow's z = x + tail, |tail| <= 2^-51 |x|),
// nb = fl(tail - k C2) carries it, e^z = 2^e T e^(a + nb'), nb' its exact
// value: |nb| <= kB + |tail|, rounded at 2^-52 of that.
template <bool Tail = false>
CORVASA_FMA_INLINE reduced reduce(double x, double tail = 0) {
  const double ks = __builtin_fma(x, kExpInvStep, kShifter);
  const double nkd = kShifter - ks;  // -k
  const double a = __builtin_fma(nkd, kExpStepHigh, x);
  const unsigned j = static_cast<unsigned>(dd::bits_of(ks)) & 511;
  const dd::quads scale = (dd::vector_bits(ks) << 43) & dd::quads{kExponentMask | kSignBit, 0};
  return {a, Tail ? __builtin_fma(nkd, kExpStepLow, tail) : nkd * kExpStepLow, kExp2Pairs[j], scale, nkd};
}

// For |x| < 2^-10: k = 0, a = x, b = 0 (or -tail); T = 1, or T = 2 and e =
// -1 below 0, so that s lies in [1, 2) either way (but for 2 + 2x rounding
// up to 2, left undecided).
CORVASA_FMA_INLINE reduced reduce_small(double x, double tail = 0) {
  const bool below = dd::bits_of(x) >> 63;
  return {x, tail, {below ? 2.0 : 1.0, 0}, dd::scale_bits(below ? -1 : 0), 0};
}

// The series.  e^a = 1 + a + a^2 V + R with V = 1/2 + a/6 + a^2/24 + a^3/120
// and R = a^6/720 (1 + a/7 + ...) <= kA^6/720 1.0003.  Th a^2 V is read as
// fl(Th a2) times v65 = 2^65 v, v from a2 = fl(a^2) and q0 = 1/2 + a/6, q1 =
// 1/24 + a/120 (the constants 2^65/6 ... to nearest, 2^-53 of them): q0 and
// v each round at 2^-52 of 0.5003, V >= 0.49977, the rest is smaller than
// 2^-60 of V; with a2's and Th a2's roundings the product is within
// 2^-50 1.0003 of Th a^2 V.
constexpr double kSeriesRest = kA * kA * kA * kA * kA * kA / 720 * 1.0003;
constexpr double kSeriesProduct = 0x1p-50 * 1.0003 * kA * kA * 0.5003;
// (Tl - Th b) p for (Tl + T (e^-b' - 1)) e^a, |b| <= bb, b within be of b':
// w = fl(Tl - Th b), |w| <= 2^-53 + bb (|Tl| <= 2^-53 <= 2^-53 Th), rounded
// at 2^-52 of that; p = fl(a2/2 + fl(1 + a)) within kP of e^a (its two
// roundings and a^3/6); b's error times Th; Tl b' and T b'^2/2 dropped; T's
// pair within 2^-106.  All over Th, then times e^a <= 1.0014.
constexpr double kP = kA * kA * kA / 6 * 1.0004 + 0x1p-51 * 1.0015;
constexpr double tail_terms(double bb, double be) {
  const double w = 0x1p-53 + bb * 1.0001;
  return (w * kP + kUlp * w * 1.0015 + be + 0x1p-53 * bb + bb * bb / 2 + 0x1p-106) * 1.0014;
}
// s = fl(Th (1 + a)), d = Th - s exact (Sterbenz: s within 2^-9.5 of Th),
// err = fl(Th a + d) within 2^-52 of Th (1 + a) - s, below ulp(s) <= 2^-51.
constexpr double kSplitError = 0x1p-103;

// In all, relative to e^x = 2^e T e^a e^-b' >= 2^e Th 0.9986 (e^-kA, and
// e^-b' >= 1 - 2^-41): the series' rest dominates (2^-66.6).  The three
// roundings to units (the two terms added into the shifter and err added
// last) are readings, counted in the tolerance.
constexpr double exp_proven(double bb, double be) {
  return (kSeriesRest + kSeriesProduct + tail_terms(bb, be) + kSplitError) / 0.9986;
}
constexpr double kExpFmaProven = exp_proven(kB, kReductionError);
constexpr double kExpFmaBound = 0x1p-66;  // what the rounding test takes
constexpr int kExpReadings = 3;
static_assert(kExpFmaProven <= kExpFmaBound, "the rounding test must take at least the proven bound");

// The series' pieces: T e^(a - b) = s + err + tha2 v + w p within the
// bound, s + err = Th (1 + a) (s = fl(Th (1 + a)), err within 2^-103), tha2
// = fl(Th a2), w = fl(Tl - Th b), and v and p as above, times scale (a
// power of two: the units they are read in).
struct series {
  double s, err, tha2, v, w, p;
};

CORVASA_FMA_INLINE series exp_series(const reduced &r, double scale) {
  const double a = r.a, th = r.t.hi;
  const double a2 = a * a;
  const double q0 = __builtin_fma(a, 0x1.5555555555555p-3 * scale, 0.5 * scale);
  const double q1 = __builtin_fma(a, 0x1.1111111111111p-7 * scale, 0x1.5555555555555p-5 * scale);
  const double s = __builtin_fma(th, a, th);
  return {s,
          __builtin_fma(th, a, th - s),
          th * a2,
          __builtin_fma(a2, q1, q0),
          __builtin_fma(th, r.nb, r.t.lo),
          __builtin_fma(a2, 0.5 * scale, __builtin_fma(a, scale, scale))};
}

// |err + tha2 v + w p| <= kLo (Th < 2, v < 0.5004, |err| <= 2^-51).
constexpr double kLo = 2 * kA * kA * 0.5004 + 0x1p-50;  // 2^-19.04

// 2^e T e^(a - b) read for the binade [1, 2): hi = s in [0.997, 2.006), the
// tail its units (below kLo 2^65 = 2^46 of them), the two smaller terms
// added into the shifter before err.
CORVASA_FMA_INLINE dd::read_value exp_reduced(const reduced &r) {
  const series z = exp_series(r, kUnitScale);
  const double units = __builtin_fma(z.w, z.p, __builtin_fma(z.tha2, z.v, kShifter));
  return {z.s, __builtin_fma(z.err, kUnitScale, units), r.scale};
}

// The same as a pair, for the functions that compute on with it: lo = err +
// (tha2 v + w p) rounds twice at 2^-52 of kLo (and w p, below 2^-44, once
// more), over T e^r >= 0.9986 Th.  2^-e (s + lo) = T e^(a - b).
constexpr double kPairSum = (2 * kUlp * kLo + kUlp * 0x1p-44) / 0.9986;
constexpr double kExpPairProven = kExpFmaProven + kPairSum;

CORVASA_FMA_INLINE dd::pair exp_pair(const reduced &r) {
  const series z = exp_series(r, 1);
  return {z.s, z.err + __builtin_fma(z.tha2, z.v, z.w * z.p)};
}

// The binade exp_reduced reads for, [1, 2), and the tolerance that goes
// with its bound.
constexpr uint64_t kReadBinade = 0x3ff0000000000000ull;
constexpr uint64_t kExpTolerance = dd::tolerance(kExpFmaBound, kExpReadings);

}  // namespace exp_fma
}  // namespace runtime
}  // namespace corvasa
