// SPDX-License-Identifier: MIT
// sinh, cosh and tanh's fixed-point kernels (hyperbolic_core.h) against
// MPFR and the bounds they prove.
#include <cmath>
#include <string>

#include "fixed_point_check.h"
#include "runtime/hyperbolic_core.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace rt = corvasa::runtime;
namespace hyp = rt::hyperbolic;

using Mpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// The fast path's results, y 2^(e - 63), in units of y's last place
// (2^64 units of the 128-bit value).
const struct {
  const char *name;
  hyp::fast_value (*kernel)(const hyp::fast_parts &);
  Mpfr exact;
  double lo, hi;  // |x|
  // The largest error allowed, as a plain count; expect_within takes its log2 before comparing.
  double proven;  // ulps
} kFast[] = {
    {"fast_cosh", hyp::fast_cosh, mpfr_cosh, 0x1p-17, 26, hyp::kFastCoshProven},
    {"fast_sinh", hyp::fast_sinh, mpfr_sinh, 0.5, 26, hyp::kFastSinhProven},
    {"fast_tanh", hyp::fast_tanh, mpfr_tanh, 0.5, 22.5625, hyp::kFastTanhProven},
};

// Each row is sampled twice through one error function. Arguments come from the shared generator
// rng(), so adding or reordering rows changes what later checks draw.
TEST(FastPath, HyperbolicFastKernelsStayWithinTheirBounds) {
  for (const auto &k : kFast) {
    const auto error = [&](double ax) {
      // -1000 as a log2 lies far below the bounds, so a sample outside the row's range passes
      // without reaching the kernel, though it still counts towards n.
      if (!(ax >= k.lo && ax < k.hi)) return -1000.0;
      const hyp::fast_value v = k.kernel(hyp::fast_reduce(bits(ax)));
      Real e;
      exact_of(k.exact, ax, &e);
      // units_off counts in the last place of the 128-bit value, hence the shift up and the 64
      // taken off: y wrong by 1 is 2^64 units, log2 64, and scores 0, one ulp.
      return units_off({rt::u128(v.y) << 64, v.e, 0, false}, e.get()) - 64;
    };
    expect_within(std::string(k.name) + ", uniform", 200000, k.proven, [&] { return uniform(k.lo, k.hi); }, error);
    // Uniform samples rarely reach the small binades. For cosh these start at 2^-17; those from 26
    // up to 32 are dropped by the range check.
    expect_within(std::string(k.name) + ", log-uniform", 100000, k.proven,
                  [&] { return std::fmax(k.lo, std::fabs(log_uniform(static_cast<int>(std::log2(k.lo)), 5))); }, error);
  }
}

// The medium path's kernels, each value normalised with its bound.
rt::fixed_value cosh_medium(double ax) {
  const hyp::pair_parts v = hyp::pair<false>(bits(ax));
  return rt::normalized_near(hyp::cosh_of(v), v.q, hyp::kCoshErrorBits);
}

rt::fixed_value sinh_medium(double ax) {
  const hyp::pair_parts v = hyp::pair<true>(bits(ax));
  return hyp::sinh_normalized(v, v.q);
}

rt::fixed_value tanh_medium(double ax) { return hyp::tanh_of(hyp::pair<true>(bits(ax))); }
// One routine serves both functions; the second argument alone selects the series.
rt::fixed_value sinh_series(double ax) { return hyp::odd_series(bits(ax), hyp::kSinhSeries); }
rt::fixed_value tanh_series(double ax) { return hyp::odd_series(bits(ax), hyp::kTanhSeries); }
rt::fixed_value half_exp(double ax) { return hyp::half_exp(bits(ax)); }

// e^a/2: what cosh and sinh are from 26 up, to the bound's 2^-75.
int mpfr_half_exp(mpfr_ptr r, mpfr_srcptr a, mpfr_rnd_t rnd) {
  // The part left out is e^-2a relative to this, at 26 e^-52, about 2^-75.
  const int t = mpfr_exp(r, a, rnd);
  // Halving only lowers the exponent, so t still describes the rounding of r.
  mpfr_div_2ui(r, r, 1, rnd);
  return t;
}

const struct {
  const char *name;
  rt::fixed_value (*kernel)(double);
  Mpfr exact;
  int lo, hi;  // |x| log-uniform in [2^lo, 2^hi), clamped to [low, high)
  double low, high;
  // In units of the 128-bit value's last place, so no 64 is taken off as for kFast.
  double proven;
} kMedium[] = {
    {"cosh_of", cosh_medium, mpfr_cosh, -17, 5, 0x1p-17, 26, hyp::kCoshProven},
    {"sinh_of", sinh_medium, mpfr_sinh, -10, 5, 0x1p-10, 26, hyp::kSinhProven},
    {"tanh_of", tanh_medium, mpfr_tanh, -10, 5, 0x1p-10, 26, hyp::kTanhProven},
    {"odd_series, sinh", sinh_series, mpfr_sinh, -32, -10, 0x1p-32, 0x1p-10, hyp::kSeriesProven},
    {"odd_series, tanh", tanh_series, mpfr_tanh, -32, -10, 0x1p-32, 0x1p-10, hyp::kSeriesProven},
    {"half_exp", half_exp, mpfr_half_exp, 4, 10, 26, 711, hyp::kLargeProven},
};

TEST(FastPath, HyperbolicMediumKernelsStayWithinTheirBounds) {
  for (const auto &k : kMedium) {
    const auto error = [&](double ax) {
      if (!(ax >= k.low && ax < k.high)) return -1000.0;
      Real e;
      exact_of(k.exact, ax, &e);
      return units_off(k.kernel(ax), e.get());
    };
    expect_within(std::string(k.name) + ", uniform", 100000, k.proven, [&] { return uniform(k.low, k.high); }, error);
    // For half_exp this draws from [16, 1024), and error discards what lies outside [26, 711).
    expect_within(std::string(k.name) + ", log-uniform", 100000, k.proven,
                  [&] { return std::fabs(log_uniform(k.lo, k.hi)); }, error);
  }
}

}  // namespace
}  // namespace corvasa_test
