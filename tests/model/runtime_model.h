// SPDX-License-Identifier: MIT
// The thirteen math-runtime functions, and as MPFR computes them: the exact value
// correctly rounded to double in a rounding direction, with the status
// flags that rounding calls for (tininess detected after rounding, as the
// x87 store does; underflow only when tiny and inexact).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvasa_test {

enum class RuntimeFn { exp, log, log10, pow, sin, cos, tan, asin, acos, atan, sinh, cosh, tanh };

struct RuntimeInfo {
  RuntimeFn fn;
  const char *name;  // the C name
  const char *export_name;
  double (*call1)(double);  // the pass-through export
  double (*call2)(double, double);
  double (*platform1)(double);  // the C library's function
  double (*platform2)(double, double);
};
const std::vector<RuntimeInfo> &runtime_functions();
const RuntimeInfo &runtime_info(const std::string &name);
const RuntimeInfo &runtime_info(RuntimeFn fn);

// The runtime function an export calls ("" for the arithmetic exports).
std::string runtime_function_of(const std::string &export_name);

// Whether the library under test has its own implementation of the function
// (the others come from the platform's C library).
bool runtime_is_builtin(const std::string &name);

struct Rounded {
  double value;
  int flags;  // FE_* of <fenv.h>
};

Rounded correctly_rounded(RuntimeFn fn, double x, double y, int fe_rounding);

// The published hard-to-round arguments of a runtime function (its C name),
// each with its negation for the one-argument functions; pairs for pow.
std::vector<std::pair<double, double>> hard_cases(const std::string &name);

std::string flag_names(int flags);

}  // namespace corvasa_test
