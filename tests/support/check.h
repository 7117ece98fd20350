// One assertion helper for every table of cases: call, arguments, expected
// result, in a stated environment.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

// The 35 exports, in ordinal order.
const std::vector<Fn> &all_exports();

// An expected result: a literal, or a value the library's contract defines
// through the math runtime (its log of exactly 3, say).  The latter is
// evaluated in the environment of the call it checks, since a runtime's last
// bits may depend on it.
class Want {
 public:
  Want(double literal) : literal_(literal) {}  // NOLINT: tables read best with plain numbers
  double value() const;

  friend Want from_runtime(double (*f)(double), double arg);
  friend Want half_from_runtime(double (*f)(double), double arg);
  friend Want reciprocal_of_runtime(double (*f)(double), double arg);

 private:
  enum class Op { literal, value, half, reciprocal };
  Want(Op op, double (*f)(double), double arg) : op_(op), f_(f), arg_(arg) {}
  Op op_ = Op::literal;
  double literal_ = 0;
  double (*f_)(double) = nullptr;
  double arg_ = 0;
};

Want from_runtime(double (*f)(double), double arg);       // f(arg)
Want half_from_runtime(double (*f)(double), double arg);  // f(arg) * 0.5
// 1 / f(arg) as one Extended division rounded once to double.
Want reciprocal_of_runtime(double (*f)(double), double arg);

struct Case {
  Fn fn;
  std::vector<double> args;
  Want want;
};

// Same bits, except that any NaN matches any NaN (so +0 and -0 differ).
bool same_double(double got, double want);
std::string show(double v);  // shortest round-trip decimal and %a

// Installs env, makes every call and checks its result bit for bit.
void expect_cases(const std::vector<Case> &cases, const FpEnv &env = kDefaultEnv);

Want log_of(double arg);       // the runtime's log of exactly arg
Want half_log_of(double arg);  // half of it

inline constexpr double kInf = __builtin_inf();
inline constexpr double kNaN = __builtin_nan("");
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kMinSubnormal = 0x1p-1074;
inline constexpr double kMax = 0x1.fffffffffffffp+1023;

}  // namespace corvasa_test
