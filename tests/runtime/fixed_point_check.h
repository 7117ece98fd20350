// SPDX-License-Identifier: MIT
// The runtime's integer kernels against MPFR, before any rounding: each
// value's error must stay inside the bound its kernel proves (the constant
// beside the rounding test's, read here).  A wrong bound shows here long
// before it shows as a misrounded double.  The helpers of the kernel tests.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>

#include "runtime/fixed_point.h"
#include "runtime/mp.h"

namespace corvasa_test {

// An MPFR value of 400 bits.
class Real {
 public:
  Real() { mpfr_init2(v_, 400); }
  explicit Real(double x) : Real() { mpfr_set_d(v_, x, MPFR_RNDN); }
  Real(const Real &) = delete;
  Real &operator=(const Real &) = delete;
  ~Real() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// f(x) to 400 bits.
inline void exact_of(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x, Real *out) {
  Real a(x);
  f(out->get(), a.get(), MPFR_RNDN);
}

// The limbs, most significant first, as a value: 0.limbs times 2^e, in
// 32-bit pieces (an unsigned long may have 32 bits).
template <size_t K>
void set_limbs(const uint64_t (&limbs)[K], long e, Real *out) {
  mpfr_set_ui(out->get(), 0, MPFR_RNDN);
  for (uint64_t limb : limbs) {
    mpfr_mul_2ui(out->get(), out->get(), 32, MPFR_RNDN);
    mpfr_add_ui(out->get(), out->get(), static_cast<unsigned long>(limb >> 32), MPFR_RNDN);
    mpfr_mul_2ui(out->get(), out->get(), 32, MPFR_RNDN);
    mpfr_add_ui(out->get(), out->get(), static_cast<unsigned long>(limb & 0xffffffffu), MPFR_RNDN);
  }
  mpfr_mul_2si(out->get(), out->get(), e - 64 * static_cast<long>(K), MPFR_RNDN);
}

inline double log2_of(mpfr_srcptr d) {
  if (mpfr_zero_p(d)) return -1000;
  long e;
  const double m = mpfr_get_d_2exp(&e, d, MPFR_RNDN);
  return std::log2(std::fabs(m)) + static_cast<double>(e);
}

// |v - exact| in units of the last place of v.y, as log2; v.neg is taken.
inline double units_off(const corvasa::runtime::fixed_value &v, mpfr_srcptr exact) {
  Real y, d;
  set_limbs<2>({corvasa::runtime::hi(v.y), corvasa::runtime::lo(v.y)}, v.e + 1, &y);
  if (v.neg) mpfr_neg(y.get(), y.get(), MPFR_RNDN);
  mpfr_sub(d.get(), y.get(), exact, MPFR_RNDN);
  mpfr_mul_2si(d.get(), d.get(), 127 - v.e, MPFR_RNDN);
  return log2_of(d.get());
}

// |a - exact| / |exact| in units of 2^-64N, as log2.
template <int N>
double limbs_off(const corvasa::runtime::mp<N> &a, mpfr_srcptr exact) {
  uint64_t limbs[N];
  for (int i = 0; i < N; ++i) limbs[i] = a.m[N - 1 - i];
  Real v, d;
  set_limbs<N>(limbs, a.e, &v);
  if (a.neg) mpfr_neg(v.get(), v.get(), MPFR_RNDN);
  mpfr_sub(d.get(), v.get(), exact, MPFR_RNDN);
  mpfr_div(d.get(), d.get(), exact, MPFR_RNDN);
  mpfr_mul_2si(d.get(), d.get(), 64 * N, MPFR_RNDN);
  return log2_of(d.get());
}

inline std::mt19937_64 &rng() {
  static std::mt19937_64 g(20261222);
  return g;
}

inline double uniform(double lo, double hi) { return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(rng()); }

// A value of either sign with |x| log-uniform in [2^lo, 2^hi).
inline double log_uniform(int lo, int hi) {
  const double x = std::ldexp(uniform(1, 2), lo + static_cast<int>(rng()() % static_cast<uint64_t>(hi - lo)));
  return rng()() & 1 ? x : -x;
}

// Runs error on n arguments from sample and prints the largest error
// found; fails when any exceeds the proven bound.  error returns the log2
// of an error in units, or -1000 for an argument the kernel does not take;
// proven is the bound in units, or a function of the argument giving it.
template <class Sample, class Error, class Bound>
void expect_within(const std::string &what, int n, Bound proven, Sample sample, Error error) {
  double worst = -1000, worst_arg = 0, worst_margin = -1000;
  for (int i = 0; i < n; ++i) {
    const double x = sample();
    const double e = error(x);
    double bound;
    if constexpr (std::is_invocable_v<Bound, double>)
      bound = std::log2(proven(x));
    else
      bound = std::log2(proven);
    if (e - bound > worst_margin) {
      worst_margin = e - bound;
      worst = e;
      worst_arg = x;
    }
    if (e > bound) {
      ADD_FAILURE() << what << "(" << std::hexfloat << x << "): error 2^" << std::defaultfloat << e
                    << " units, proven bound 2^" << bound;
      return;
    }
  }
  std::printf("%s: largest error 2^%.2f units at %a, %.2f bits inside its proven bound\n", what.c_str(), worst,
              worst_arg, -worst_margin);
}

}  // namespace corvasa_test
