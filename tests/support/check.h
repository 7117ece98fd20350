// SPDX-License-Identifier: MIT
// One assertion helper for every table of cases: call, arguments, expected
// result, in a stated environment.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "exports.h"
#include "fp_env.h"

namespace corvasa_test {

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

// Installs env, makes every call and checks its result bit for bit.
void expect_cases(const std::vector<Case> &cases, const FpEnv &env = kDefaultEnv);

Want log_of(double arg);       // the runtime's log of exactly arg
Want half_log_of(double arg);  // half of it

}  // namespace corvasa_test
