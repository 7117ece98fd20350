// SPDX-License-Identifier: MIT
// The call frame every export follows.
//
//   widen      each Double argument goes into the Extended format (exact);
//   (formula)  all arithmetic on ext values, nothing rounded to double;
//   hand_over  the one value for the math runtime is rounded to double right
//              before the call; its double result comes back exactly;
//   boundary   the result is rounded to double once, at the boundary;
//   result_of  hand_over and boundary, where the runtime's result is the
//              export's.
// The roundings for the runtime and at the boundary, and what is left in
// ST(0), are settled: an unmasked exception of the export's own arithmetic
// traps in the export, never in the runtime's code or in the caller's (but
// for the caller's own rounding of a Double result on 32-bit x86).
#pragma once

#include <string.h>

#include "math_runtime.h"
#include "x87.h"

// 32-bit x86 returns a double in ST(0): the export leaves the Extended result
// there and the caller's store to double is the one rounding.  Elsewhere the
// result leaves in double width and the export rounds it as its last step.
#if defined(__i386__)
#  define CORVASA_X87_RESULT 1
#else
#  define CORVASA_X87_RESULT 0
// Here the definitions have exactly the public prototypes; let the compiler check them.
#  define CORVASA_DEFINING_EXPORTS 1
#  include "corvasa.h"
#endif

#if defined(_WIN32) || defined(CORVASA_STATIC)
#  define CORVASA_EXPORT extern "C"  // the .def file names the exports; an archive exports none
#else
#  define CORVASA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace corvasa {

#if CORVASA_X87_RESULT
using dresult = long double;
inline dresult boundary(ext v) { return settled(v); }
#else
using dresult = double;
inline dresult boundary(ext v) { return store(v); }
#endif

inline ext widen(const double &x) { return load(x); }

// On 32-bit x86 a double argument goes on the stack, and a compiler may copy
// it there through an x87 register: a load that raises denormal for a
// subnormal, and a store that raises underflow where it is unmasked, after
// the hand-over has settled.  Held in integer registers, it is copied as
// integers.
#if CORVASA_X87_RESULT
inline double argument(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  asm("" : "+r"(bits));
  memcpy(&d, &bits, sizeof d);
  return d;
}
#else
inline double argument(double d) { return d; }
#endif

// The runtime call itself, on doubles.
template <double (*F)(double)>
inline double call(double d) { return F(argument(d)); }

template <double (*F)(double, double)>
inline double call(double a, double b) { return F(argument(a), argument(b)); }

// The library's own runtime quiets a signalling NaN argument itself, raising
// invalid, as a widening and rounding back would; it hands back exact
// doubles (on 32-bit x86 a double loaded into ST(0), no excess precision)
// and leaves no exception pending (each of its x87 sequences ends with
// fwait).  The C library's runtime is held to none of that: the frame does
// it around each call.
#if CORVASA_PLATFORM_RUNTIME
#  define CORVASA_RUNTIME_SETTLES 0
#else
#  define CORVASA_RUNTIME_SETTLES 1
#endif

// store(widen(x)) for a Double argument handed to the runtime as it came.
// Widening and rounding back change nothing but a signalling NaN, which they
// quiet, raising invalid.  The library's own runtime, and on x86-64 glibc's
// one-argument functions, return for a signalling NaN the quieted NaN and
// raise invalid, exactly as for the widened copy (a test checks this for
// every pass-through export): there the argument goes to the runtime
// unchanged, without an x87 round trip, two store-to-load forwardings on the
// call's critical path.
#if CORVASA_X87_RESULT && !CORVASA_RUNTIME_SETTLES
inline double handed_over(const double &x) { return store(widen(x)); }
#else
inline double handed_over(const double &x) { return x; }
#endif

// load(r) for a double r the runtime returned: from memory, so that excess
// precision a 32-bit C library left in ST(0) is dropped.  The library's own
// result is already a double, wherever it is.
#if CORVASA_RUNTIME_SETTLES
inline ext taken_back(double r) { return r; }
#else
inline ext taken_back(double r) { return load(r); }
#endif

// boundary(taken_back(r)) for a double r the runtime returned: taking it
// into Extended and rounding it back changes no bit (r is no signalling NaN:
// the runtime only ever sees quiet ones).  Settled either way: what the
// runtime's x87 code left pending traps in the export, not in the caller.
#if CORVASA_RUNTIME_SETTLES
inline dresult boundary_of(double r) { return r; }
#elif CORVASA_X87_RESULT
inline dresult boundary_of(double r) { return settled(load(r)); }
#else
inline dresult boundary_of(double r) {
  settle();
  return r;
}
#endif

// The hand-over: v rounded to double for the runtime, its double result back in
// Extended for the operations that follow.
template <double (*F)(double)>
inline ext hand_over(ext v) { return taken_back(call<F>(store(v))); }

template <double (*F)(double)>
inline ext hand_over(const double &x) { return taken_back(call<F>(handed_over(x))); }

// The hand-over and the boundary where the runtime's result is the export's
// result: its double goes out as it came back.
template <double (*F)(double)>
inline dresult result_of(ext v) { return boundary_of(call<F>(store(v))); }

// A pass-through export: the argument goes to the runtime as it came, and
// the runtime's double leaves as it came back.  With the library's own
// runtime that is the call alone, which the export ends with (a jump), and
// the export's result is that double, in the caller's register for a
// double, on 32-bit x86 ST(0) too.
#if CORVASA_RUNTIME_SETTLES
using passed = double;
template <double (*F)(double)>
inline passed pass_through(const double &x) { return F(x); }
#else
using passed = dresult;
template <double (*F)(double)>
inline passed pass_through(const double &x) { return boundary_of(call<F>(handed_over(x))); }
#endif

// Both arguments of pow are widened and rounded back, so that signalling
// NaNs reach it quiet: pow(sNaN, 0) is NaN where pow(qNaN, 0) is 1.
template <double (*F)(double, double)>
inline dresult result_of(ext a, ext b) { return boundary_of(call<F>(store(a), store(b))); }

}  // namespace corvasa
