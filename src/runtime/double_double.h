// SPDX-License-Identifier: MIT
// Double-double arithmetic for the FMA fast paths, and how their results
// become doubles.
//
// The FMA fast paths run SSE2 and FMA3 code under whatever MXCSR the host
// has installed, which the runtime never reads and never writes: any
// rounding direction, flush-to-zero and denormals-are-zero on or off, any
// exception unmasked (Free Pascal and Delphi hosts run with invalid,
// divide-by-zero and overflow unmasked).  So every bound below holds in
// every rounding direction, and the code that uses them keeps three rules:
//   - no operand and no result of an SSE operation is ever subnormal,
//     infinite or NaN: the arguments that could make one take the integer
//     path, so FTZ and DAZ change nothing and no SSE operation raises
//     anything but inexact (no comparison sees a NaN either);
//   - an operation's error is bounded by a unit in the last place of its
//     result, not half of one: |fl(x) - x| < 2^-52 |x| and < 2^-52 |fl(x)|
//     for a normal x (kUlp);
//   - the only error-free transformation is the FMA product error, exact in
//     every direction; sums are split with fast_two_sum, whose error is
//     bounded below.
// A fast path ends with a value (hi + lo) 2^e and a proven bound on its
// relative error; decide() turns that into the round-to-odd image the
// integer rounding takes (rounding.h), when the bound decides the rounding
// in every direction, so the result is rounded in the direction of the x87
// control word with exactly the x87 flags of the integer paths.
//
// Everything here is for functions compiled for FMA3 (CORVASA_FMA_CODE):
// only those may call it, and only once fma_fast_paths() holds.
#pragma once

#include <stdint.h>

#include "rounding.h"

// SSE arithmetic with FMA3 in one function.  On 32-bit x86 also SSE for
// double arithmetic (fpmath), which the rest of the 32-bit library does in
// the x87 unit; a function compiled so can inline only functions compiled
// so, or ones without floating-point arithmetic (the integer helpers).
#if defined(__i386__) && !defined(__clang__)
#  define CORVASA_FMA_CODE __attribute__((target("fma,fpmath=sse")))
#else
#  define CORVASA_FMA_CODE __attribute__((target("fma")))
#endif
#define CORVASA_FMA_INLINE CORVASA_FMA_CODE inline __attribute__((always_inline))

namespace corvasa {
namespace runtime {
namespace dd {

// One rounding in any direction: a relative error below 2^-52.
constexpr double kUlp = 0x1p-52;

// hi + lo, lo small beside hi (each use says how small).
struct pair {
  double hi, lo;
};

// a b = hi + lo exactly, in every rounding direction, when |a b| >= 2^-968
// (the product's error is then a multiple of 2^-1074 with at most 53 bits).
CORVASA_FMA_INLINE pair two_prod(double a, double b) {
  const double p = a * b;
  return {p, __builtin_fma(a, b, -p)};
}

// a + b = hi + lo with |a + b - (hi + lo)| < 2^-104 |hi|, for |a| >= |b|
// (or a = 0), in every rounding direction.
//   z = hi - a is exact: for b >= 0 (a > 0, say), a <= a + b <= 2a puts hi
// in [a, 2a], both multiples of ulp(a), so hi - a is a multiple of ulp(a)
// at most a; for b < 0, either a + b >= a/2 and Sterbenz's lemma makes hi -
// a exact, or |b| > a/2 and a + b itself is exact (Sterbenz), hi = a + b,
// z = b.  Then b - z = a + b - hi exactly, below ulp(hi) <= 2^-52 |hi|, and
// lo is its one rounding: within 2^-52 of it, so within 2^-104 |hi|.  (To
// nearest it is exact, the classic Fast2Sum.)  |lo| <= ulp(hi).
CORVASA_FMA_INLINE pair fast_two_sum(double a, double b) {
  const double hi = a + b;
  const double z = hi - a;
  return {hi, b - z};
}

// ---------------------------------------------------------------------------
// From a fast-path value to the rounding image.

// The tail lo is read in units of 2^-(63 + kTailBits) of hi's binade, so
// that a relative bound down to 2^-(63 + kTailBits) still counts.
constexpr int kTailBits = 20;

// A proven bound on the relative error of a value, |v - f| <= bound |f|,
// as the test takes it: in units of 2^-(63 + kTailBits) of hi's binade
// [2^E, 2^(E+1)).  |f| < 2^(E+1) (1 + 2^-21) for the values decide() takes,
// so the error is below bound 2^(64 + kTailBits) (1 + 2^-21) units; one more
// for the rounding up and one for the tail's truncation.
constexpr uint64_t tolerance(double bound) {
  const double units = bound * 0x1p84 * (1 + 0x1p-21);  // 2^(64 + kTailBits)
  return static_cast<uint64_t>(units) + 2;
}

// The rounding boundaries of every direction in hi's binade are the doubles
// and the midpoints between them: multiples of ulp(hi)/2, 2^(10 + kTailBits)
// units.  A tolerance must leave room between them.
constexpr uint64_t kBoundarySpacing = 1ull << (10 + kTailBits);
constexpr double kLargestBound = 0x1p-58;
static_assert(tolerance(kLargestBound) < kBoundarySpacing / 8, "the largest bound the test takes");

// (hi + lo) 2^e, for hi a positive normal double and lo zero or normal with
// |lo| <= 2^-22 hi, lies within tol units (tolerance(bound)) of the exact
// value.  When no rounding boundary of any direction lies that close, every
// value in reach rounds alike: *out gets the round-to-odd image of hi + lo
// with sign neg, and the answer is true.
//   hi is a multiple of 2^(11 + kTailBits) units, twice the spacing, so where
// hi + lo lies among the boundaries depends on lo's units alone: modulo the
// spacing they must stay more than tol from 0.  The image is hi's
// significand with lo's whole units of 2^-63 added, and the sticky bit: any
// value strictly between two boundaries has such an image.  A sum that
// leaves hi's binade (a chance of about 2^-22) is left undecided: below it
// the boundaries are twice as dense.  So is an lo beyond 2^-22 hi, which
// the callers' bounds exclude.
inline bool decide(pair v, int e, uint64_t tol, bool neg, ext_image *out) {
  const uint64_t uh = to_bits(v.hi), ul = to_bits(v.lo);
  const int eh = static_cast<int>(uh >> 52), el = static_cast<int>((ul >> 52) & 0x7ff);
  // lo = ml 2^(el - 1075) is ml 2^(el - eh + 11 + kTailBits) units, that is
  // (ml << 11) >> shift, with shift >= 2 when |lo| <= 2^-22 hi.
  const int shift = eh - el - kTailBits;
  if (el != 0 && shift < 2) return false;
  const uint64_t ml = (ul & 0xfffffffffffffull) | (static_cast<uint64_t>(el != 0) << 52);
  const uint64_t mag = shift < 64 ? (ml << 11) >> shift : 0;  // toward zero: within a unit
  const uint64_t tail = (ul >> 63) ? 0 - mag : mag;            // two's complement, |tail| < 2^62
  if (((tail + tol) & (kBoundarySpacing - 1)) <= 2 * tol) return false;
  const uint64_t base = ((uh & 0xfffffffffffffull) | (1ull << 52)) << 11;
  const uint64_t sig = base + static_cast<uint64_t>(static_cast<int64_t>(tail) >> kTailBits);
  if (static_cast<int64_t>(tail) >= 0 ? sig < base : !(sig >> 63)) return false;
  *out = {sig | 1, eh - 1023 + e, neg};
  return true;
}

}  // namespace dd
}  // namespace runtime
}  // namespace corvasa
