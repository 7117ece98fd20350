// SPDX-License-Identifier: MIT
// The FMA path's cosh and tanh kernels against MPFR and their proven
// bounds, under every MXCSR setting (kernel_check.h).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <random>

#include "runtime/hyperbolic_fma.h"
#include "runtime/kernel_check.h"

namespace corvasa_test {
namespace {

namespace kernel = corvasa::runtime::hyperbolic_fma;
namespace exp_kernel = corvasa::runtime::exp_fma;

// The kernels as the FMA path runs them.  (Used, so that 32-bit GCC keeps
// the usual calling convention for a local function compiled for SSE
// arithmetic.)
CORVASA_FMA_CODE [[gnu::noinline, gnu::used]] corvasa::runtime::dd::pair cosh_kernel(double a) { return kernel::cosh_of(a); }
CORVASA_FMA_CODE [[gnu::noinline, gnu::used]] corvasa::runtime::dd::pair tanh_kernel(double a) { return kernel::tanh_of(a); }
CORVASA_FMA_CODE [[gnu::noinline, gnu::used]] read_sample half_exp_kernel(double a) {
  corvasa::runtime::dd::read_value v = exp_kernel::exp_reduced(exp_kernel::reduce(a));
  v.scale -= corvasa::runtime::dd::quads{1ull << 52, 0};
  return sample_of(v);
}

using MpfrFn = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// f(a) in 300 bits.
struct Exact {
  mpfr_t v;
  Exact(MpfrFn f, double a) {
    mpfr_t x;
    mpfr_inits2(300, v, x, nullptr);
    mpfr_set_d(x, a, MPFR_RNDN);
    f(v, x, MPFR_RNDN);
    mpfr_clear(x);
  }
  ~Exact() { mpfr_clear(v); }
};

std::function<double(double, const corvasa::runtime::dd::pair &)> pair_error(MpfrFn f) {
  return [f](double a, const corvasa::runtime::dd::pair &v) { return relative_error_log2(v, 0, Exact(f, a).v); };
}

TEST(FastPath, FmaHyperbolicKernelsStayWithinTheirBounds) {
  std::mt19937_64 g(20270104);
  auto uniform = [&g](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  auto log_uniform = [&g](int lo, int hi) { return std::ldexp(std::uniform_real_distribution<double>(1, 2)(g), lo + static_cast<int>(g() % static_cast<uint64_t>(hi - lo))); };
  // Both ends of a cell, where |r| is largest and n is rounded either way,
  // and its middle, where r is 0 and only the tables speak.
  auto cell_edge = [&](double hi) { return (std::floor(uniform(0, hi * 16)) + 0.5) / 16 + uniform(-1e-13, 1e-13); };
  auto cell_middle = [&](double lo, double hi) { return std::floor(uniform(lo * 16, hi * 16)) / 16 + uniform(-1e-12, 1e-12); };
  const struct {
    const char *what;
    MpfrFn f;
    double proven;
    std::function<double()> sample;
    corvasa::runtime::dd::pair (*kernel)(double);
  } pairs[] = {
      {"cosh_fma, [2^-26, 24)", mpfr_cosh, kernel::kCoshProven, [&] { return uniform(0, 24); }, cosh_kernel},
      {"cosh_fma, [2^-26, 1)", mpfr_cosh, kernel::kCoshProven, [&] { return log_uniform(-26, 0); }, cosh_kernel},
      {"cosh_fma, cell edges", mpfr_cosh, kernel::kCoshProven, [&] { return cell_edge(23.9); }, cosh_kernel},
      {"cosh_fma, cell middles", mpfr_cosh, kernel::kCoshProven, [&] { return cell_middle(0.1, 23.9); }, cosh_kernel},
      {"tanh_fma, [1/2, 22.5625)", mpfr_tanh, kernel::kTanhProven, [&] { return uniform(0.5, 22.5625); }, tanh_kernel},
      // Where f = 2/(e^2a + 1) falls below 2^-53 and the high part is 1's predecessor.
      {"tanh_fma, [18, 22.5625)", mpfr_tanh, kernel::kTanhProven, [&] { return uniform(18, 22.5625); }, tanh_kernel},
      {"tanh_fma, [1/2, 1)", mpfr_tanh, kernel::kTanhProven, [&] { return uniform(0.5, 1); }, tanh_kernel},
  };
  for (const auto &p : pairs) expect_kernel_within(p.what, 20000, p.proven, p.sample, p.kernel, pair_error(p.f));
  // e^a/2 for cosh from 24.
  expect_kernel_within("cosh_fma, e^a/2, [24, 708]", 20000, kernel::kLargeProven, [&] { return uniform(24, 708); },
                       half_exp_kernel, [](double a, const read_sample &v) {
                         return read_error_log2(v, 0, exp_kernel::kExpReadings, Exact(mpfr_cosh, a).v);
                       });
}

}  // namespace
}  // namespace corvasa_test
