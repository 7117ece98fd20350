// SPDX-License-Identifier: MIT
// The 35 exports as one callable type, and how to print and compare results.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fp_env.h"

namespace corvasa_test {

// An export of any of the four shapes, called with doubles; an Int32 result
// comes back as a double (every Int32 is one exactly).
class Fn {
 public:
  Fn(const char *name, double (*f)(double)) : name_(name), d1_(f) {}
  Fn(const char *name, double (*f)(double, double)) : name_(name), d2_(f) {}
  Fn(const char *name, int32_t (*f)(double)) : name_(name), i1_(f) {}
  Fn(const char *name, int32_t (*f)(int32_t, int32_t)) : name_(name), i2_(f) {}

  const char *name() const { return name_; }
  int arity() const { return d2_ || i2_ ? 2 : 1; }
  double operator()(double a, double b = 0) const;
  std::string call_text(const std::vector<double> &args) const;

 private:
  const char *name_;
  double (*d1_)(double) = nullptr;
  double (*d2_)(double, double) = nullptr;
  int32_t (*i1_)(double) = nullptr;
  int32_t (*i2_)(int32_t, int32_t) = nullptr;
};

#define FN(f) ::corvasa_test::Fn(#f, f)

// 32-bit x86 returns a double in ST(0), still Extended: its rounding to
// double is the caller's store.  A double argument goes on the stack, and a
// compiler may copy it there through an x87 register, whose load and store
// raise denormal and (unmasked) underflow for a subnormal in the caller;
// as_argument(d) reads it from memory into integer registers, so that it is
// copied as integers.
#if defined(__i386__)
inline constexpr bool kX87Result = true;
inline double as_argument(const double &d) {
  uint64_t bits;
  __builtin_memcpy(&bits, &d, sizeof bits);
  asm("" : "+r"(bits));
  double copy;
  __builtin_memcpy(&copy, &bits, sizeof copy);
  return copy;
}
#else
inline constexpr bool kX87Result = false;
inline double as_argument(const double &d) { return d; }
#endif

// For test names and messages: the export's name.
inline void PrintTo(const Fn &fn, std::ostream *os) { *os << fn.name(); }

// The 35 exports in ordinal order, as X(name) for a macro X.
#define CORVASA_TEST_EXPORTS(X)                                                                                   \
  X(OptArcCos) X(OptArcCosH) X(OptArcCot) X(OptArcCotH) X(OptArcCsc) X(OptArcCscH) X(OptArcSec) X(OptArcSecH)     \
  X(OptArcSin) X(OptArcSinH) X(OptArcTan) X(OptArcTanH) X(OptCeil) X(OptCos) X(OptCosH) X(OptCot) X(OptCotH)      \
  X(OptCsc) X(OptCscH) X(OptExp) X(OptFact) X(OptFloor) X(OptLN) X(OptLog10) X(OptMaxD) X(OptMaxI) X(OptMinD)     \
  X(OptMinI) X(OptPower) X(OptSec) X(OptSecH) X(OptSin) X(OptSinH) X(OptTan) X(OptTanH)

// An export of a library opened with dlopen, typed by its declaration.
#define RESOLVED_FN(library, f) ::corvasa_test::Fn(#f, reinterpret_cast<decltype(&f)>(dlsym(library, #f)))

// The 35 exports as linked, in ordinal order.
const std::vector<Fn> &all_exports();

// Arguments that take every export through its ordinary path, its special
// values, its poles and its overflows.
const std::vector<double> &probe_args();

// visit(a, b) for every probe argument, or every pair of them for two
// arguments; Int32 arguments are clamped to the range.
void for_each_probe(const Fn &fn, const std::function<void(double, double)> &visit);

// One call in env, and what it left behind: errno, set to kErrnoMark before
// the call, and the control settings before and after it.
inline constexpr int kErrnoMark = 4242;
struct Observed {
  double result;
  Controls before, after;
  int errno_after;
  bool left_environment_alone() const { return after == before && errno_after == kErrnoMark; }
};
Observed observe(const Fn &fn, double a, double b, const FpEnv &env);

// Same bits, except that any NaN matches any NaN (so +0 and -0 differ).
bool same_double(double got, double want);
std::string show(double v);  // shortest round-trip decimal and %a

inline constexpr double kInf = __builtin_inf();
inline constexpr double kNaN = __builtin_nan("");
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kMinSubnormal = 0x1p-1074;
inline constexpr double kMax = 0x1.fffffffffffffp+1023;

}  // namespace corvasa_test
