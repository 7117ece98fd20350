// SPDX-License-Identifier: MIT
// The x87 operations the exports need and a compiler must not rewrite.
//
// Loads, stores, the square root, comparisons and the conversions to integers
// are written as single instructions: the compiler would otherwise fold a
// widening followed by a narrowing into nothing (losing the quieting of a
// signalling NaN), call sqrtl for errno's sake, compare quietly, or convert
// by truncation.  All of them act under the control word the caller has
// installed; none changes it.
#pragma once

#include <float.h>
#include <stdint.h>

#if !(defined(__i386__) || defined(__x86_64__)) || LDBL_MANT_DIG != 64
#  error "Corvasa needs x87 hardware with long double as the 80-bit Extended format"
#endif

namespace corvasa {

using ext = long double;  // x87 Extended: 15-bit exponent, 24-, 53- or 64-bit significand per PC

// fldl: exact.  From memory, so a double that arrived in ST(0) (a 32-bit
// runtime's return) is first stored as a double, dropping excess precision.
// By reference, so that an argument is loaded from where the caller put it:
// a copy through an x87 register would be a store, which traps on a
// subnormal where underflow is unmasked.
inline ext load(const double &d) {
  ext v;
  asm("fldl %1" : "=t"(v) : "m"(d));
  return v;
}

// fstpl: one rounding to double in the current direction; overflow and
// underflow happen here, and trap here where unmasked: the fwait of settle()
// is part of the statement, since one between two asm statements keeps the
// compiler from passing the double on from where fstpl put it.
inline double store(ext v) {
  double d;
  asm volatile("fstpl %0\n\tfwait" : "=m"(d) : "t"(v) : "st");
  return d;
}

// Square root, rounded to the precision setting.
inline ext fsqrt(ext v) {
  asm volatile("fsqrt" : "+t"(v));
  return v;
}

// a > b as a signalling comparison (fcomi): any NaN raises invalid and
// compares false.  Compilers pick the quiet fucomi for some patterns.
inline bool greater(ext a, ext b) {
  bool r;
  asm volatile("fcomi %%st(1), %%st" : "=@cca"(r) : "t"(a), "u"(b));
  return r;
}

// fistpl in the current rounding direction; NaN, +-inf and out-of-range values
// give the integer indefinite INT32_MIN and raise invalid, and nothing else.
inline int32_t to_int32(ext v) {
  int32_t i;
  asm volatile("fistpl %0" : "=m"(i) : "t"(v) : "st");
  return i;
}

// fistpll: v rounded to an integer n in the current rounding direction,
// and n back in Extended (fildll, exact at any precision setting).  NaN,
// +-inf and |v| >= 2^63 give INT64_MIN and raise invalid; the rounding raises
// inexact where v is not integral, and nothing else.
inline ext round_to_int64(ext v, int64_t &n) {
  asm volatile("fistpll %1\n\tfildll %1" : "+t"(v), "=m"(n));
  return v;
}

// fildll: exact.
inline ext from_int64(const int64_t &i) {
  ext v;
  asm("fildll %1" : "=t"(v) : "m"(i));
  return v;
}

// fwait.  An unmasked exception does not trap at the x87 instruction that
// raises it but at the next waiting one: without this, a condition raised by
// a function's last x87 instruction would trap in whatever x87 code runs next
// (the caller's, or a runtime's), or never.  Call it after the last x87
// instruction that can raise before control leaves the library's code; it
// costs a cycle when nothing is pending.  It stays after the volatile asm
// statements above, since the compiler keeps those in their order; for a
// value that other code leaves in ST(0), settled() ties the wait to it.
inline void settle() { asm volatile("fwait"); }

// settle() for a result left in ST(0), after the instruction that made it.
inline ext settled(ext v) {
  asm volatile("fwait" : "+t"(v));
  return v;
}

}  // namespace corvasa
