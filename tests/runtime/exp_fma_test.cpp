// SPDX-License-Identifier: MIT
// The FMA path's exp kernel against MPFR and its proven bound, under every
// MXCSR setting (kernel_check.h).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <random>

#include "runtime/exp_fma.h"
#include "runtime/kernel_check.h"

namespace corvasa_test {
namespace {

namespace kernel = corvasa::runtime::exp_fma;

// The kernel as the FMA path runs it: the main reduction from 2^-10 on, the
// small one below.  (Used, so that 32-bit GCC keeps the usual calling
// convention for a local function compiled for SSE arithmetic.)
CORVASA_FMA_CODE [[gnu::noinline, gnu::used]] read_sample exp_kernel(double x) {
  const bool small = std::fabs(x) < 0x1p-10;
  return sample_of(kernel::exp_reduced(small ? kernel::reduce_small(x) : kernel::reduce(x)));
}

double exp_error(double x, const read_sample &v) {
  mpfr_t a, e;
  mpfr_inits2(300, a, e, nullptr);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_exp(e, a, MPFR_RNDN);
  const double r = read_error_log2(v, 0, kernel::kExpReadings, e);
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
      // x 512/ln2 near a half-integer: |r| at its largest, k either way.
      {"exp_fma, cell edges", [&] { return (std::floor(uniform(-522000, 522000)) + 0.5) * 0x1.62e42fefa39efp-10 + uniform(-1e-12, 1e-12); }},
      // Near the table's entries (T's pair matters most) and where j wraps.
      {"exp_fma, near k ln2/512", [&] { return std::floor(uniform(-522000, 522000)) * 0x1.62e42fefa39efp-10 + uniform(-1e-9, 1e-9); }},
      // Small arguments, k = 0 or +-1, and a = x exactly; below 2^-10 the small reduction.
      {"exp_fma, [2^-54, 2^-8]", [&] { return std::ldexp(uniform(-2, 2), -8 - static_cast<int>(g() % 47)); }},
  };
  for (const auto &r : ranges)
    expect_kernel_within(r.what, 40000, kernel::kExpFmaProven, r.sample, exp_kernel, exp_error);
}

}  // namespace
}  // namespace corvasa_test
