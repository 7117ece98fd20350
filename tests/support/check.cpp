// SPDX-License-Identifier: MIT
#include "check.h"

#include <cerrno>
#include <cmath>

#include "corvasa.h"

namespace corvasa_test {

double Want::value() const {
  if (op_ == Op::literal) return literal_;
  // Evaluating the expected value may set errno; it is put back so that the evaluation leaves no
  // trace.
  const int saved = errno;
  const double f = f_(arg_);
  errno = saved;
  if (op_ == Op::half) return f * 0.5;
  // The long double numerator makes the division Extended, and the cast then rounds the quotient
  // to double.
  if (op_ == Op::reciprocal) return static_cast<double>(1.0L / f);
  return f;
}

Want from_runtime(double (*f)(double), double arg) { return Want(Want::Op::value, f, arg); }
Want half_from_runtime(double (*f)(double), double arg) { return Want(Want::Op::half, f, arg); }
Want reciprocal_of_runtime(double (*f)(double), double arg) { return Want(Want::Op::reciprocal, f, arg); }

void expect_cases(const std::vector<Case> &cases, const FpEnv &env) {
  for (const Case &c : cases) {
    install(env);
    const double want = c.want.value();
    // Installed a second time because computing the expected value may have raised status flags.
    install(env);
    const double got = c.fn(c.args[0], c.args.size() > 1 ? c.args[1] : 0);
    EXPECT_TRUE(same_double(got, want))
        << c.fn.call_text(c.args) << " in " << describe(env) << "\n  returned " << show(got) << "\n  expected "
        << show(want);
  }
  // Failed expectations do not end the loop, so this is reached and later tests do not inherit
  // env.
  install(kDefaultEnv);
}

Want log_of(double arg) { return from_runtime(OptLN, arg); }
Want half_log_of(double arg) { return half_from_runtime(OptLN, arg); }

}  // namespace corvasa_test
