// SPDX-License-Identifier: MIT
// pow(x, y) = e^(y log x) on the FMA path, for a positive normal x (or a
// negative one and an integer y, the sign apart) whose power cannot be
// exact: log x from log_fma's accurate kernel (a pair within 2^-77 of it),
// z = y log x as a pair (two_prod and the low parts), and e^z from exp's
// reduction and series with z's low part carried in the reduction's small
// term (exp_fma::reduce with a tail), read for rounding as exp reads.
//
// The bound holds in every MXCSR rounding direction (double_double.h) and
// is relative to |x|^y; the constexpr sums err by 2^-53 a step.
#pragma once

#include "exp_fma.h"
#include "log_fma.h"

namespace corvasa {
namespace runtime {
namespace pow_fma {

constexpr double kUlp = dd::kUlp;

// ---------------------------------------------------------------------------
// The pairs the path leaves before any SSE operation, from the bits alone:
// those whose power may be exact, a double or a midpoint between two (so
// that nothing but an inexact result leaves the precision flag in MXCSR).
// With |y| = odd 2^p and |x| = m 2^e, m odd, |x|^y is a dyadic rational
// only when m = 1 (x a power of two) and e y is an integer, which takes p
// >= -10 (|e| < 2^11), or when y > 0 and m is a 2^-p-th power (p >= -5, as
// 3^64 > 2^53), m^|y| then at most 2^54 for a double or a midpoint, so |y|
// <= 34 (3^34 > 2^53).  So: p >= -10, and x a power of two or |y| <= 64.

// p, for the bits of a finite nonzero |y|.
inline int odd_part_exponent(uint64_t ay) {
  const int be = static_cast<int>(ay >> 52);
  const uint64_t m = be ? (ay & 0xfffffffffffffull) | (1ull << 52) : ay;
  return (be ? be : 1) - 1075 + ctz64(m);
}

constexpr uint64_t kSixtyFour = 0x4050000000000000ull;

inline bool may_be_exact(uint64_t ax, uint64_t ay, int p) {
  return p >= -10 && (ay <= kSixtyFour || !(ax & 0xfffffffffffffull));
}

// ---------------------------------------------------------------------------
// z = y log x: l = hi + lo within kLogAccurateBound |log x|, |lo| <= 2^-52
// |hi|; y hi = zh + e exactly (two_prod: |y hi| >= 2^-54 is checked on zh,
// far above 2^-968), zl = fl(e + fl(y lo)), y lo rounding at 2^-104 |z| and
// the sum at 2^-103 |z| (|zl| <= 2^-51 |zh| 1.01).  For |z| <= 708, the
// error in e^z: (2^-77 + 2^-102) 708 (1 + 2^-60), relatively.
constexpr double kZMax = 708;
constexpr double kZError = (log_fma::kLogAccurateBound + 0x1p-102) * kZMax * (1 + 0x1p-60);
constexpr double kTailMax = 0x1p-51 * 1.01 * kZMax;  // |zl|

CORVASA_FMA_INLINE dd::pair y_log_x(uint64_t ax, double y) {
  const dd::pair l = log_fma::log_accurate(ax, 0);
  const dd::pair p = dd::two_prod(y, l.hi);
  return {p.hi, p.lo + y * l.lo};
}

// e^(zh + zl): exp's bound with the small term nb = fl(zl - k C2), |nb| <=
// kB + kTailMax, within C2's own error and 2^-52 of that of zl - b'.
constexpr double kExpOfPairProven =
    exp_fma::exp_proven(exp_fma::kB + kTailMax, 0x1p19 * 0x1.acp-65 * 0x1p-53 + kUlp * (exp_fma::kB + kTailMax));

// In all, relative to |x|^y; exp's series rest and log's error dominate.
constexpr double kPowFmaProven = kZError + kExpOfPairProven * (1 + kZError);
constexpr double kPowFmaBound = 0x1.6ap-66;  // what the rounding test takes, 2^-65.5
static_assert(kPowFmaProven <= kPowFmaBound, "the rounding test must take at least the proven bound");
constexpr uint64_t kPowTolerance = dd::tolerance(kPowFmaBound, exp_fma::kExpReadings);

// e^z for 2^-54 <= |zh| <= 708 (the caller checks), read as exp reads.
CORVASA_FMA_INLINE dd::read_value exp_of(const dd::pair &z, uint64_t az) {
  return exp_fma::exp_reduced(az < 0x3f50000000000000ull ? exp_fma::reduce_small(z.hi, z.lo)
                                                          : exp_fma::reduce<true>(z.hi, z.lo));
}

}  // namespace pow_fma
}  // namespace runtime
}  // namespace corvasa
