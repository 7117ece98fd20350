// SPDX-License-Identifier: MIT
// exp, log and the inverse trigonometric functions' fast kernels against
// MPFR and the bounds their kernels prove (fixed_point_check.h).
#include <cmath>
#include <string>

#include "fixed_point_check.h"
#include "runtime/exp_core.h"
#include "runtime/inverse_trig_core.h"
#include "runtime/log_core.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace rt = corvasa::runtime;

// exp_fixed (exp, sinh, cosh: exp_reduced_short) and exp_reduced (pow),
// the same reduction then t p in full, in units of y.
TEST(FastPath, ExpStaysWithinItsBound) {
  namespace core = rt::exp_core;
  const struct {
    const char *name;
    rt::fixed_value (*f)(uint64_t);
    double proven;
  } forms[] = {
      {"exp_fixed", core::exp_fixed, core::kExpReducedShortProven * rt::pow2(56)},
      {"exp_reduced", [](uint64_t u) { return core::exp_reduced(core::reduce(u)); }, core::kExpReducedProven * rt::pow2(56)},
  };
  for (const auto &form : forms) {
    const auto error = [&](double x) {
      Real e;
      exact_of(mpfr_exp, x, &e);
      return units_off(form.f(bits(x)), e.get());
    };
    const std::string name = form.name;
    expect_within(name + ", [-746, 746)", 300000, form.proven, [] { return uniform(-745.9, 745.9); }, error);
    // Near the reduction's cell edges (x 256/ln2 close to a half-integer)
    // and at small arguments.
    expect_within(name + ", cell edges", 100000, form.proven,
                  [] {
                    const double k = std::floor(uniform(-275000, 275000)) + 0.5;
                    return k * 0.0027076061740622863 + uniform(-1e-9, 1e-9);
                  },
                  error);
    expect_within(name + ", small", 100000, form.proven,
                  [] { return std::ldexp(uniform(-1, 1), -static_cast<int>(rng()() % 54)); }, error);
  }
}

// pow's exp of an argument in fixed point: reduce_fixed, then exp_reduced,
// against e^z for z = x taken at 2^100.
TEST(FastPath, ExpOfAFixedPointArgumentStaysWithinItsBound) {
  namespace core = rt::exp_core;
  expect_within("exp_reduced(reduce_fixed)", 200000, core::kExpReducedProven * rt::pow2(56),
                [] { return uniform(-745.9, 745.9); },
                [](double x) {
                  // |x| 2^100 = m 2^(E + 48), exact from |x| >= 2^-48 up.
                  const uint64_t u = bits(x), m = (u & 0xfffffffffffffull) | (1ull << 52);
                  const int shift = static_cast<int>((u >> 52) & 0x7ff) - 1023 + 48;
                  const rt::u128 mag = shift >= 0 ? rt::u128(m) << shift : rt::u128(m >> (-shift < 63 ? -shift : 63));
                  const rt::u128 z = rt::negate_if(mag, x < 0);
                  Real e;
                  exact_of(mpfr_exp, x, &e);
                  return units_off(core::exp_reduced(core::reduce_fixed(z)), e.get());
                });
}

