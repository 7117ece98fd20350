// SPDX-License-Identifier: MIT
// The FMA path's pow kernel against MPFR and its proven bound, under every
// MXCSR setting (kernel_check.h), and its screen of the pairs whose power
// may be exact, which must go to the integer path before any SSE operation.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <utility>

#include "runtime/kernel_check.h"
#include "runtime/pow_fma.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace kernel = corvasa::runtime::pow_fma;

// The kernel as the FMA path runs it, for a positive x.  (Used, so that
// 32-bit GCC keeps the usual calling convention for a local function
// compiled for SSE arithmetic.)
CORVASA_FMA_CODE [[gnu::noinline, gnu::used]] read_sample pow_kernel(std::pair<double, double> xy) {
  const corvasa::runtime::dd::pair z = kernel::y_log_x(corvasa::runtime::dd::bits_of(xy.first), xy.second);
  return sample_of(kernel::exp_of(z, corvasa::runtime::dd::bits_of(std::fabs(z.hi))));
}

double pow_error(std::pair<double, double> xy, const read_sample &v) {
  mpfr_t a, b, e;
  mpfr_inits2(300, a, b, e, nullptr);
  mpfr_set_d(a, xy.first, MPFR_RNDN);
  mpfr_set_d(b, xy.second, MPFR_RNDN);
  mpfr_pow(e, a, b, MPFR_RNDN);
  const double r = read_error_log2(v, 0, corvasa::runtime::exp_fma::kExpReadings, e);
  mpfr_clears(a, b, e, nullptr);
  return r;
}

TEST(FastPath, FmaPowStaysWithinItsBound) {
  std::mt19937_64 g(20270105);
  auto uniform = [&g](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  // x = e^u; y chosen so that z = y log x lands where wanted.
  auto with_z = [&](double u, double z) { return std::pair{std::exp(u), z / u}; };
  const struct {
    const char *what;
    std::function<std::pair<double, double>()> sample;
  } ranges[] = {
      {"pow_fma, x in [1e-3, 1e3], y in [-5, 5]", [&] { return std::pair{std::exp(uniform(-6.9, 6.9)), uniform(-5, 5)}; }},
      // |y log x| near 708, where log's error counts most.
      {"pow_fma, |y log x| near 708", [&] { return with_z(uniform(-40, 40), uniform(700, 708) * (g() & 1 ? 1 : -1)); }},
      // x near 1, y large: log x near 2^-30 and below.
      {"pow_fma, x near 1", [&] { return std::pair{1 + std::ldexp(uniform(-1, 1), -20 - static_cast<int>(g() % 30)), uniform(-1e12, 1e12)}; }},
      // |y log x| below 2^-10: the small reduction.
      {"pow_fma, |y log x| in [2^-54, 2^-10)", [&] { return with_z(uniform(0.1, 5), std::ldexp(uniform(-1, 1), -10 - static_cast<int>(g() % 44))); }},
  };
  for (const auto &r : ranges) {
    auto sample = [&] {
      for (;;) {  // only the pairs the path keeps
        const auto xy = r.sample();
        const double z = std::fabs(xy.second * std::log(xy.first));
        const uint64_t ay = bits(std::fabs(xy.second));
        if (xy.first > 0 && xy.first != 1 && z >= 0x1p-53 && z <= 707.9 &&
            !kernel::may_be_exact(bits(xy.first), ay, kernel::odd_part_exponent(ay)))
          return xy;
      }
    };
    expect_kernel_within(r.what, 20000, kernel::kPowFmaProven, sample, pow_kernel, pow_error);
  }
}

// Every pair with an exact power (a double or a midpoint) must be screened:
// powers of two to dyadic exponents with up to ten fraction bits, and odd
// bases to integer and 2^-k exponents; and pairs just past the screen's
// edges must not be.
TEST(FastPath, FmaPowScreensThePairsWhosePowerMayBeExact) {
  const struct {
    double x, y;
    bool screened;
  } cases[] = {
      {2, 0.5, true},          {0x1p-1000, 0x1.8p-3, true},  {8, 1.0 / 1024, true},  {0x1p1000, -0.75, true},
      {9, 0.5, true},          {81, 0.25, true},            {0x1.2p3, 1.5, true},   {3, 33, true},
      {3, 64, true},           {1.5, -2, true},             {0x1.0000000000001p0, 2, true},
      {2, 3 + 1.0 / 2048, false}, {3, 65, false},            {9, 0.1, false},        {0x1p10, 0x1.0000000000001p0, false},
      {1.5, 0.3, false},       {2.5, 100.5, false},
  };
  for (const auto &c : cases) {
    const uint64_t ay = bits(std::fabs(c.y));
    EXPECT_EQ(kernel::may_be_exact(bits(c.x), ay, kernel::odd_part_exponent(ay)), c.screened)
        << std::hexfloat << "pow(" << c.x << ", " << c.y << ")";
  }
  // And exhaustively for small odd bases: m^(n/2^k) exact for m = t^(2^k).
  for (uint64_t t = 3; t < 64; t += 2)
    for (int k = 0; k <= 5; ++k) {
      const double m = std::pow(static_cast<double>(t), std::ldexp(1.0, k));
      if (m >= 0x1p53) continue;
      for (int n = 1; n <= 40; n += 2) {
        const double y = std::ldexp(static_cast<double>(n), -k);
        if (std::pow(static_cast<double>(t), static_cast<double>(n)) >= 0x1p54) continue;
        const uint64_t ay = bits(y);
        EXPECT_TRUE(kernel::may_be_exact(bits(m), ay, kernel::odd_part_exponent(ay))) << m << "^" << y;
      }
    }
}

}  // namespace
}  // namespace corvasa_test
