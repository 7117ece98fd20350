// SPDX-License-Identifier: MIT
// The FMA path's tan kernel against MPFR and its proven bound, under every
// MXCSR setting (kernel_check.h).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <functional>
#include <random>

#include "runtime/kernel_check.h"
#include "runtime/trig_fma.h"

namespace corvasa_test {

namespace kernel = corvasa::runtime::trig_fma;

// The kernel as the FMA path runs it: the remainders it leaves to the
// integer path, within kMinRemainder of a multiple of pi/512, come back
// not taken.
struct outcome {
  corvasa::runtime::dd::pair v;
  bool taken;
};

// (Not in the anonymous namespace: on 32-bit x86 GCC would give a local
// function of SSE code a calling convention its callers here lack.)
CORVASA_FMA_CODE outcome tan_of(double x) {
  const kernel::reduced r = kernel::reduce(x);
  if (__builtin_fabs(r.h.hi) < kernel::kMinRemainder) return {{}, false};
  return {kernel::tan_kernel(r), true};
}

namespace {

// log2 of the relative error of a value taken; for one not taken, whether
// x really lies that near a multiple of pi/512 (within 2^-29: the kernel's
// remainder errs by far less than 2^-31): -1000 if so, 1000 (a failure) if
// not.
double tan_error(double x, const outcome &o) {
  mpfr_t a, t;
  mpfr_inits2(400, a, t, nullptr);
  mpfr_set_d(a, x, MPFR_RNDN);
  double r;
  if (o.taken) {
    mpfr_tan(t, a, MPFR_RNDN);
    r = relative_error_log2(o.v, 0, t);
  } else {
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_div_ui(t, t, 512, MPFR_RNDN);
    mpfr_div(a, a, t, MPFR_RNDN);  // x 512/pi
    mpfr_t k;
    mpfr_init2(k, 400);
    mpfr_round(k, a);
    mpfr_sub(a, a, k, MPFR_RNDN);
    mpfr_mul(a, a, t, MPFR_RNDN);  // x - k pi/512
    r = std::fabs(mpfr_get_d(a, MPFR_RNDN)) < 0x1p-29 ? -1000 : 1000;
    mpfr_clear(k);
  }
  mpfr_clears(a, t, nullptr);
  return r;
}

TEST(FastPath, FmaTanStaysWithinItsBound) {
  std::mt19937_64 g(20270118);
  auto uniform = [&g](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  auto sign = [&g](double v) { return g() & 1 ? -v : v; };
  // 2^-e for e uniform in [lo, hi): remainders from the smallest taken up.
  auto magnitude = [&](int lo, int hi) { return std::ldexp(uniform(1, 2), -lo - static_cast<int>(g() % (hi - lo))); };
  const double quarter = 1.5707963267948966, step = 0.0061359231515425647;
  const struct {
    const char *what;
    std::function<double()> sample;
  } ranges[] = {
      {"tan_fma, [-10, 10]", [&] { return uniform(-10, 10); }},
      {"tan_fma, (-2^20, 2^20)", [&] { return uniform(-0x1p20, 0x1p20); }},
      // q pi/2 + d, 2^-29 <= |d| <= 2^-7: tan near 0 and near its poles,
      // where N or D is the remainder's own tangent.
      {"tan_fma, near q pi/2", [&] { return std::floor(uniform(-667000, 667000)) * quarter + sign(magnitude(7, 29)); }},
      {"tan_fma, near q pi/2, small q", [&] { return std::floor(uniform(-8, 8)) * quarter + sign(magnitude(7, 29)); }},
      // Near odd multiples of pi/4, |T| = 1 at the cell's edge.
      {"tan_fma, near pi/4 + q pi/2", [&] { return (std::floor(uniform(-1000, 1000)) + 0.5) * quarter + uniform(-0.01, 0.01); }},
      // Cell edges: |h| at its largest, k either way.
      {"tan_fma, cell edges", [&] { return (std::floor(uniform(-100000, 100000)) + 0.5) * step + uniform(-1e-12, 1e-12); }},
      // Near j = +-1 with |h| near pi/1024: N's least magnitude.
      {"tan_fma, near q pi/2 +- pi/1024", [&] { return std::floor(uniform(-1000, 1000)) * quarter + sign(step / 2 + uniform(-1e-9, 1e-9)); }},
      // Small arguments (k = 0, h = x) and the range's ends.
      {"tan_fma, [2^-30, 2^-7]", [&] { return sign(magnitude(7, 30)); }},
      {"tan_fma, near 2^20", [&] { return sign(0x1p20 - uniform(0, 1e3)); }},
  };
  for (const auto &r : ranges)
    expect_kernel_within(r.what, 20000, kernel::kTanFmaProven, r.sample, tan_of, tan_error);
}

}  // namespace
}  // namespace corvasa_test
