// SPDX-License-Identifier: MIT
// The FMA path's asin, acos and atan kernels against MPFR and their proven
// bounds, case by case, under every MXCSR setting (kernel_check.h): where
// the pieces of G and the cells of atan meet, near 0, near 1/2 and 1, for
// both signs of acos, and up to 2^64 for atan.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/inverse_trig_fma.h"
#include "runtime/kernel_check.h"

namespace corvasa_test {
namespace {

namespace kernel = corvasa::runtime::inverse_trig_fma;
using corvasa::runtime::dd::pair;

// The relative error of a kernel's value v at x against f(x), f an MPFR
// function (the kernels of odd functions take |x|).
double error_of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x, const pair &v) {
  mpfr_t a, r;
  mpfr_inits2(300, a, r, nullptr);
  mpfr_set_d(a, x, MPFR_RNDN);
  f(r, a, MPFR_RNDN);
  const double e = relative_error_log2(v, 0, r);
  mpfr_clears(a, r, nullptr);
  return e;
}

// The kernels are called through pointers: a direct call from code not
// compiled for FMA would take the 32-bit build's SSE convention for local
// functions.
using inner_kernel = pair (*)(double, double);
using outer_kernel = pair (*)(double, bool);

struct Sampler {
  std::mt19937_64 g{20270104};
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
  // x moved by up to n ulps either way.
  double near(double x, int n = 4) {
    return std::nextafter(x, (g() & 1) ? INFINITY : -INFINITY) + (x * 0x1p-52) * static_cast<double>(g() % n);
  }
  // Where a piece of G meets the next, v = (j + 1/2)/512, as a^2 (inner)
  // or as (1 - a)/2 (outer).
  double piece_edge() { return (static_cast<double>(g() % 128) + 0.5) / 512; }
  // 2^e with e uniform in [lo, hi).
  double binade(int lo, int hi) { return std::ldexp(1.0, lo + static_cast<int>(g() % static_cast<unsigned>(hi - lo))); }
};

struct Range {
  std::string what;
  double proven;
  std::function<double()> sample;
};

template <class Kernel>
void expect_ranges_within(const std::vector<Range> &ranges, Kernel kernel,
                          int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  for (const Range &r : ranges)
    expect_kernel_within(r.what.c_str(), 10000, r.proven, r.sample, kernel, [f](double x, const pair &v) { return error_of(f, x, v); });
}

// x in (-1/2, 1/2), |x| >= 2^-30.
std::vector<Range> inner_ranges(const std::string &f, Sampler &s, double proven) {
  return {
      {f + " inner, [2^-30, 1/2)", proven, [&s] { return s.uniform(0x1p-30, 0.5) * ((s.g() & 1) ? 1 : -1); }},
      {f + " inner, near 0", proven, [&s] { return s.binade(-30, -4) * s.uniform(1, 2) * ((s.g() & 1) ? 1 : -1); }},
      {f + " inner, pieces' edges", proven, [&s] { return std::min(s.near(std::sqrt(s.piece_edge())), 0x1.fffffffffffffp-2); }},
      {f + " inner, below 1/2", proven, [&s] { return 0.5 - 0x1p-53 * static_cast<double>(1 + s.g() % 1000); }},
  };
}

// a in [1/2, 1).
std::vector<Range> outer_ranges(const std::string &f, Sampler &s, double proven) {
  return {
      {f + " outer, [1/2, 1)", proven, [&s] { return s.uniform(0.5, 1); }},
      {f + " outer, pieces' edges", proven, [&s] { return std::max(0.5, s.near(1 - 2 * s.piece_edge())); }},
      {f + " outer, near 1", proven, [&s] { return 1 - s.binade(-53, -3) * s.uniform(1, 2 - 0x1p-52); }},
      {f + " outer, from 1/2", proven, [&s] { return 0.5 + 0x1p-53 * static_cast<double>(s.g() % 1000); }},
  };
}

TEST(FastPath, FmaAsinStaysWithinItsBounds) {
  Sampler s;
  expect_ranges_within(inner_ranges("asin", s, kernel::kAsinInnerProven),
                       [f = inner_kernel{kernel::arc_inner<false>}](double x) { return f(x, std::fabs(x)); }, [](mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t d) {
                         mpfr_t m;
                         mpfr_init2(m, mpfr_get_prec(a));
                         mpfr_abs(m, a, d);
                         const int t = mpfr_asin(r, m, d);
                         mpfr_clear(m);
                         return t;
                       });
  expect_ranges_within(outer_ranges("asin", s, kernel::kAsinOuterProven), [f = outer_kernel{kernel::arc_outer<false>}](double a) { return f(a, false); },
                       mpfr_asin);
}

TEST(FastPath, FmaAcosStaysWithinItsBounds) {
  Sampler s;
  expect_ranges_within(inner_ranges("acos", s, kernel::kAcosInnerProven),
                       [f = inner_kernel{kernel::arc_inner<true>}](double x) { return f(x, std::fabs(x)); }, mpfr_acos);
  for (bool neg : {false, true})
    expect_ranges_within(
        outer_ranges(neg ? "acos, x < 0," : "acos", s, kernel::kAcosOuterProven),
        [neg, f = outer_kernel{kernel::arc_outer<true>}](double a) { return f(a, neg); },
        neg ? +[](mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t d) {
          mpfr_t m;
          mpfr_init2(m, mpfr_get_prec(a));
          mpfr_neg(m, a, d);
          const int t = mpfr_acos(r, m, d);
          mpfr_clear(m);
          return t;
        }
            : mpfr_acos);
}

TEST(FastPath, FmaAtanStaysWithinItsBounds) {
  Sampler s;
  // The cells' edges, 2^e (1 + i/32), where |t| is largest.
  auto cell_edge = [&s] { return s.near(s.binade(-8, 8) * (1 + static_cast<double>(s.g() % 32) / 32)); };
  const std::vector<Range> ranges = {
      {"atan, cells [2^-8, 2^8)", kernel::kAtanCellProven, [&s] { return s.binade(-8, 8) * s.uniform(1, 2); }},
      {"atan, cells' edges", kernel::kAtanCellProven, [&] { return std::max(0x1p-8, cell_edge()); }},
      {"atan, near 1", kernel::kAtanCellProven, [&s] { return s.near(1.0, 1 << 20); }},
      {"atan, [2^-30, 2^-8)", kernel::kAtanSmallProven, [&s] { return s.binade(-30, -8) * s.uniform(1, 2); }},
      {"atan, below 2^-8", kernel::kAtanSmallProven, [&s] { return 0x1p-8 - 0x1p-61 * static_cast<double>(1 + s.g() % 1000); }},
      {"atan, [2^8, 2^64)", kernel::kAtanLargeProven, [&s] { return s.binade(8, 64) * s.uniform(1, 2); }},
      {"atan, from 2^8", kernel::kAtanLargeProven, [&s] { return 0x1p8 + 0x1p-44 * static_cast<double>(s.g() % 1000); }},
  };
  expect_ranges_within(ranges, static_cast<pair (*)(double)>(kernel::atan_kernel), mpfr_atan);
}

}  // namespace
}  // namespace corvasa_test
