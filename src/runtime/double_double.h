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
// From a fast-path value to the double.
//
// A fast path ends with (hi + lo) 2^e, hi a positive normal double and lo
// zero or normal with |lo| <= 2^-16 hi, and a proven bound on its relative
// error.  lo is read in units of 2^-(63 + kTailBits) of hi's binade [2^E,
// 2^(E+1)) by one fma: L = lo 2^(63 + kTailBits - E) + 1.5 2^52, whose last
// bits hold lo's units rounded (in MXCSR's direction: within a unit) as
// long as they stay below 2^51, which |lo| <= 2^-16 hi ensures.

constexpr int kTailBits = 2;
constexpr double kTailShifter = 0x1.8p52;

// A bound b on the relative error, |v - f| <= b |f|, in units: |f| <
// 2^(E+1) (1 + 2^-15) for the values round() takes, so the error is below
// b 2^(64 + kTailBits) (1 + 2^-15) units; one more for rounding that up and
// one for the reading of lo.
constexpr uint64_t tolerance(double bound) {
  const double units = bound * 0x1p66 * (1 + 0x1p-15);  // 2^(64 + kTailBits)
  return static_cast<uint64_t>(units) + 2;
}

// The rounding boundaries of every direction in hi's binade are the doubles
// and the midpoints between them: multiples of ulp(hi)/2, 2^(10 +
// kTailBits) units.  A tolerance must leave room between them.
constexpr uint64_t kBoundarySpacing = 1ull << (10 + kTailBits);
constexpr double kLargestBound = 0x1p-58;
static_assert(tolerance(kLargestBound) < kBoundarySpacing / 8, "the largest bound the test takes");

// hi + lo 2^e, within tol units (tolerance(bound)) of the exact value, with
// the sign neg: when no rounding boundary of any direction lies that close,
// every value in reach rounds alike, and *bits gets that rounding in the
// direction rc (rounding_control()) of the value, which the caller knows
// to be a normal double.
//   hi is a multiple of ulp(hi), twice the spacing, so where hi + lo lies
// among the boundaries depends on lo's units alone: modulo the spacing they
// must stay more than tol from 0.  The result is then hi moved by the whole
// ulps that lo's units make, rounded in the direction (a carry from the
// binade's top is the next double, as the bits count), as long as hi + lo
// lies in hi's binade, and then so does the exact value (the binade's ends
// are boundaries too).  A value outside it (a chance of about |lo|/hi) is
// left undecided: below, the boundaries are twice as dense.
// A double's bits in a general register.  GCC moves a bit_cast value through
// memory at times, which costs a store and a dependent load.
CORVASA_FMA_INLINE uint64_t register_bits(double d) {
#if defined(__x86_64__)
  uint64_t u;
  asm("vmovq %1, %0" : "=r"(u) : "x"(d));
  return u;
#else
  return to_bits(d);
#endif
}

// The decision once lo's units are read: uh the bits of hi, sign_bit the
// result's sign to set (or 0 when uh has it).
// The double with the bits u, for FMA code: on 32-bit x86 rounding.h's
// from_bits returns in the x87 unit, which FMA code (fpmath=sse) cannot
// inline, and would be a call.
CORVASA_FMA_INLINE double double_of_bits(uint64_t u) {
#if defined(__x86_64__)
  double d;
  asm("vmovq %1, %0" : "=x"(d) : "r"(u));
  return d;
#else
  return __builtin_bit_cast(double, u);
#endif
}

CORVASA_FMA_INLINE bool round_units(uint64_t uh, int64_t units, int e, uint64_t tol, bool neg, uint64_t sign_bit,
                                    unsigned rc, uint64_t *bits) {
  // For the magnitude: to nearest, half an ulp added before the floor; away
  // from zero (up for a positive value, down for a negative one) all but a
  // unit; toward zero nothing.  [rc * 2 + neg]
  static constexpr int64_t kAdd[8] = {kBoundarySpacing, kBoundarySpacing, 0, 2 * kBoundarySpacing - 1,
                                      2 * kBoundarySpacing - 1, 0, 0, 0};
  if (((static_cast<uint64_t>(units) + tol) & (kBoundarySpacing - 1)) <= 2 * tol) return false;
  const int64_t whole = units >> (11 + kTailBits), ulps = (units + kAdd[rc * 2 + neg]) >> (11 + kTailBits);
  if (((uh & 0xfffffffffffffull) + static_cast<uint64_t>(whole)) >> 52) return false;
  *bits = (uh + static_cast<uint64_t>(ulps) + (static_cast<uint64_t>(e) << 52)) | sign_bit;
  return true;
}

// 2^(63 + kTailBits - E) for hi's bits uh: exponent field 1023 + 63 +
// kTailBits - E, and with hi's sign when the mask takes it (subtracting the
// sign bit flips it).
constexpr uint64_t kScaleBase = static_cast<uint64_t>(2 * 1023 + 63 + kTailBits) << 52;

CORVASA_FMA_INLINE bool round(const pair &v, int e, uint64_t tol, bool neg, unsigned rc, uint64_t *bits) {
  const uint64_t uh = register_bits(v.hi);
  const double scale = double_of_bits(kScaleBase - (uh & kExponentMask));
  const int64_t units = static_cast<int64_t>(register_bits(__builtin_fma(v.lo, scale, kTailShifter)) - to_bits(kTailShifter));
  return round_units(uh, units, e, tol, neg, static_cast<uint64_t>(neg) << 63, rc, bits);
}

// round() for a value of either sign: hi a normal double, |lo| <= 2^-16
// |hi|, the result signed as hi.  lo is read in units of |v| by a scale
// that carries hi's sign, and hi's bits move by whole ulps as its
// magnitude's would.
CORVASA_FMA_INLINE bool round_signed(const pair &v, int e, uint64_t tol, unsigned rc, uint64_t *bits) {
  const uint64_t uh = register_bits(v.hi);
  const double scale = double_of_bits(kScaleBase - (uh & (kSignBit | kExponentMask)));
  const int64_t units = static_cast<int64_t>(register_bits(__builtin_fma(v.lo, scale, kTailShifter)) - to_bits(kTailShifter));
  return round_units(uh, units, e, tol, static_cast<bool>(uh >> 63), 0, rc, bits);
}

}  // namespace dd
}  // namespace runtime
}  // namespace corvasa
