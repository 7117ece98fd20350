// SPDX-License-Identifier: MIT
// The FMA path's log kernels against MPFR and their proven bounds, under
// every MXCSR setting (kernel_check.h): log_short (log), log_short times
// 1/ln10 (log10) and log_accurate (pow's log x, subnormal x scaled).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <random>

#include "runtime/kernel_check.h"
#include "runtime/log_fma.h"

namespace corvasa_test {
namespace {

namespace kernel = corvasa::runtime::log_fma;
namespace dd = corvasa::runtime::dd;
using corvasa::runtime::from_bits;
using corvasa::runtime::to_bits;

// An argument: the bits of a positive normal double and the scale (x =
// from_bits(u) 2^-scale).
struct Arg {
  uint64_t u;
  int scale;
};

// The relative error of v against log x (base 10: log10 x), as log2.
double log_error(const Arg &a, const dd::pair &v, bool base10) {
  mpfr_t x, e;
  mpfr_inits2(300, x, e, nullptr);
  mpfr_set_d(x, from_bits(a.u), MPFR_RNDN);
  mpfr_mul_2si(x, x, -a.scale, MPFR_RNDN);
  if (base10)
    mpfr_log10(e, x, MPFR_RNDN);
  else
    mpfr_log(e, x, MPFR_RNDN);
  const double r = relative_error_log2(v, 0, e);
  mpfr_clears(x, e, nullptr);
  return r;
}

CORVASA_FMA_CODE [[gnu::noinline]] dd::pair short_log(Arg a) { return kernel::log_short(kernel::reduce(a.u, a.scale)); }
CORVASA_FMA_CODE [[gnu::noinline]] dd::pair short_log10(Arg a) {
  return kernel::times_inv_ln10(kernel::log_short(kernel::reduce(a.u, a.scale)));
}
CORVASA_FMA_CODE [[gnu::noinline]] dd::pair accurate_log(Arg a) { return kernel::log_accurate(a.u, a.scale); }

// The samplers: every normal double (uniform bits); within 2^-5 of 1 (x =
// 1 +- d, d log-uniform down to 2^-53), where the value is small; at the
// ends of the cells (m within a few ulps of a cell boundary, any exponent),
// where |t| is largest, and the cells next to 1 above all; powers of two
// (t = 0, the value all table); and for log_accurate subnormals scaled by
// 2^64.
struct Sampler {
  const char *what;
  std::function<Arg()> sample;
};

std::vector<Sampler> samplers(std::mt19937_64 &g, bool subnormals) {
  auto normal = [&g] {
    for (;;) {
      const uint64_t u = g() >> 1;
      if (u >= 0x0010000000000000ull && u < 0x7ff0000000000000ull && u != 0x3ff0000000000000ull) return Arg{u, 0};
    }
  };
  auto near_one = [&g] {
    const double d = std::ldexp(1 + std::uniform_real_distribution<double>(0, 1)(g), -5 - static_cast<int>(g() % 49));
    const double x = g() & 1 ? 1 + d : 1 - d;
    return Arg{to_bits(x == 1 ? 1 + 0x1p-52 : x), 0};
  };
  auto cell_edge = [&g] {
    const uint64_t cell = g() % 256, exponent = g() % 2000 + 20;
    const uint64_t u = kernel::kLogPairOffset + (cell << 44) + ((exponent - 1022) << 52) + (g() % 64) - 32;
    return Arg{u == 0x3ff0000000000000ull ? u + 1 : u, 0};
  };
  auto next_to_one = [&g] {
    // The cells 159 and 161 and the ends of the cell of 1.
    const uint64_t cell = 159 + g() % 3 + (g() % 2) - (g() % 2);
    const uint64_t u = kernel::kLogPairOffset + (cell << 44) + (g() % 2 ? (g() >> 20) : (g() % 64) - 32);
    return Arg{u == 0x3ff0000000000000ull ? u + 1 : u, 0};
  };
  auto power_of_two = [&g] {
    const uint64_t e = 1 + g() % 2046;
    return Arg{e == 1023 ? 0x4000000000000000ull : e << 52, 0};
  };
  std::vector<Sampler> s = {{"every normal double", normal},
                            {"within 2^-5 of 1", near_one},
                            {"cell ends", cell_edge},
                            {"next to the cell of 1", next_to_one},
                            {"powers of two", power_of_two}};
  if (subnormals)
    s.push_back({"subnormals scaled by 2^64", [&g] {
                   const uint64_t m = (g() >> 12) >> (g() % 52);
                   const double x = std::ldexp(static_cast<double>(m ? m : 1), -1074 + 64);
                   return Arg{to_bits(x), 64};
                 }});
  return s;
}

TEST(FastPath, FmaLogKernelsStayWithinTheirBounds) {
  std::mt19937_64 g(20270104);
  const struct {
    const char *name;
    dd::pair (*kernel)(Arg);
    double bound;
    bool base10, subnormals;
  } kernels[] = {
      {"log_short", short_log, kernel::kLogShortProven, false, false},
      {"log_short / ln10", short_log10, kernel::kLog10ShortProven, true, false},
      {"log_accurate", accurate_log, kernel::kLogAccurateProven, false, true},
  };
  for (const auto &k : kernels)
    for (const Sampler &s : samplers(g, k.subnormals)) {
      const std::string what = std::string(k.name) + ", " + s.what;
      expect_kernel_within(what.c_str(), 20000, k.bound, s.sample, k.kernel,
                           [&k](const Arg &a, const dd::pair &v) { return log_error(a, v, k.base10); });
    }
}

// pow's kernel returns a normalised pair: |lo| <= 2^-52 |hi| (fast_two_sum's
// lo is at most an ulp of hi); log_short's, the bound dd::round takes.
TEST(FastPath, FmaLogPairsAreAsSmallAsStated) {
  if (!corvasa::runtime::cpu_runs_fma()) GTEST_SKIP() << "this CPU does not run FMA";
  std::mt19937_64 g(20270105);
  for (const Sampler &s : samplers(g, true))
    for (int i = 0; i < 20000; ++i) {
      const Arg a = s.sample();
      const dd::pair acc = accurate_log(a);
      ASSERT_LE(std::fabs(acc.lo), 0x1p-52 * std::fabs(acc.hi)) << s.what << std::hexfloat << ": " << from_bits(a.u);
      if (a.scale) continue;
      const dd::pair sh = short_log(a);
      ASSERT_LE(std::fabs(sh.lo), kernel::kShortLoOverHi * std::fabs(sh.hi)) << s.what << std::hexfloat << ": " << from_bits(a.u);
    }
}

}  // namespace
}  // namespace corvasa_test