// The error of a fixed-point log of x in units of its last place, as log2.
double log_units_off(const rt::fixed_value &v, double x) {
  Real e;
  exact_of(mpfr_log, x, &e);
  return units_off(v, e.get());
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

double near_one() {
  double x;
  do x = 1 + std::ldexp(uniform(-1, 1), -15 - static_cast<int>(rng()() % 38));
  while (x == 1);
  return x;
}

TEST(FastPath, LogStaysWithinItsBound) {
  namespace core = rt::log_core;
  auto error = [](double x) { return log_units_off(core::log_positive(bits(x), 0), x); };
  const double away = core::kLogFixedProven * core::kAwayFromOne * rt::pow2(38);
  expect_within("log_fixed, all normal doubles", 300000, away, normal_away_from_one, error);
  expect_within("log_fixed, just outside 2^-15 of 1", 200000, away, around_one_plus_minus_2_15,
                [&](double x) { return std::fabs(x - 1) < 0x1p-15 ? -1000.0 : error(x); });
  expect_within("log_near_one", 300000, core::kLogNearOneProven * rt::pow2(35), near_one, error);
}

TEST(FastPath, ShortLogStaysWithinItsBound) {
  namespace core = rt::log_core;
  auto error = [](double x) { return log_units_off(core::log_positive_short(bits(x), 0), x); };
  // The worst case just outside 2^-15 of 1; farther away |log x| grows and
  // the error shrinks with it.
  expect_within("log_fixed_short, all normal doubles", 300000, core::kLogShortProven, normal_away_from_one, error);
  expect_within("log_fixed_short, just outside 2^-15 of 1", 300000, core::kLogShortProven, around_one_plus_minus_2_15,
                [&](double x) { return std::fabs(x - 1) < 0x1p-15 ? -1000.0 : error(x); });
  expect_within("log_near_one, short", 100000, core::kLogNearOneProven * rt::pow2(35), near_one, error);
}

TEST(FastPath, ShortLog10StaysWithinItsBound) {
  namespace core = rt::log_core;
  auto error = [](double x) {
    Real e;
    exact_of(mpfr_log10, x, &e);
    return units_off(core::times_inv_ln10(core::log_positive_short(bits(x), 0), core::kLog10ShortErrorBits), e.get());
  };
  expect_within("log10 short, all normal doubles", 200000, core::kLog10ShortProven, normal_away_from_one, error);
  expect_within("log10 short, just outside 2^-15 of 1", 200000, core::kLog10ShortProven, around_one_plus_minus_2_15,
                [&](double x) { return std::fabs(x - 1) < 0x1p-15 ? -1000.0 : error(x); });
  expect_within("log10 short, near 1", 100000, core::kLog10ShortProven, near_one, error);
}

TEST(FastPath, ArcKernelsStayWithinTheirBounds) {
  namespace core = rt::inverse_trig;
  // g_fast: G(v) = asin(sqrt v)/sqrt v, v = U 2^-64 <= 1/4, at 2^63.
  auto g_error = [](double ud) {
    const uint64_t U = static_cast<uint64_t>(ud);
    Real v, e;
    set_limbs<1>({U}, 0, &v);
    if (U == 0) {
      mpfr_set_ui(e.get(), 1, MPFR_RNDN);
    } else {
      mpfr_sqrt(v.get(), v.get(), MPFR_RNDN);
      mpfr_asin(e.get(), v.get(), MPFR_RNDN);
      mpfr_div(e.get(), e.get(), v.get(), MPFR_RNDN);
    }
    return units_off({rt::u128(core::g_fast(U)) << 64, 0, 0, false}, e.get());
  };
  const double g_proven = core::kGFastProven * rt::pow2(64);
  // The samples as doubles carry U exactly up to 2^53; above, whole
  // multiples of 2^10 (the argument of the outer path, Z 2^10, is one).
  expect_within("g_fast, [0, 1/4]", 300000, g_proven, [] { return std::floor(uniform(0, 0x1p62)); }, g_error);
  expect_within("g_fast, small v", 100000, g_proven,
                [] { return std::floor(std::ldexp(uniform(0, 1), 62 - static_cast<int>(rng()() % 62))); }, g_error);
  expect_within("g_fast, piece edges", 100000, g_proven,
                [] {
                  const double j = static_cast<double>(rng()() % 129) + uniform(-1, 1) * 0x1p-20;
                  return std::floor(std::ldexp(std::fmin(std::fabs(j), 128), 55));
                },
                g_error);
  // atan_fast: atan(a) 2^(63 - e'), for 2^-8 <= a < 2^64.
  auto atan_error = [](double x) {
    const uint64_t u = bits(x);
    const core::atan_argument a = std::fabs(x) < 256 ? core::atan_reduce(u) : core::atan_reduce_large(u);
    Real e;
    exact_of(mpfr_atan, std::fabs(x), &e);
    return units_off({rt::u128(core::atan_fast(a)) << 64, a.ep, 0, false}, e.get());
  };
  const double atan_proven = core::kAtanFastProven * rt::pow2(64);
  expect_within("atan_fast, [2^-8, 2^8)", 300000, atan_proven, [] { return log_uniform(-8, 8); }, atan_error);
  expect_within("atan_fast, [2^8, 2^64)", 100000, atan_proven, [] { return std::fabs(log_uniform(8, 64)); }, atan_error);
}

}  // namespace
}  // namespace corvasa_test
