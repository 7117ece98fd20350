// SPDX-License-Identifier: MIT
// The library's own math runtime: the thirteen functions the exports hand
// their values to.
//
// Each returns its exact result rounded once to double in the rounding
// direction of the caller's x87 control word, whatever the x87 precision
// setting and whatever MXCSR holds, with the special values of C's Annex F
// and exactly the status flags the result calls for: inexact when it is
// inexact, underflow when it is tiny and inexact, overflow, divide-by-zero
// at a pole, invalid outside the domain or for a signalling NaN.  errno is
// never touched; nothing is allocated, locked or kept.
//
// A fast path with a proven error bound decides almost every rounding; the
// rare arguments it cannot decide go to an accurate path in multi-limb
// arithmetic.  The fast path is the integer one (fixed point, which no
// floating-point setting affects) or, where the function has one and the
// CPU runs FMA, the FMA one (SSE2 double-double arithmetic proven under any
// MXCSR): fast_paths.h.  Either way the results are the same bits on every
// target.
#pragma once

#include <stdint.h>

#include "fast_paths.h"

// Each path's function has a symbol of its own, the same on every target.
#define CORVASA_PATH_SYMBOL(path, f) __asm__("corvasa_" #path "_" #f)

namespace corvasa {
namespace runtime {

// The integer fast paths, on every CPU.
namespace integer_path {
double exp(double x) CORVASA_PATH_SYMBOL(integer, exp);
double log(double x) CORVASA_PATH_SYMBOL(integer, log);
double log10(double x) CORVASA_PATH_SYMBOL(integer, log10);
double sinh(double x) CORVASA_PATH_SYMBOL(integer, sinh);
double cosh(double x) CORVASA_PATH_SYMBOL(integer, cosh);
double tanh(double x) CORVASA_PATH_SYMBOL(integer, tanh);
double pow(double x, double y) CORVASA_PATH_SYMBOL(integer, pow);
double asin(double x) CORVASA_PATH_SYMBOL(integer, asin);
double acos(double x) CORVASA_PATH_SYMBOL(integer, acos);
double atan(double x) CORVASA_PATH_SYMBOL(integer, atan);
double sin(double x) CORVASA_PATH_SYMBOL(integer, sin);
double cos(double x) CORVASA_PATH_SYMBOL(integer, cos);
double tan(double x) CORVASA_PATH_SYMBOL(integer, tan);
}  // namespace integer_path

// The FMA fast paths, to be called only where fma_fast_paths() holds.
namespace fma_path {
double exp(double x) CORVASA_PATH_SYMBOL(fma, exp);
double log(double x) CORVASA_PATH_SYMBOL(fma, log);
double log10(double x) CORVASA_PATH_SYMBOL(fma, log10);
double cosh(double x) CORVASA_PATH_SYMBOL(fma, cosh);
double tanh(double x) CORVASA_PATH_SYMBOL(fma, tanh);
double pow(double x, double y) CORVASA_PATH_SYMBOL(fma, pow);
double asin(double x) CORVASA_PATH_SYMBOL(fma, asin);
double acos(double x) CORVASA_PATH_SYMBOL(fma, acos);
double atan(double x) CORVASA_PATH_SYMBOL(fma, atan);
double tan(double x) CORVASA_PATH_SYMBOL(fma, tan);
}  // namespace fma_path

// On 32-bit x86 a double argument and its bits, a uint64_t, are passed
// alike, in the same 8 bytes of the stack.  But a compiler passes on a
// double argument it was given through an x87 register: a load and a store
// (for a subnormal a denormal flag, and with underflow unmasked a trap),
// whose store the callee's 64-bit load then waits for; the bits it passes
// on in integer registers, or, to a function it jumps to, leaves where they
// are.  So the runtime's own callers hand it a double's bits, by second
// declarations of the same functions.
#if defined(__i386__)
namespace by_bits {
double integer_exp(uint64_t x) CORVASA_PATH_SYMBOL(integer, exp);
double integer_log(uint64_t x) CORVASA_PATH_SYMBOL(integer, log);
double integer_log10(uint64_t x) CORVASA_PATH_SYMBOL(integer, log10);
double integer_sinh(uint64_t x) CORVASA_PATH_SYMBOL(integer, sinh);
double integer_cosh(uint64_t x) CORVASA_PATH_SYMBOL(integer, cosh);
double integer_tanh(uint64_t x) CORVASA_PATH_SYMBOL(integer, tanh);
double integer_asin(uint64_t x) CORVASA_PATH_SYMBOL(integer, asin);
double integer_acos(uint64_t x) CORVASA_PATH_SYMBOL(integer, acos);
double integer_atan(uint64_t x) CORVASA_PATH_SYMBOL(integer, atan);
double integer_sin(uint64_t x) CORVASA_PATH_SYMBOL(integer, sin);
double integer_cos(uint64_t x) CORVASA_PATH_SYMBOL(integer, cos);
double integer_tan(uint64_t x) CORVASA_PATH_SYMBOL(integer, tan);
double fma_exp(uint64_t x) CORVASA_PATH_SYMBOL(fma, exp);
double fma_log(uint64_t x) CORVASA_PATH_SYMBOL(fma, log);
double fma_log10(uint64_t x) CORVASA_PATH_SYMBOL(fma, log10);
double fma_cosh(uint64_t x) CORVASA_PATH_SYMBOL(fma, cosh);
double fma_tanh(uint64_t x) CORVASA_PATH_SYMBOL(fma, tanh);
double integer_pow(uint64_t x, uint64_t y) CORVASA_PATH_SYMBOL(integer, pow);
double fma_pow(uint64_t x, uint64_t y) CORVASA_PATH_SYMBOL(fma, pow);
double fma_asin(uint64_t x) CORVASA_PATH_SYMBOL(fma, asin);
double fma_acos(uint64_t x) CORVASA_PATH_SYMBOL(fma, acos);
double fma_atan(uint64_t x) CORVASA_PATH_SYMBOL(fma, atan);
double fma_tan(uint64_t x) CORVASA_PATH_SYMBOL(fma, tan);
}  // namespace by_bits
#  define CORVASA_FAST_PATHS_OF(f, x) by_fast_path<by_bits::fma_##f, by_bits::integer_##f>(__builtin_bit_cast(uint64_t, x))
#  define CORVASA_INTEGER_PATH_OF(f, x) by_bits::integer_##f(__builtin_bit_cast(uint64_t, x))
#  define CORVASA_FAST_PATHS_OF2(f, x, y) \
    by_fast_path<by_bits::fma_##f, by_bits::integer_##f>(__builtin_bit_cast(uint64_t, x), __builtin_bit_cast(uint64_t, y))
#else
#  define CORVASA_FAST_PATHS_OF(f, x) by_fast_path<fma_path::f, integer_path::f>(x)
#  define CORVASA_INTEGER_PATH_OF(f, x) integer_path::f(x)
#  define CORVASA_FAST_PATHS_OF2(f, x, y) by_fast_path<fma_path::f, integer_path::f>(x, y)
#endif

inline double exp(double x) { return CORVASA_FAST_PATHS_OF(exp, x); }
inline double log(double x) { return CORVASA_FAST_PATHS_OF(log, x); }
inline double log10(double x) { return CORVASA_FAST_PATHS_OF(log10, x); }
inline double sinh(double x) { return CORVASA_INTEGER_PATH_OF(sinh, x); }
inline double cosh(double x) { return CORVASA_FAST_PATHS_OF(cosh, x); }
inline double tanh(double x) { return CORVASA_FAST_PATHS_OF(tanh, x); }
inline double pow(double x, double y) { return CORVASA_FAST_PATHS_OF2(pow, x, y); }
inline double asin(double x) { return CORVASA_FAST_PATHS_OF(asin, x); }
inline double acos(double x) { return CORVASA_FAST_PATHS_OF(acos, x); }
inline double atan(double x) { return CORVASA_FAST_PATHS_OF(atan, x); }
inline double sin(double x) { return CORVASA_INTEGER_PATH_OF(sin, x); }
inline double cos(double x) { return CORVASA_INTEGER_PATH_OF(cos, x); }
// tan's FMA path takes 2^-30 <= |x| < 2^20 (trig_fma.h): the others go to
// the integer path at once, without the FMA path's frame on the way (on
// 32-bit x86 a few nanoseconds).  The test reads the high word of |x|
// alone, the bounds' low words being zero.
constexpr uint32_t kTanFmaLowest = 0x3e100000u, kTanFmaBeyond = 0x41300000u;  // high words of 2^-30 and 2^20

inline double tan(double x) {
  const uint32_t high = static_cast<uint32_t>(__builtin_bit_cast(uint64_t, x) >> 32) & 0x7fffffffu;
  return high - kTanFmaLowest < kTanFmaBeyond - kTanFmaLowest ? CORVASA_FAST_PATHS_OF(tan, x) : CORVASA_INTEGER_PATH_OF(tan, x);
}

}  // namespace runtime
}  // namespace corvasa
