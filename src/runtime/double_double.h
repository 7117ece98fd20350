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
// relative error; round() turns that into the double, rounded in the
// direction of the x87 control word, when the bound decides the rounding in
// every direction, and the path raises inexact as the integer paths do: the
// same bits and x87 flags.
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

// A table of pairs as two arrays, the high parts and then the low parts:
// one index register reaches both (base + 8 j, base + 8 n + 8 j), so the
// loads wait for the index alone, with no scaling step.
template <unsigned N>
struct pair_table {
  double hi[N], lo[N];
  CORVASA_FMA_INLINE pair operator[](unsigned j) const { return {hi[j], lo[j]}; }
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
// 2^(E+1)) by one fma: the tail L = lo 2^(63 + kTailBits - E) + 1.5 2^52,
// whose last bits hold lo's units rounded (in MXCSR's direction: within a
// unit) as long as they stay below 2^51, which |lo| <= 2^-16 hi ensures.  A
// kernel may also form L itself, adding its last terms into the shifter
// (each such rounding to a unit is one more reading), for a binade it knows
// in advance.
//
// The decision and the double are worked out in SSE registers, 64 bits to
// a lane (GCC's vector types, which stay there; the intrinsics could not be
// inlined into 32-bit code compiled so): the tail is already there, the
// result goes back there, and 32-bit code has no 64-bit general registers.

constexpr int kTailBits = 2;
constexpr double kTailShifter = 0x1.8p52;
constexpr uint64_t kTailShifterBits = 0x4338000000000000ull;  // ends in 51 zeros

// A bound b on the relative error, |v - f| <= b |f|, in units: |f| <
// 2^(E+1) (1 + 2^-15) for the values rounded here, so the error is below
// b 2^(64 + kTailBits) (1 + 2^-15) units; one more for rounding that up and
// one for each reading of the tail into units.
constexpr uint64_t tolerance(double bound, int readings = 1) {
  const double units = bound * 0x1p66 * (1 + 0x1p-15);  // 2^(64 + kTailBits)
  return static_cast<uint64_t>(units) + 1 + static_cast<uint64_t>(readings);
}

// The rounding boundaries of every direction in hi's binade are the doubles
// and the midpoints between them: multiples of ulp(hi)/2, 2^(10 +
// kTailBits) units.  A tolerance must leave room between them.
constexpr uint64_t kBoundarySpacing = 1ull << (10 + kTailBits);
constexpr double kLargestBound = 0x1p-58;
static_assert(tolerance(kLargestBound, 4) < kBoundarySpacing / 8, "the largest bound the test takes");

typedef double doubles __attribute__((vector_size(16)));
typedef uint64_t quads __attribute__((vector_size(16)));
typedef uint32_t words __attribute__((vector_size(16)));

// A double's bits as the low lane of the vector register it is in: no
// instruction (the upper lane is whatever the register held).  Clang ties
// no asm operands of different types: there one move, which clears the
// upper lane.
CORVASA_FMA_INLINE quads vector_bits(double d) {
#if defined(__clang__)
  return reinterpret_cast<quads>(doubles{d, 0});
#else
  quads v;
  asm("" : "=x"(v) : "0"(d));
  return v;
#endif
}

// e 2^52 in the low lane: a value's scale 2^e, as an addend to its bits.
CORVASA_FMA_INLINE quads scale_bits(int e) { return quads{static_cast<uint64_t>(static_cast<int64_t>(e)) << 52, 0}; }

// A value ready for rounding: (hi + units 2^(E - 63 - kTailBits)) 2^e, the
// units in the tail's bits (tail = kTailShifter + units), E the binade the
// tail was read for, and scale = e 2^52 (scale_bits).
struct read_value {
  double hi, tail;
  quads scale;
};

// The tail of (hi + lo) 2^e read for hi's own binade, the scale given as
// scale_bits(e) gives it: 2^(63 + kTailBits - E) has the exponent field 1023
// + 63 + kTailBits - E.
CORVASA_FMA_INLINE read_value read(const pair &v, quads scale) {
  const quads binade = vector_bits(v.hi) & quads{kExponentMask, 0};
  const double units = reinterpret_cast<doubles>(quads{static_cast<uint64_t>(2 * 1023 + 63 + kTailBits) << 52, 0} - binade)[0];
  return {v.hi, __builtin_fma(v.lo, units, kTailShifter), scale};
}

// Whether a value whose tail has the bits t, read for the binade whose
// exponent field is binade, within tol units of the exact value
// (tolerance(bound)), rounds alike in every direction: no rounding boundary
// of any direction lies that close, and hi and hi + lo lie in that binade.
//   hi is a multiple of ulp(hi), twice the spacing, so where hi + lo lies
// among the boundaries depends on lo's units alone: modulo the spacing they
// (and the tail's low word, the shifter's bits ending in zeros) must stay
// more than tol from 0.  The result is then hi moved by the whole ulps that
// lo's units make, rounded in the direction (a carry from the binade's top
// is the next double, as the bits count), as long as hi + lo lies in hi's
// binade, and then so does the exact value (the binade's ends are
// boundaries too).  A value outside it (a chance of about |lo|/hi) is left
// undecided: below, the boundaries are twice as dense.  So is a hi outside
// the binade read for: its ulp is not the one the units count.
//   On x86-64 the tests run in general registers, a move away; on 32-bit
// x86 the 64-bit ones run in the vector lanes, and only the low word and
// the test's outcome move.
CORVASA_FMA_INLINE bool rounds_alike(quads h, quads t, quads binade, uint64_t tol) {
#if defined(__x86_64__)
  uint64_t uh, ul;
  asm("vmovq %1, %0" : "=r"(uh) : "x"(h));
  asm("vmovq %1, %0" : "=r"(ul) : "x"(t));
  if (((ul + tol) & (kBoundarySpacing - 1)) <= 2 * tol) return false;
  const uint64_t whole = (ul >> (11 + kTailBits)) - (kTailShifterBits >> (11 + kTailBits));  // floor(units / ulp)
  const uint64_t m = uh - binade[0];  // hi's fraction field, when in the binade
  return !((m | (m + whole)) >> 52);
#else
  const uint32_t low = reinterpret_cast<words>(t)[0];
  if (((low + static_cast<uint32_t>(tol)) & (kBoundarySpacing - 1)) <= 2 * tol) return false;
  const quads whole = (t >> (11 + kTailBits)) - quads{kTailShifterBits >> (11 + kTailBits), 0};
  const quads m = h - binade;
  return !reinterpret_cast<words>((m | (m + whole)) >> 52)[0];
#endif
}

// What the rounding adds to the tail's bits before the floor to whole ulps,
// for the magnitude: to nearest, half an ulp; away from zero (up for a
// positive value, down for a negative one) all but a unit; toward zero
// nothing.  [rc * 2 + neg]  The shifter's bits, a multiple of the ulp,
// leave (shifter + units + add) / ulp = shifter / ulp + the ulps rounded.
inline constexpr uint64_t kRoundingAdd[8] = {kBoundarySpacing,         kBoundarySpacing, 0, 2 * kBoundarySpacing - 1,
                                             2 * kBoundarySpacing - 1, 0,                0, 0};

// The value v, within tol units of the exact value and with the sign neg,
// read for the binade whose exponent field is binade: when it rounds alike
// in every direction, *result gets that rounding in the direction rc
// (rounding_control()), which the caller knows to be a normal double.
// (binade in the low lane; signed whether the result takes the sign bit on
// top of hi's bits, not when hi carries it.)
inline constexpr quads kSignLessShifter[2] = {{0 - (kTailShifterBits >> (11 + kTailBits)), 0},
                                              {kSignBit - (kTailShifterBits >> (11 + kTailBits)), 0}};

CORVASA_FMA_INLINE bool round_core(const read_value &v, quads binade, uint64_t tol, bool neg, bool signed_,
                                   unsigned rc, double *result) {
  const quads h = vector_bits(v.hi), t = vector_bits(v.tail);
  if (!rounds_alike(h, t, binade, tol)) return false;
  // hi's bits, the scale and the sign, less the shifter's whole ulps (a
  // vector constant picked by the sign, so that nothing goes through a
  // general register).
  const quads base = h + (v.scale + kSignLessShifter[signed_]);
  // (tail + add) / ulp + base, in that order: the tail comes last.
  quads r;
  asm("vpaddq %[add], %[tail], %[r]\n\t"
      "vpsrlq %[shift], %[r], %[r]\n\t"
      "vpaddq %[base], %[r], %[r]"
      : [r] "=&x"(r)
      : [tail] "x"(t), [add] "m"(kRoundingAdd[rc * 2 + neg]), [shift] "i"(11 + kTailBits), [base] "x"(base));
  *result = reinterpret_cast<doubles>(r)[0];
  return true;
}

CORVASA_FMA_INLINE bool round(const read_value &v, uint64_t binade, uint64_t tol, bool neg, unsigned rc, double *result) {
  return round_core(v, quads{binade, 0}, tol, neg, neg, rc, result);
}

// (hi + lo) 2^e, within tol units (tolerance(bound)) of the exact value,
// with the sign neg: when it rounds alike in every direction, *result gets
// that rounding in the direction rc of the value, which the caller knows to
// be a normal double.
CORVASA_FMA_INLINE bool round(const pair &v, quads scale, uint64_t tol, bool neg, unsigned rc, double *result) {
  return round_core(read(v, scale), vector_bits(v.hi) & quads{kExponentMask, 0}, tol, neg, neg, rc, result);
}

CORVASA_FMA_INLINE bool round(const pair &v, int e, uint64_t tol, bool neg, unsigned rc, double *result) {
  return round(v, scale_bits(e), tol, neg, rc, result);
}

// The same for a value of either sign, signed as hi: lo is read in units of
// the value's magnitude by a scale that carries hi's sign (the sign bit is
// part of the binade taken out of the scale's bits), and hi's bits, sign
// and all, move by whole ulps as its magnitude's would.
CORVASA_FMA_INLINE bool round_signed(const pair &v, int e, uint64_t tol, unsigned rc, double *result) {
  const quads signed_binade = vector_bits(v.hi) & quads{kSignBit | kExponentMask, 0};
  const double units = reinterpret_cast<doubles>(quads{static_cast<uint64_t>(2 * 1023 + 63 + kTailBits) << 52, 0} - signed_binade)[0];
  const read_value r = {v.hi, __builtin_fma(v.lo, units, kTailShifter), scale_bits(e)};
  return round_core(r, signed_binade, tol, static_cast<bool>(bits_of(v.hi) >> 63), false, rc, result);
}

// round() and round_signed() take (hi + lo) 2^e, hi a normal double and |lo|
// <= 2^-16 |hi|: round() a positive hi and the sign neg apart, round_signed()
// a value of either sign.

}  // namespace dd
}  // namespace runtime
}  // namespace corvasa
