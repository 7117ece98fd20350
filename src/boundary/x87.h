// The x87 operations the exports need and a compiler must not rewrite.
//
// Loads, stores, the square root, rounding to integral and the conversions to
// Int32 are written as single instructions: the compiler would otherwise fold
// a widening followed by a narrowing into nothing (losing the quieting of a
// signalling NaN), call sqrtl for errno's sake, or convert by truncation.
// All of them act under the control word the caller has installed.
#pragma once

#include <float.h>
#include <stdint.h>

#if !(defined(__i386__) || defined(__x86_64__)) || LDBL_MANT_DIG != 64
#  error "Corvasa needs x87 hardware with long double as the 80-bit Extended format"
#endif

namespace corvasa {

using ext = long double;  // x87 Extended: 15-bit exponent, 53- or 64-bit significand per PC

// fldl: exact.  From memory, so a double that arrived in ST(0) (a 32-bit
// runtime's return) is first stored as a double, dropping excess precision.
inline ext load(double d) {
  ext v;
  asm("fldl %1" : "=t"(v) : "m"(d));
  return v;
}

// fstpl: one rounding to double in the current direction; overflow and
// underflow happen here.
inline double store(ext v) {
  double d;
  asm volatile("fstpl %0" : "=m"(d) : "t"(v) : "st");
  return d;
}

// Square root, rounded to the precision setting.
inline ext fsqrt(ext v) {
  asm volatile("fsqrt" : "+t"(v));
  return v;
}

// a > b and a >= b as signalling comparisons (fcomi): any NaN raises invalid
// and compares false.  Compilers pick the quiet fucomi for some patterns.
inline bool greater(ext a, ext b) {
  bool r;
  asm volatile("fcomi %%st(1), %%st" : "=@cca"(r) : "t"(a), "u"(b));
  return r;
}

inline bool greater_equal(ext a, ext b) {
  bool r;
  asm volatile("fcomi %%st(1), %%st" : "=@ccae"(r) : "t"(a), "u"(b));
  return r;
}

// frndint in the current rounding direction; +-0, +-inf and NaN pass unchanged.
inline ext round_integral(ext v) {
  asm volatile("frndint" : "+t"(v));
  return v;
}

// fistpl in the current rounding direction; NaN, +-inf and out-of-range values
// give the integer indefinite INT32_MIN.
inline int32_t to_int32(ext v) {
  int32_t i;
  asm volatile("fistpl %0" : "=m"(i) : "t"(v) : "st");
  return i;
}

// fistpl with the rounding-control field set to toward -inf for this one
// instruction; precision and masks stay the caller's, and the caller's whole
// control word is back before anything else runs.
inline int32_t to_int32_downward(ext v) {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  const uint16_t down = static_cast<uint16_t>((cw & ~0x0C00u) | 0x0400u);
  int32_t i;
  asm volatile("fldcw %2\n\tfistpl %0\n\tfldcw %3" : "=m"(i) : "t"(v), "m"(down), "m"(cw) : "st");
  return i;
}

}  // namespace corvasa
