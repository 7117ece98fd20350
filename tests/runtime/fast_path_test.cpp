// SPDX-License-Identifier: MIT
// The runtime's fast paths against MPFR before any rounding: the error of
// each fixed-point result must stay inside the bound its comments prove
// (the rounding test uses that bound with a margin on top).  A wrong bound
// would show here long before it shows as a misrounded double.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "runtime/exp_core.h"
#include "runtime/inverse_trig_core.h"
#include "runtime/log_core.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

using corvasa::runtime::u128;

// |y 2^(exp - 127) - exact| in units of y's last place, as log2.
double error_bits(u128 y, int exp, bool neg, mpfr_srcptr exact) {
  mpfr_t v, d;
  mpfr_inits2(400, v, d, nullptr);
  // In 32-bit pieces: an unsigned long may have 32 bits.
  mpfr_set_ui(v, 0, MPFR_RNDN);
  for (uint64_t limb : {corvasa::runtime::hi(y), corvasa::runtime::lo(y)}) {
    mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
    mpfr_add_ui(v, v, static_cast<unsigned long>(limb >> 32), MPFR_RNDN);
    mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
    mpfr_add_ui(v, v, static_cast<unsigned long>(limb & 0xffffffffu), MPFR_RNDN);
  }
  mpfr_mul_2si(v, v, exp - 127, MPFR_RNDN);
  if (neg) mpfr_neg(v, v, MPFR_RNDN);
  mpfr_sub(d, v, exact, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  mpfr_mul_2si(d, d, 127 - exp, MPFR_RNDN);
  const double e = mpfr_zero_p(d) ? -1000 : std::log2(mpfr_get_d(d, MPFR_RNDN));
  mpfr_clears(v, d, nullptr);
  return e;
}

// Runs check on n arguments from sample and reports the largest error
// found; fails when any exceeds the proven bound.
void expect_within(const char *what, int n, double proven_bits, const std::function<double()> &sample,
                   const std::function<double(double)> &error) {
  double worst = -1000;
  double worst_arg = 0;
  for (int i = 0; i < n; ++i) {
    const double x = sample();
    const double e = error(x);
    if (e > worst) {
      worst = e;
      worst_arg = x;
    }
    if (e > proven_bits) {
      ADD_FAILURE() << what << "(" << std::hexfloat << x << "): error 2^" << std::defaultfloat << e
                    << " units, proven bound 2^" << proven_bits;
      return;
    }
  }
  std::printf("%s: largest error 2^%.2f units at %a, proven bound 2^%.2f\n", what, worst, worst_arg, proven_bits);
}

std::mt19937_64 &rng() {
  static std::mt19937_64 g(20261222);
  return g;
}

double uniform(double lo, double hi) { return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng()); }

// exp_fixed (exp, sinh, cosh: exp_reduced_short) against 6.5 2^-72
// relatively, and exp_reduced (pow), the same reduction then t p in full,
// against 4.5 2^-72: in units, 6.5 2^56 and 4.5 2^56.
TEST(FastPath, ExpStaysWithinItsBound) {
  namespace core = corvasa::runtime::exp_core;
  auto error_of = [](corvasa::runtime::fixed_value (*f)(uint64_t)) {
    return [f](double x) {
      const corvasa::runtime::fixed_value v = f(bits(x));
      mpfr_t a, e;
      mpfr_inits2(400, a, e, nullptr);
      mpfr_set_d(a, x, MPFR_RNDN);
      mpfr_exp(e, a, MPFR_RNDN);
      const double r = error_bits(v.y, v.e, false, e);
      mpfr_clears(a, e, nullptr);
      return r;
    };
  };
  const struct {
    const char *name;
    corvasa::runtime::fixed_value (*f)(uint64_t);
    double proven;
  } forms[] = {
      {"exp_fixed", core::exp_fixed, std::log2(6.5) + 56},
      {"exp_reduced", [](uint64_t u) { return core::exp_reduced(core::reduce(u)); },
       std::log2(4.5) + 56},
  };
  for (const auto &form : forms) {
    const auto error = error_of(form.f);
    const std::string name = form.name;
    expect_within((name + ", [-746, 746)").c_str(), 300000, form.proven, [] { return uniform(-745.9, 745.9); }, error);
    // Near the reduction's cell edges (x 256/ln2 close to a half-integer)
    // and at small arguments.
    expect_within((name + ", cell edges").c_str(), 100000, form.proven,
                  [] {
                    const double k = std::floor(uniform(-275000, 275000)) + 0.5;
                    return k * 0.0027076061740622863 + uniform(-1e-9, 1e-9);
                  },
                  error);
    expect_within((name + ", small").c_str(), 100000, form.proven,
                  [] { return std::ldexp(uniform(-1, 1), -static_cast<int>(rng()() % 54)); }, error);
  }
}

// The error of a fixed-point log of x in units of its last place, as log2.
double log_error_bits(const corvasa::runtime::fixed_value &v, double x) {
  mpfr_t a, e;
  mpfr_inits2(400, a, e, nullptr);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_log(e, a, MPFR_RNDN);
  const double r = error_bits(v.y, v.e, v.neg, e);
  mpfr_clears(a, e, nullptr);
  return r;
}

// Normal doubles of random bits, not within 2^-15 of 1.
double normal_away_from_one() {
  double x;
  do x = from_bits((rng()() >> 1) % 0x7ff0000000000000ull);
  while (!(x >= 0x1p-1022) || std::fabs(x - 1) < 0x1p-15);
  return x;
}

