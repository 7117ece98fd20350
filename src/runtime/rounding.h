// SPDX-License-Identifier: MIT
// How a runtime function's result becomes a double.
//
// The functions compute in integers, which neither the x87 control word nor
// MXCSR can touch, and end with one x87 instruction pair: an Extended value
// is loaded (exact) and stored as a double (fstpl), which rounds it in the
// direction of the caller's control word and raises inexact, underflow and
// overflow exactly as that rounding does.  The precision setting plays no
// part in a store.
//
// The Extended value is the exact result when the result is representable
// in 64 bits, and otherwise its round-to-odd image: the exact value
// truncated to 64 bits with the last bit set.  Rounding that image to the
// 53 bits of a double (or fewer, for a subnormal) in any direction gives the
// exact value correctly rounded, because 64 >= 53 + 2 and the set bit stands
// for the nonzero tail.
//
// Whether a value's error bound decides its rounding, so that its image
// may be taken: fixed_point.h for a fixed-point value, mp_ladder.h for a
// multi-limb one.
#pragma once

#include <stdint.h>
#include <string.h>

#include "int128.h"

namespace corvasa {
namespace runtime {

// Counts calls that leave the fast path, in a build of the runtime made for
// measuring it (tools/runtime-stats); the library itself keeps no state.
#if CORVASA_RUNTIME_STATS
extern unsigned long long accurate_path_calls;
#  define CORVASA_LEFT_FAST_PATH() (++::corvasa::runtime::accurate_path_calls)
#else
#  define CORVASA_LEFT_FAST_PATH() ((void)0)
#endif

// A finite nonzero value (-1)^neg * sig * 2^(exp - 63), sig with its top bit set.
struct ext_image {
  uint64_t sig;
  int exp;
  bool neg;
};

// One register move each way (a copy through memory would wait for the store).
inline double from_bits(uint64_t u) { return __builtin_bit_cast(double, u); }
inline uint64_t to_bits(double d) { return __builtin_bit_cast(uint64_t, d); }

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentMask = 0x7ff0000000000000ull;

// fldt; fstpl.  The fwait delivers an unmasked exception of the store here,
// inside the function whose result caused it.
inline double round_to_double(ext_image v) {
  struct {
    uint64_t sig;
    uint16_t sign_exp;
  } x87;
  x87.sig = v.sig;
  x87.sign_exp = static_cast<uint16_t>((v.neg ? 0x8000 : 0) | (v.exp + 16383));
  double d;
  asm volatile("fldt %1\n\tfstpl %0\n\tfwait" : "=m"(d) : "m"(x87));
  return d;
}

// The rounding-control field of the caller's x87 control word: 0 to
// nearest, 1 down, 2 up, 3 toward zero.
inline unsigned rounding_control() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return (cw >> 10) & 3u;
}

// Raises inexact, and nothing else: 1 + 2^-80 is inexact at any precision
// setting.  It depends on nothing, so it runs beside the arithmetic.
inline void raise_inexact() {
  static constexpr double kTiny = 0x1p-80;
  asm volatile("fld1\n\tfaddl %0\n\tfstp %%st(0)\n\tfwait" : : "m"(kTiny));
}

// The round-to-odd image v of an inexact result rounded as fstpl would, with
// rc = rounding_control(), in integers: a normal double needs no x87 round
// trip through memory, only the inexact flag.  The 11 bits below the
// double's last place get half a place added to nearest (never a tie: the
// image is odd), all but a unit of them when rounding away from zero, none
// toward zero.  Subnormal and overflowing results take the store, which
// raises underflow and overflow too.
inline uint64_t rounded_bits(ext_image v, unsigned rc) {
  static constexpr uint16_t kAdd[8] = {0x400, 0x400, 0, 0x7ff, 0x7ff, 0, 0, 0};  // [rc * 2 + neg]
  const uint64_t m = (v.sig >> 11) + (((v.sig & 0x7ff) + kAdd[rc * 2 + v.neg]) >> 11);
  // The implicit bit of m carries into the exponent field, as does a
  // rounding up from all ones.
  return (static_cast<uint64_t>(v.exp + 1022) << 52) + m;
}

inline double round_inexact(ext_image v, unsigned rc) {
  const uint64_t bits = rounded_bits(v, rc);
  if (static_cast<unsigned>(v.exp + 1022) > 2045u || bits >= kExponentMask) return round_to_double(v);
  raise_inexact();
  return from_bits(bits | static_cast<uint64_t>(v.neg) << 63);
}

// y 2^(exp - 63), y with its top bit set, rounded in the direction rc, for a
// y known to lie more than two units from every rounding boundary (the
// multiples of 2^10) and a result known to be a normal double: y's last bit
// then decides nothing and y/2 rounds alike, which keeps the sum below
// 2^64.  Raises inexact.
inline double round_normal_inexact(uint64_t y, int exp, bool neg, unsigned rc) {
  static constexpr uint16_t kHalfAdd[8] = {0x200, 0x200, 0, 0x3ff, 0x3ff, 0, 0, 0};  // [rc * 2 + neg]
  const uint64_t m = ((y >> 1) + kHalfAdd[rc * 2 + neg]) >> 10;
  raise_inexact();
  return from_bits(((static_cast<uint64_t>(exp + 1022) << 52) + m) | static_cast<uint64_t>(neg) << 63);
}

// round_inexact for an image the caller knows to round to a normal double
// (its function's range says so): no range check, no store.
inline double round_normal(ext_image v, unsigned rc) {
  const uint64_t bits = rounded_bits(v, rc) | static_cast<uint64_t>(v.neg) << 63;
  raise_inexact();
  return from_bits(bits);
}

// The exact value v rounded to double: no flag unless the rounding raises it.
inline double exact(ext_image v) { return round_to_double(v); }

// Results of special arguments.
// An invalid operation: the default quiet NaN, raising invalid.
inline double invalid() {
  double d;
  asm volatile("fldz\n\tfdiv %%st(0), %%st\n\tfstpl %0\n\tfwait" : "=m"(d));
  return d;
}

// A pole: +-inf, raising divide-by-zero.
inline double pole(bool neg) {
  double d;
  if (neg)
    asm volatile("fld1\n\tfchs\n\tfldz\n\tfdivrp\n\tfstpl %0\n\tfwait" : "=m"(d));
  else
    asm volatile("fld1\n\tfldz\n\tfdivrp\n\tfstpl %0\n\tfwait" : "=m"(d));
  return d;
}

// A NaN argument comes back quiet, payload kept; a signalling one raises invalid.
inline double quiet(double x) {
  double d;
  asm volatile("fldl %1\n\tfstpl %0\n\tfwait" : "=m"(d) : "m"(x));
  return d;
}

}  // namespace runtime
}  // namespace corvasa
