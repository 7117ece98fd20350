// SPDX-License-Identifier: MIT
// The FMA path's exp kernel against MPFR and its proven bound, under every
// MXCSR setting (kernel_check.h).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <random>

#include "runtime/exp_fma.h"
#include "runtime/kernel_check.h"

namespace corvasa_test {
namespace {

namespace kernel = corvasa::runtime::exp_fma;

double exp_error(double x, const kernel::value &v) {
  mpfr_t a, e;
  mpfr_inits2(300, a, e, nullptr);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_exp(e, a, MPFR_RNDN);
  const double r = relative_error_log2(v.v, v.e, e);
  mpfr_clears(a, e, nullptr);
  return r;
}

TEST(FastPath, FmaExpStaysWithinItsBound) {
  std::mt19937_64 g(20270103);
  auto uniform = [&g](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  const struct {
    const char *what;
    std::function<double()> sample;
  } ranges[] = {
      {"exp_fma, [-708, 708]", [&] { return uniform(-708, 708); }},
      // x 256/ln2 near a half-integer: |r| at its largest, k either way.
      {"exp_fma, cell edges", [&] { return (std::floor(uniform(-261000, 261000)) + 0.5) * 0x1.62e42fefa39efp-9 + uniform(-1e-12, 1e-12); }},
      // Small arguments, k = 0 or +-1, and a = x exactly.
      {"exp_fma, [2^-54, 2^-8]", [&] { return std::ldexp(uniform(-2, 2), -8 - static_cast<int>(g() % 47)); }},
  };
  for (const auto &r : ranges)
    expect_kernel_within(r.what, 40000, kernel::kExpFmaProven, r.sample, kernel::kernel, exp_error);
}

}  // namespace
}  // namespace corvasa_test
