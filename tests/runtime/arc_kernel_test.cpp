// SPDX-License-Identifier: MIT
// The medium kernels of asin, acos and atan (inverse_trig_core.h) and the
// square roots against MPFR and the bounds they prove.
#include <cmath>

#include "fixed_point_check.h"
#include "runtime/inverse_trig_core.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace rt = corvasa::runtime;
namespace core = rt::inverse_trig;

// G(v) = asin(sqrt v)/sqrt v for v = V 2^-128 <= 1/4, V from a double.
void exact_g(rt::u128 V, Real *out) {
  Real v;
  set_limbs<2>({rt::hi(V), rt::lo(V)}, 0, &v);
  if (mpfr_zero_p(v.get())) {
    mpfr_set_ui(out->get(), 1, MPFR_RNDN);
    return;
  }
  mpfr_sqrt(v.get(), v.get(), MPFR_RNDN);
  mpfr_asin(out->get(), v.get(), MPFR_RNDN);
  mpfr_div(out->get(), out->get(), v.get(), MPFR_RNDN);
}

// V = v 2^128 for a double v in [0, 1/4], exactly, and random bits below
// v's last place.
rt::u128 scaled_v(double v) {
  if (v == 0) return 0;
  const uint64_t u = bits(v), m = (u & 0xfffffffffffffull) | (1ull << 52);
  const int shift = static_cast<int>(u >> 52) - 1023 - 52 + 128;  // >= 0 for v >= 2^-76
  if (shift < 0) return rt::u128(m >> (-shift < 63 ? -shift : 63));
  const rt::u128 below = shift >= 64 ? rt::u128(rng()()) : rt::u128(rng()() & ((1ull << shift) - 1));
  return (rt::u128(m) << shift) | below;
}

TEST(FastPath, ArcMediumKernelsStayWithinTheirBounds) {
  expect_within("g_medium, [0, 1/4]", 200000, core::kGMediumProven, [] { return uniform(0, 0.25); },
                [](double v) {
                  const rt::u128 V = scaled_v(v);
                  Real e;
                  exact_g(V, &e);
                  return units_off({core::g_medium(V), 0, 0, false}, e.get());
                });
  expect_within("g_medium, small v", 100000, core::kGMediumProven, [] { return std::fabs(log_uniform(-76, -2)); },
                [](double v) {
                  const rt::u128 V = scaled_v(v);
                  Real e;
                  exact_g(V, &e);
                  return units_off({core::g_medium(V), 0, 0, false}, e.get());
                });
  // atan's medium kernel, for 2^-8 <= a < 2^64.
  const auto atan_error = [](double x) {
    Real e;
    exact_of(mpfr_atan, std::fabs(x), &e);
    rt::fixed_value v = core::atan_medium_value(bits(x));
    v.neg = false;
    return units_off(v, e.get());
  };
  expect_within("atan_medium_value, [2^-8, 2^8)", 200000, core::kAtanMediumProven, [] { return log_uniform(-8, 8); },
                atan_error);
  expect_within("atan_medium_value, [2^8, 2^64)", 100000, core::kAtanMediumProven,
                [] { return std::fabs(log_uniform(8, 64)); }, atan_error);
}

// sqrt(f) for the operand of Z = (1 - a)/2 2^54, 1 <= Z <= 2^52.
TEST(FastPath, SquareRootsStayWithinTheirBounds) {
  const auto sample = [] { return std::floor(std::ldexp(uniform(1, 2), static_cast<int>(rng()() % 52))); };
  const auto exact = [](const core::sqrt_operand &o, Real *out) {
    set_limbs<1>({o.F}, 0, out);
    mpfr_sqrt(out->get(), out->get(), MPFR_RNDN);
  };
  expect_within("sqrt_fast", 200000, core::kSqrtFastProven * rt::pow2(64), sample, [&](double z) {
    const core::sqrt_operand o = core::sqrt_operand_of(static_cast<uint64_t>(z));
    Real e;
    exact(o, &e);
    return units_off({rt::u128(core::sqrt_fast(o)) << 64, -1, 0, false}, e.get());
  });
  expect_within("sqrt_medium", 200000, core::kSqrtMediumProven, sample, [&](double z) {
    const core::sqrt_operand o = core::sqrt_operand_of(static_cast<uint64_t>(z));
    Real e;
    exact(o, &e);
    return units_off({core::sqrt_medium(o), -1, 0, false}, e.get());
  });
}

}  // namespace
}  // namespace corvasa_test
