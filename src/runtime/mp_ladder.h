// SPDX-License-Identifier: MIT
// How an accurate path decides its rounding: the test of a multi-limb value
// against its error bound, and the ladder of two precisions.
//
// An accurate path computes its function in N-limb arithmetic (mp.h) to
// within 2^-(64N - lost) of the exact value, relatively, lost being the bits
// its kernel states it may lose.  The ladder tries First limbs (3; 5 for
// pow), then Last = 8:
//   - mp<3> leaves 2^-(192 - lost) with lost <= 33 (sinh, tanh), below
//     2^-159, and mp<5> pow's 2^-(320 - 56) = 2^-264: the hardest cases
//     known (the hard-case files of the tests) need some 2^-120 for the
//     one-argument functions and below 2^-210 for pow, so the first
//     precision decides all of them;
//   - mp<8> leaves 2^-(512 - lost), at most 2^-456 (kMostLostBits).
// Why the last precision always decides: a rounding it could not decide
// needs the exact value within 2^-456 of a rounding boundary (a double or
// a midpoint between two).  None of the functions lies on a boundary at an
// argument that reaches its ladder: their values at doubles are
// transcendental but for the exact cases, which each function settles
// before (exp 0, log 1, log10 10^k, pow's exact results and midpoints,
// found in integers); and how close a transcendental value comes is what
// the searches for hard cases measure and the chance argument predicts: a
// value falls within 2^-k of a boundary with a chance near 2^(54 - k), so
// over the 2^64 doubles of a one-argument function the closest approach
// expected is near 2^-118 (the hard cases known need some 2^-120), over
// the 2^128 pairs of pow near 2^-182: both far from 2^-456.  (No search
// covers every argument: that is the argument, not a proof.)  A debug
// build traps where the last precision does not decide; a release build
// rounds its image anyway.
#pragma once

#include <stdint.h>

#include "mp.h"
#include "rounding.h"

namespace corvasa {
namespace runtime {

// a within 2^-(64N - lost) of the exact value, relatively: its round-to-odd
// image when that bound decides the rounding in every direction.  The
// boundaries of a double's rounding are the multiples of 2^-54 of 0.m, so
// a - err and a + err must agree in their top 54 bits (and stay in the
// binade).
template <int N>
inline bool rounds_safely(const mp<N> &a, int lost, ext_image *out) {
  static_assert(N >= 2, "too short to decide a rounding");
  const uint64_t err = 2ull << lost;  // 0.m >= 1/2: relative 2^-(64N - lost) is at most 2^(lost + 1) units
  uint64_t low[N], high[N];
  unsigned borrow = a.m[0] < err, carry;
  low[0] = a.m[0] - err;
  high[0] = a.m[0] + err;
  carry = high[0] < err;
  for (int i = 1; i < N; ++i) {
    low[i] = a.m[i] - borrow;
    borrow = borrow && a.m[i] == 0;
    high[i] = a.m[i] + carry;
    carry = carry && high[i] == 0;
  }
  *out = {a.m[N - 1] | 1, a.e - 1, a.neg};
  return !carry && (low[N - 1] >> 63) && (low[N - 1] >> 10) == (high[N - 1] >> 10);
}

// The most bits a kernel on the ladder may lose (pow's).
constexpr int kMostLostBits = 56;

// The precision a value is asked for: value(limbs<N>{}) returns an mp<N>.
template <int N>
struct limbs {};

// The image of the value's rounding: from First limbs when that decides,
// otherwise from Last, which always does (see the top).
template <int Lost, int First = 3, int Last = 8, class Value>
inline ext_image accurate_image(Value value) {
  static_assert(Lost <= kMostLostBits && First < Last && Last == 8, "the ladder's argument holds");
  ext_image out;
  if (rounds_safely(value(limbs<First>{}), Lost, &out)) return out;
  const bool decided = rounds_safely(value(limbs<Last>{}), Lost, &out);
#ifndef NDEBUG
  if (!decided) __builtin_trap();
#endif
  (void)decided;
  return out;
}

}  // namespace runtime
}  // namespace corvasa
