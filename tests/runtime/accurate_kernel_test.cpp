// SPDX-License-Identifier: MIT
// The accurate paths' multi-limb kernels at their first precision, three
// limbs, against MPFR: the bits each loses, relative to 2^-192, must stay
// inside the count its kernel proves.
#include <cmath>
#include <string>

#include "fixed_point_check.h"
#include "runtime/fixed_point.h"
#include "runtime/mp_exp.h"
#include "runtime/mp_inverse_trig.h"
#include "runtime/mp_log.h"
#include "runtime/mp_trig.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace rt = corvasa::runtime;
using Mpfr = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using mp3 = rt::mp<3>;

// Passing an mp3 lets each kernel deduce its limb count from the argument, so these adapters pin
// the precision at three limbs and give every kernel one double-to-mp3 signature for the table.
mp3 exp3(double x) { return rt::mp_exp(rt::mp_from_double<3>(x)); }
mp3 expm1_3(double x) { return rt::mp_expm1(rt::mp_from_double<3>(x)); }
// The kernel takes a bit pattern and a scale instead of an mp value, so the limb count has to be
// spelled out as mp_log<3>.
mp3 log3(double x) {
  int scale;
  const uint64_t u = rt::as_normal(bits(x), &scale);
  return rt::mp_log<3>(u, scale);
}
mp3 atan3(double x) { return rt::mp_atan(rt::mp_from_double<3>(x)); }
mp3 asin3(double x) { return rt::mp_asin(rt::mp_from_double<3>(x)); }
mp3 acos3(double x) { return rt::mp_acos(rt::mp_from_double<3>(x)); }
mp3 sin3(double x) { return rt::mp_sincos(rt::mp_from_double<3>(x)).s; }
mp3 cos3(double x) { return rt::mp_sincos(rt::mp_from_double<3>(x)).c; }

double random_normal() {
  double x;
  // The shift clears the sign bit, so every exponent is equally likely. The loop redraws zero,
  // subnormals, infinities and NaN, and also 1, whose logarithm is zero and leaves nothing to
  // measure a relative error against.
  do x = from_bits(rng()() >> 1);
  while (!(x >= 0x1p-1022 && std::isfinite(x)) || x == 1);
  return x;
}

// The exponent runs from -1 to -52, so the distance from 1 is spread over all binary scales, at
// most 1/2.
double near_one() { return 1 + std::ldexp(uniform(-1, 1), -static_cast<int>(rng()() % 52) - 1); }

// Samplers must stay inside each function's domain: the fmin with the largest double below 1 keeps
// near_one valid for asin and acos, and the "| 1" keeps the subnormal row from drawing zero.
const struct {
  const char *name;
  mp3 (*kernel)(double);
  Mpfr exact;
  double (*sample)();
  double proven;  // units of 2^-192, relatively
} kKernels[] = {
    {"mp_exp", exp3, mpfr_exp, [] { return uniform(-745, 709); }, rt::kMpExpProven},
    {"mp_expm1", expm1_3, mpfr_expm1, [] { return std::fabs(log_uniform(-32, 9)); }, rt::kMpExpm1Proven},
    {"mp_log", log3, mpfr_log, random_normal, rt::kMpLogProven},
    {"mp_log, near 1", log3, mpfr_log, near_one, rt::kMpLogProven},
    {"mp_log, subnormal", log3, mpfr_log, [] { return from_bits(rng()() >> 12 | 1); }, rt::kMpLogProven},
    {"mp_sincos, sine", sin3, mpfr_sin, [] { return uniform(-0.7853981633974483, 0.7853981633974483); }, rt::kMpSinCosProven},
    {"mp_sincos, cosine", cos3, mpfr_cos, [] { return uniform(-0.7853981633974483, 0.7853981633974483); }, rt::kMpSinCosProven},
    {"mp_atan", atan3, mpfr_atan, [] { return log_uniform(-40, 70); }, rt::kMpArcProven},
    {"mp_asin", asin3, mpfr_asin, [] { return uniform(-1, 1); }, rt::kMpArcProven},
    {"mp_asin, near 1", asin3, mpfr_asin, [] { return std::fmin(near_one(), 0x1.fffffffffffffp-1); }, rt::kMpArcProven},
    {"mp_acos", acos3, mpfr_acos, [] { return uniform(-1, 1); }, rt::kMpArcProven},
    {"mp_acos, near +-1", acos3, mpfr_acos,
     [] { return (rng()() & 1 ? 1 : -1) * std::fmin(near_one(), 0x1.fffffffffffffp-1); }, rt::kMpArcProven},
};

TEST(FastPath, AccurateKernelsLoseNoMoreThanTheirCount) {
  for (const auto &k : kKernels)
    expect_within(std::string(k.name) + " at 3 limbs", 20000, k.proven, k.sample, [&](double x) {
      Real e;
      exact_of(k.exact, x, &e);
      return limbs_off(k.kernel(x), e.get());
    });
}

// mp_reduce's theta against |x| - (4k + q) pi/2 in 1600 bits.
TEST(FastPath, AccurateReductionLosesNoMoreThanItsCount) {
  expect_within("mp_reduce at 3 limbs", 20000, rt::kMpReduceProven,
                [] { return std::fabs(log_uniform(-1, 1024)); },
                [](double ax) {
                  mpfr_t x, half_pi, r;
                  // A quotient below 2^1024 multiplies the error of pi/2, about 2^-1600, to at
                  // most about 2^-576, still far below the 2^-192 being measured.
                  mpfr_inits2(1600, x, half_pi, r, nullptr);
                  mpfr_set_d(x, ax, MPFR_RNDN);
                  mpfr_const_pi(half_pi, MPFR_RNDN);
                  mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
                  // The quotient is rounded to nearest, so r is signed: x = 1 gives 1 - pi/2,
                  // about -0.571.
                  mpfr_remainder(r, x, half_pi, MPFR_RNDN);  // |r| <= pi/4
                  Real e;
                  // Copied out before the clears release r.
                  mpfr_set(e.get(), r, MPFR_RNDN);
                  mpfr_clears(x, half_pi, r, nullptr);
                  return limbs_off(rt::mp_reduce<3>(bits(ax)).theta, e.get());
                });
}

}  // namespace
}  // namespace corvasa_test
