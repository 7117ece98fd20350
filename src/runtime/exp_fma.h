// SPDX-License-Identifier: MIT
// e^x on the FMA path, for 2^-54 <= |x| <= 708:
//   x = k ln2/512 + r,  e^x = 2^(k >> 9) T e^r,  T = 2^((k & 511)/512),
// T a double-double from a table, r = a - b with a exact and b tiny, and
//   e^r = (1 + a + a^2 v) (1 - b ...),  v = 1/2 + a/6 + a^2/24 + a^3/120,
//   T e^r = Th (1 + a) + [Th (a^2 v - b e^a) + Tl e^a],
// the first term split exactly into s + (Th (1 + a) - s), the bracket a
// small correction in doubles.  Below 2^-10, k = 0 and a = x.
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

// Reduction.  k = fl(x 512/ln2 + 1.5 2^52) - 1.5 2^52, an integer within 1
// + 2^-33 of x 512/ln2 in every direction (512/ln2's rounding costs 2^-33 at
// |x| <= 708), so |r| < ln2/512 (1 + 2^-33) <= kA and |k| < 2^19.  a = x -
// k C1 is exact: C1 = ln2/512 to nearest lies in [2^-10, 2^-9), k C1 is a
// multiple of 2^-62, and so is x from 2^-10 on; a, below 2^-9.52, fits in
// 53 bits.  b = fl(k C2), C2 = ln2/512 - C1 to nearest, |C2| < 0x1.ac p-65:
// |b| <= kB, its rounding 2^-52 of it, C2's own error 2^-53 |C2| |k|.
constexpr double kA = 0x1.63p-10;            // ln2/512 = 0x1.62e4p-10
constexpr double kB = 0x1p19 * 0x1.acp-65;   // 2^-45.26
constexpr double kReductionError = kUlp * kB + 0x1p19 * 0x1.acp-65 * 0x1p-53;

// e^a = 1 + a + a^2 (v + the rest), the rest a^4/720 (1 + a/7 + ...) <=
// kA^4/720 1.0003; v in three fmas from a2 = fl(a^2): p1 = 1/2 + a/6 and v's
// own rounding each 2^-52 of 0.5003, the rest a^2 (2^-19) times smaller.
// t = fl(a2 v - bp) adds a2's rounding (2^-52 a^2, times v) and its own
// (2^-52 of kA^2 0.5003 + kB).  bp = fl(b P') with P' = fl(fl(1 + a) +
// a2/2) within kP of e^a: b times that, and bp's rounding.
constexpr double kV = 0.5003;
constexpr double kT = kA * kA * kV + kB * 1.0014;  // |t|
constexpr double kP = kA * kA * kA / 6 * 1.001 + 0x1p-51;  // 2^-30.4
constexpr double kSeriesError = kA * kA * (kA * kA * kA * kA / 720 * 1.0003 + 2 * kUlp * kV)  // the rest, v
                                + kUlp * kA * kA * kV + kUlp * kT                           // a2, t
                                + kB * kP + kUlp * kB * 1.0014;  // bp
// e^(a - b') with b' the exact b: e^a e^-b' = e^a (1 - b' + b'^2/2 ...).
constexpr double kTailError = kReductionError * 1.0014 + kB * kB / 2 * 1.0014;

// T (1 + a + t): s = fl(Th (1 + a)), d = Th - s exact (Sterbenz: s within
// 2^-9.5 of Th), err = fl(Th a + d) within 2^-104 of the product's error;
// lo = fl(Th t + fl(err + fl(Tl P'))) rounds once at 2^-52 of |lo| <= kW,
// the two inner sums at 2^-52 of 2^-51 and 2^-50.4, and P' is within kP +
// kT of 1 + a + t (times Tl <= 2^-52); Tl t is dropped.  The table's pairs
// are within 2^-106 of T.  All over T e^r >= 0.9973 (T >= 1, e^r >= e^-kA).
constexpr double kW = 2 * kT + 0x1p-51 + 0x1p-52 * 1.0015;
constexpr double kProductError = (0x1p-104 + kUlp * kW + kUlp * 0x1p-51 + kUlp * 0x1.8p-51 + 0x1p-52 * (kP + kT) +
                                  0x1p-52 * kT) / 0.9973 + 0x1p-106;

// In all, relative to e^x: e^r's absolute errors over e^r >= e^-kA >=
// 0.99864, then the product's.  The series' rest dominates (2^-66.66).
constexpr double kExpFmaProven = (kSeriesError + kTailError) / 0.99864 + kProductError;
constexpr double kExpFmaBound = 0x1p-66;  // what the rounding test takes
static_assert(kExpFmaProven <= kExpFmaBound, "the rounding test must take at least the proven bound");

// e^x as (hi + lo) 2^e: hi in [0.997, 2.006), |lo| <= kW < 2^-16 hi.
struct value {
  dd::pair v;
  int e;
};

CORVASA_FMA_CODE inline value kernel(double x) {
  constexpr double kShifter = 0x1.8p52;
  const bool small = (dd::bits_of(x) & ~kSignBit) < 0x3f50000000000000ull;  // |x| < 2^-10
  const double ks = small ? kShifter : __builtin_fma(x, kExpInvStep, kShifter);
  const double kd = ks - kShifter;
  const int k = static_cast<int>(dd::bits_of(ks) - dd::bits_of(kShifter));
  const double a = __builtin_fma(-kd, kExpStepHigh, x);
  const double b = kd * kExpStepLow;
  const double a2 = a * a;
  const double v = __builtin_fma(a2, __builtin_fma(a, 0x1.1111111111111p-7, 0x1.5555555555555p-5),
                                 __builtin_fma(a, 0x1.5555555555555p-3, 0.5));
  const double p = __builtin_fma(a2, 0.5, 1 + a);  // e^a to 2^-30.4
  const double t = __builtin_fma(a2, v, -(b * p));
  const dd::pair &T = kExp2Pairs[k & 511];
  const double s = __builtin_fma(T.hi, a, T.hi);
  const double err = __builtin_fma(T.hi, a, T.hi - s);
  return {{s, err + __builtin_fma(T.hi, t, T.lo * p)}, k >> 9};
}

}  // namespace exp_fma
}  // namespace runtime
}  // namespace corvasa
