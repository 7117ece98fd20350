// SPDX-License-Identifier: MIT
// An independent model of every export: each Extended-format step as an MPFR
// operation at 24, 53 or 64 bits with the x87 exponent range, in the caller's
// rounding direction; the same math-runtime functions called at the same
// points on values rounded to double as MPFR rounds them; the result rounded
// to double as at the boundary.  Written from the description of the
// functions, not from the library's code.
#pragma once

#include <string>

#include "support/fp_env.h"

namespace corvasa_model {

// The model's result of the named export in env (Int32 results as doubles).
// Two-argument exports take b; the Int32 ones take a and b as Int32 values.
double evaluate(const std::string &name, double a, double b, const corvasa_test::FpEnv &env);

bool knows(const std::string &name);

}  // namespace corvasa_model