// Within 2^-9 relatively of 1 +- 2^-15, where the tables' log is smallest;
// the arguments inside 2^-15 of 1 are filtered out by the error function.
double around_one_plus_minus_2_15() {
  return (rng()() & 1 ? 1 + 0x1p-15 : 1 - 0x1p-15) * (1 + uniform(-1, 1) * 0x1p-9) + 0;
}

TEST(FastPath, LogStaysWithinItsBound) {
  namespace core = corvasa::runtime::log_core;
  auto error = [](double x) { return log_error_bits(core::log_positive(bits(x), 0), x); };
  // Away from 1: 2^-89.5 relatively, 2^38.5 units; near 1: 2^-91.6, 2^36.4.
  expect_within("log_fixed, all normal doubles", 300000, 38.5, normal_away_from_one, error);
  expect_within("log_fixed, just outside 2^-15 of 1", 200000, 38.5, around_one_plus_minus_2_15,
                [&](double x) { return std::fabs(x - 1) < 0x1p-15 ? -1000.0 : error(x); });
  expect_within("log_near_one", 300000, 36.4,
                [] {
                  double x;
                  do x = 1 + std::ldexp(uniform(-1, 1), -15 - static_cast<int>(rng()() % 38));
                  while (x == 1);
                  return x;
                },
                error);
}

TEST(FastPath, ShortLogStaysWithinItsBound) {
  namespace core = corvasa::runtime::log_core;
  auto error = [](double x) { return log_error_bits(core::log_positive_short(bits(x), 0), x); };
  // 2^-77.5 relatively, 2^50.5 units, the worst case just outside 2^-15
  // of 1; farther away |log x| grows and the error shrinks with it.
  expect_within("log_fixed_short, all normal doubles", 300000, 50.5, normal_away_from_one, error);
  expect_within("log_fixed_short, just outside 2^-15 of 1", 300000, 50.5, around_one_plus_minus_2_15,
                [&](double x) { return std::fabs(x - 1) < 0x1p-15 ? -1000.0 : error(x); });
}

TEST(FastPath, ArcKernelsStayWithinTheirBounds) {
  namespace core = corvasa::runtime::inverse_trig;
  // g_fast: G(v) = asin(sqrt v)/sqrt v, v = U 2^-64 <= 1/4, within 2^-63.6
  // of G, which is 2^63.4 units of G 2^127.
  auto g_error = [](double ud) {
    const uint64_t U = static_cast<uint64_t>(ud);
    mpfr_t v, e;
    mpfr_inits2(400, v, e, nullptr);
    mpfr_set_ui(v, static_cast<unsigned long>(U >> 32), MPFR_RNDN);
    mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
    mpfr_add_ui(v, v, static_cast<unsigned long>(U & 0xffffffffu), MPFR_RNDN);
    mpfr_mul_2si(v, v, -64, MPFR_RNDN);
    if (U == 0) {
      mpfr_set_ui(e, 1, MPFR_RNDN);
    } else {
      mpfr_sqrt(v, v, MPFR_RNDN);
      mpfr_asin(e, v, MPFR_RNDN);
      mpfr_div(e, e, v, MPFR_RNDN);
    }
    const double r = error_bits(u128(core::g_fast(U)) << 64, 0, false, e);
    mpfr_clears(v, e, nullptr);
    return r;
  };
  // The samples as doubles carry U exactly up to 2^53; above, whole
  // multiples of 2^10 (the argument of the outer path, Z 2^10, is one).
  expect_within("g_fast, [0, 1/4]", 300000, 63.4, [] { return std::floor(uniform(0, 0x1p62)); }, g_error);
  expect_within("g_fast, small v", 100000, 63.4,
                [] { return std::floor(std::ldexp(uniform(0, 1), 62 - static_cast<int>(rng()() % 62))); }, g_error);
  expect_within("g_fast, piece edges", 100000, 63.4,
                [] {
                  const double j = static_cast<double>(rng()() % 129) + uniform(-1, 1) * 0x1p-20;
                  return std::floor(std::ldexp(std::fmin(std::fabs(j), 128), 55));
                },
                g_error);
  // atan_fast: atan(a) 2^(63 - e') within 0.8 of a unit, for 2^-8 <= a < 2^64.
  auto atan_error = [](double x) {
    const uint64_t u = bits(x);
    const core::atan_reduced a = std::fabs(x) < 256 ? core::atan_reduce(u) : core::atan_reduce_large(u);
    mpfr_t v, e;
    mpfr_inits2(400, v, e, nullptr);
    mpfr_set_d(v, std::fabs(x), MPFR_RNDN);
    mpfr_atan(e, v, MPFR_RNDN);
    const double r = error_bits(u128(core::atan_fast(a)) << 64, a.ep, false, e);
    mpfr_clears(v, e, nullptr);
    return r;
  };
  const double atan_proven = std::log2(0.8) + 64;
  expect_within("atan_fast, [2^-8, 2^8)", 300000, atan_proven,
                [] { return std::ldexp(uniform(1, 2), -8 + static_cast<int>(rng()() % 16)) * (rng()() & 1 ? -1 : 1); },
                atan_error);
  expect_within("atan_fast, [2^8, 2^64)", 100000, atan_proven,
                [] { return std::ldexp(uniform(1, 2), 8 + static_cast<int>(rng()() % 56)); }, atan_error);
}

}  // namespace
}  // namespace corvasa_test
