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

#include "fast_paths.h"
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

// The integer path's answer for an argument an FMA path leaves to it
// (counted where the runtime is built for measuring it).
template <auto Integer, class... A>
CORVASA_FMA_INLINE double left_to(A... a) {
  CORVASA_LEFT_FMA_PATH();
  return Integer(a...);
}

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

// A double's bits and back, for code compiled so: rounding.h's to_bits and
// from_bits are plain functions, which 32-bit code of this kind would call
// (from_bits returning its double on the x87 stack).  On x86-64 the bits
// go to a general register by one move: GCC moves a bit_cast value through
// memory at times, a store and a dependent load.
CORVASA_FMA_INLINE uint64_t bits_of(double d) {
#if defined(__x86_64__)
  uint64_t u;
  asm("vmovq %1, %0" : "=r"(u) : "x"(d));
  return u;
#else
  return __builtin_bit_cast(uint64_t, d);
#endif
}

CORVASA_FMA_INLINE double double_of(uint64_t u) {
#if defined(__x86_64__)
  double d;
  asm("vmovq %1, %0" : "=x"(d) : "r"(u));
  return d;
#else
  return __builtin_bit_cast(double, u);
#endif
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
constexpr uint64_t kTailShifterBits = __builtin_bit_cast(uint64_t, kTailShifter);  // a constant: bits_of is opaque

// A bound b on the relative error, |v - f| <= b |f|, in units of the binade
// [2^E, 2^(E+1)) of v = hi + lo: |f| < 2^(E+1) (1 + 2^-15), so the error is below
// b 2^(64 + kTailBits) (1 + 2^-15) units; one more for rounding that up,
// one for the reading of lo, one for the renormalisation of the 32-bit
// form (2^-104 of hi, far less).
constexpr uint64_t tolerance(double bound) {
  const double units = bound * 0x1p66 * (1 + 0x1p-15);  // 2^(64 + kTailBits)
  return static_cast<uint64_t>(units) + 3;
}

// The rounding boundaries of every direction in hi's binade are the doubles
// and the midpoints between them: multiples of ulp(hi)/2, 2^(10 +
// kTailBits) units.  A tolerance must leave room between them.
constexpr uint64_t kBoundarySpacing = 1ull << (10 + kTailBits);
constexpr double kLargestBound = 0x1p-58;
static_assert(tolerance(kLargestBound) < kBoundarySpacing / 8, "the largest bound the test takes");

// (hi + lo) 2^e, within tol units (tolerance(bound), in units of the binade
// of hi + lo) of the exact value, with
// the sign neg: when no rounding boundary of any direction lies that close,
// every value in reach rounds alike, and *result gets that rounding in the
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

// 2^(63 + kTailBits - E) for a double in [2^E, 2^(E+1)) with the bits uh:
// lo times it is lo's units.  Exponent field 1023 + 63 + kTailBits - E,
// less uh & mask: with the sign bit in the mask, the scale takes the
// double's sign (subtracting the sign bit flips it), and lo's units are
// then those of the value's magnitude.
constexpr uint64_t kScaleBase = static_cast<uint64_t>(2 * 1023 + 63 + kTailBits) << 52;

// [rc * 2 + neg]: what the rounding of the magnitude adds to lo's units
// before the floor to whole ulps: to nearest half an ulp, away from zero
// (up for a positive value, down for a negative one) all but a unit, toward
// zero nothing.
inline constexpr int64_t kRoundingAdd[8] = {kBoundarySpacing, kBoundarySpacing, 0, 2 * kBoundarySpacing - 1,
                                            2 * kBoundarySpacing - 1, 0, 0, 0};

#if defined(__x86_64__)
// The rounding of hi + lo 2^e, hi with the bits uh, its sign neg (sign_bit
// set on the result, or 0 where uh has it), lo's units read by the scale
// with the mask's part of uh taken out.
CORVASA_FMA_INLINE bool round_core(uint64_t uh, double lo, uint64_t mask, int e, uint64_t tol, bool neg, uint64_t sign_bit,
                                   unsigned rc, double *result) {
  const double scale = double_of(kScaleBase - (uh & mask));
  const int64_t units = static_cast<int64_t>(bits_of(__builtin_fma(lo, scale, kTailShifter)) - kTailShifterBits);
  if (((static_cast<uint64_t>(units) + tol) & (kBoundarySpacing - 1)) <= 2 * tol) return false;
  const int64_t whole = units >> (11 + kTailBits), ulps = (units + kRoundingAdd[rc * 2 + neg]) >> (11 + kTailBits);
  if (((uh & 0xfffffffffffffull) + static_cast<uint64_t>(whole)) >> 52) return false;
  *result = double_of((uh + static_cast<uint64_t>(ulps) + (static_cast<uint64_t>(e) << 52)) | sign_bit);
  return true;
}

CORVASA_FMA_INLINE bool round(const pair &v, int e, uint64_t tol, bool neg, unsigned rc, double *result) {
  return round_core(bits_of(v.hi), v.lo, kExponentMask, e, tol, neg, static_cast<uint64_t>(neg) << 63, rc, result);
}

CORVASA_FMA_INLINE bool round_signed(const pair &v, int e, uint64_t tol, unsigned rc, double *result) {
  const uint64_t uh = bits_of(v.hi);
  return round_core(uh, v.lo, kSignBit | kExponentMask, e, tol, static_cast<bool>(uh >> 63), 0, rc, result);
}
#else
// The same on 32-bit x86, where a 64-bit integer takes two registers and a
// double put together from them in memory and read back waits for both
// stores (a store-forwarding stall each time): the pair is renormalised
// first (fast_two_sum, so |lo| <= ulp(hi)), lo's units then fit in 32
// bits, at most 2^(11 + kTailBits), and the doubles are made in SSE
// registers: the scale by integer arithmetic there, the result as hi +
// ulps ulp(hi) (its sign hi's), exact (a double of hi's binade or the next
// one's first), times 2^e with the sign sign_bit, exact too.
CORVASA_FMA_INLINE bool round_core(const pair &v, uint64_t mask, int e, uint64_t tol, bool neg, uint32_t sign_bit,
                                   unsigned rc, double *result) {
  // GCC's vector types stay in SSE registers; the intrinsics could not be
  // inlined into code compiled so.
  typedef double doubles __attribute__((vector_size(16)));
  typedef int64_t quads __attribute__((vector_size(16)));
  typedef int32_t words __attribute__((vector_size(16)));
  const pair n = fast_two_sum(v.hi, v.lo);
  const quads uh = reinterpret_cast<quads>(doubles{n.hi, 0});
  const quads scaled = uh & quads{static_cast<int64_t>(mask), 0};
  const double scale = reinterpret_cast<doubles>(quads{static_cast<int64_t>(kScaleBase), 0} - scaled)[0];
  const int32_t units = reinterpret_cast<words>(doubles{__builtin_fma(n.lo, scale, kTailShifter), 0})[0];
  if (((static_cast<uint32_t>(units) + static_cast<uint32_t>(tol)) & (kBoundarySpacing - 1)) <= 2 * tol) return false;
  const int32_t whole = units >> (11 + kTailBits);
  const int32_t ulps = (units + static_cast<int32_t>(kRoundingAdd[rc * 2 + neg])) >> (11 + kTailBits);
  // whole is -1, 0 or 1: the fraction plus it leaves [0, 2^52) only at the
  // binade's ends (one sum, where a test of whole's sign would be a branch
  // no predictor learns).
  const words halves = reinterpret_cast<words>(uh);
  const uint64_t fraction = (static_cast<uint64_t>(static_cast<uint32_t>(halves[1]) & 0xfffffu) << 32) | static_cast<uint32_t>(halves[0]);
  if ((fraction + static_cast<uint64_t>(static_cast<int64_t>(whole))) >> 52) return false;
  const quads sign_and_exponent = uh & quads{static_cast<int64_t>(kSignBit | kExponentMask), 0};
  const double ulp = reinterpret_cast<doubles>(sign_and_exponent)[0] * 0x1p-52;  // with hi's sign
  const words power = {0, static_cast<int32_t>((static_cast<uint32_t>(e + 1023) << 20) | sign_bit), 0, 0};
  *result = __builtin_fma(static_cast<double>(ulps), ulp, n.hi) * reinterpret_cast<doubles>(power)[0];
  return true;
}

CORVASA_FMA_INLINE bool round(const pair &v, int e, uint64_t tol, bool neg, unsigned rc, double *result) {
  return round_core(v, kExponentMask, e, tol, neg, static_cast<uint32_t>(neg) << 31, rc, result);
}

CORVASA_FMA_INLINE bool round_signed(const pair &v, int e, uint64_t tol, unsigned rc, double *result) {
  return round_core(v, kSignBit | kExponentMask, e, tol, v.hi < 0, 0, rc, result);
}
#endif

// round() and round_signed() take (hi + lo) 2^e, hi a normal double and |lo|
// <= 2^-16 |hi|: round() a positive hi and the sign neg apart, round_signed()
// a value of either sign, signed as hi (lo is read in units of the value's
// magnitude by a scale that carries hi's sign, and hi's bits move by whole
// ulps as its magnitude's would).

}  // namespace dd
}  // namespace runtime
}  // namespace corvasa
