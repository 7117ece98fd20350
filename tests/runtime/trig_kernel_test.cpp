// SPDX-License-Identifier: MIT
// sin, cos and tan's fixed-point kernels (trig_core.h) against MPFR and
// the bounds they prove.
#include <cmath>
#include <functional>
#include <string>

#include "fixed_point_check.h"
#include "runtime/trig_core.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace rt = corvasa::runtime;
namespace trig = rt::trig;

// Within a few thousand ulps of k pi/2, k up to 2^40: where the reduction
// cancels most.
double near_quarter_turn() {
  const long double k = std::ldexp(1.0L, static_cast<int>(rng()() % 41)) * uniform(1, 2);
  const double x = static_cast<double>(std::floor(k) * 1.5707963267948966192313216916397514L);
  return from_bits(bits(x) + static_cast<uint64_t>(static_cast<int64_t>(rng()() % 8192) - 4096));
}

// The arguments of the fast and medium paths, 2^-11 <= |x| < 2^1024; the
// kernels take |x|.
const struct {
  const char *name;
  std::function<double()> sample;
} kRanges[] = {
    {"[2^-11, 2^10)", [] { return std::fabs(log_uniform(-11, 10)); }},
    {"[2^10, 2^1024)", [] { return std::fabs(log_uniform(10, 1024)); }},
    {"near k pi/2", [] { return std::fabs(near_quarter_turn()); }},
};

trig::trig_argument argument(double ax) { return trig::reduce_any(bits(ax)); }

trig::trig_argument_high argument_high(double ax) {
  if (bits(ax) < trig::kLarge) return trig::reduce_medium_high(bits(ax));
  const trig::trig_argument r = trig::reduce_large(bits(ax));
  return {static_cast<int64_t>(rt::hi(r.h)), r.n};
}

// |f(x)| for the quarter turn the kernel was folded with: sin, or cos.
void exact_sine(double ax, unsigned quarter, Real *out) {
  exact_of(quarter ? mpfr_cos : mpfr_sin, ax, out);
  mpfr_abs(out->get(), out->get(), MPFR_RNDN);
}

TEST(FastPath, SineStaysWithinItsBounds) {
  for (unsigned quarter : {0u, 1u}) {
    const std::string fn = quarter ? "cos" : "sin";
    for (const auto &range : kRanges) {
      // The fast path: a > 0, the value at A's shift.
      int shift = 0;
      expect_within(
          fn + " sine_fast, " + range.name, 100000,
          [&](double) { return trig::kSineFastAbsolute * rt::pow2(shift) + trig::kSineRelative; }, range.sample,
          [&](double ax) {
            const trig::trig_argument_high r = argument_high(ax);
            const trig::quadrant f = trig::fold(r.n, quarter);
            if (f.i1 == 0) return -1000.0;
            const rt::u128 y = trig::sine_fast(r, f);
            shift = static_cast<int>(rt::lo(trig::sine(f.i1)) & 15);
            if (rt::hi(y) >> (63 - shift) != 1) return -1000.0;
            Real e;
            exact_sine(ax, quarter, &e);
            return units_off({y << shift, 1 - shift, 0, false}, e.get());
          });
      // The medium path, everywhere, a = 0 included.
      bool at_zero = false;
      expect_within(
          fn + " sine_medium, " + range.name, 100000,
          [&](double) {
            return at_zero ? trig::kSineAtZeroAbsolute * rt::pow2(shift) + trig::kSineAtZeroRelative
                           : trig::kSineAbsolute * rt::pow2(shift) + trig::kSineRelative;
          },
          range.sample,
          [&](double ax) {
            const trig::trig_argument r = argument(ax);
            const trig::quadrant f = trig::fold(r.n, quarter);
            rt::fixed_value v = trig::sine_medium(r, f);
            shift = 1 - v.e;
            at_zero = f.i1 == 0;
            v.neg = false;
            Real e;
            exact_sine(ax, quarter, &e);
            return units_off(v, e.get());
          });
    }
  }
}

TEST(FastPath, TangentStaysWithinItsBounds) {
  for (const auto &range : kRanges) {
    expect_within("tan_fast_value, " + std::string(range.name), 100000, trig::kTanFastProven, range.sample,
                  [](double ax) {
                    const trig::trig_argument r = argument(ax);
                    const trig::quadrant f = trig::fold(r.n, 0);
                    if (f.j == 0) return -1000.0;
                    rt::fixed_value v = trig::tan_fast_value(r, f);
                    v.neg = false;
                    Real e;
                    exact_of(mpfr_tan, ax, &e);
                    mpfr_abs(e.get(), e.get(), MPFR_RNDN);
                    return units_off(v, e.get());
                  });
  }
  // The medium path takes a = 0 and pi/2: near multiples of pi/2, and
  // below pi/4096.  Its bound follows the small one of numerator and
  // denominator, whose shift the test's constant carries.
  int shift = 0;
  for (const auto &[name, sample] : {std::pair<const char *, std::function<double()>>{"near k pi/2", [] { return std::fabs(near_quarter_turn()); }},
                                     {"below pi/4096", [] { return std::fabs(log_uniform(-32, -11)); }}}) {
    expect_within(
        "tan_medium_value, " + std::string(name), 100000,
        [&](double) { return trig::kTanMediumAbsolute * rt::pow2(shift) + trig::kTanMediumRelative; }, sample,
        [&](double ax) {
          if (trig::fold(argument(ax).n, 0).j != 0) return -1000.0;
          rt::fixed_value v = trig::tan_medium_value(bits(ax));
          if (v.err_bits >= 73) return -1000.0;  // nothing decides
          shift = (v.err_bits > trig::kTanMediumLeastBits ? v.err_bits : trig::kTanMediumLeastBits) - trig::kTanMediumShiftedBits;
          v.neg = false;
          Real e;
          exact_of(mpfr_tan, ax, &e);
          mpfr_abs(e.get(), e.get(), MPFR_RNDN);
          return units_off(v, e.get());
        });
  }
}

}  // namespace
}  // namespace corvasa_test
