// SPDX-License-Identifier: MIT
#include "kernel_check.h"

namespace corvasa_test {

// Measures kernel results against 300-bit MPFR values as log2 of the relative error, and lists the
// eight MXCSR words the kernels run under. expect_kernel_within installs a word for the kernel
// call alone and restores the saved one before measuring. Both error functions return -1000 when
// nothing is left to measure, so a zero never sets the worst case.
const std::vector<uint32_t> &kernel_mxcsr_settings() {
  static const std::vector<uint32_t> settings = [] {
    std::vector<uint32_t> v;
    for (uint32_t rc : {0x0000u, 0x2000u, 0x4000u, 0x6000u})
      for (uint32_t ftz_daz : {0x0000u, 0x8040u}) v.push_back(0x1000u | rc | ftz_daz);
    return v;
  }();
  return settings;
}

double relative_error_log2(const corvasa::runtime::dd::pair &v, int e, mpfr_srcptr exact) {
  mpfr_t a, d;
  mpfr_inits2(300, a, d, nullptr);
  mpfr_set_d(a, v.hi, MPFR_RNDN);
  mpfr_add_d(a, a, v.lo, MPFR_RNDN);  // exact in 300 bits
  mpfr_mul_2si(a, a, e, MPFR_RNDN);
  mpfr_sub(d, a, exact, MPFR_RNDN);
  mpfr_div(d, d, exact, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  long exp2;
  const double m = mpfr_get_d_2exp(&exp2, d, MPFR_RNDN);
  // m lies in [0.5, 1) for a nonzero d: an error of 2^-70 gives m = 0.5, exp2 = -69, hence -70.
  const double r = mpfr_zero_p(d) ? -1000 : std::log2(m) + static_cast<double>(exp2);
  mpfr_clears(a, d, nullptr);
  return r;
}

double read_error_log2(const read_sample &v, int binade, int readings, mpfr_srcptr exact) {
  namespace dd = corvasa::runtime::dd;
  const int e = v.e;
  const int unit = binade - 63 - dd::kTailBits + e;  // a unit is 2^unit
  mpfr_t a, d, u;
  mpfr_inits2(300, a, d, u, nullptr);
  mpfr_set_d(a, v.tail, MPFR_RNDN);
  mpfr_sub_d(a, a, dd::kTailShifter, MPFR_RNDN);  // the units, exactly
  mpfr_mul_2si(a, a, unit, MPFR_RNDN);
  mpfr_set_d(d, v.hi, MPFR_RNDN);
  mpfr_mul_2si(d, d, e, MPFR_RNDN);
  mpfr_add(a, a, d, MPFR_RNDN);  // exact in 300 bits
  mpfr_sub(d, a, exact, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  // Allows one whole unit per reading; only the excess counts against the bound.
  mpfr_set_ui_2exp(u, static_cast<unsigned long>(readings), unit, MPFR_RNDN);
  mpfr_sub(d, d, u, MPFR_RNDN);
  double r = -1000;
  if (mpfr_sgn(d) > 0) {
    mpfr_div(d, d, exact, MPFR_RNDN);
    // The quotient takes the sign of exact, and log2 needs it positive.
    mpfr_abs(d, d, MPFR_RNDN);
    long exp2;
    const double m = mpfr_get_d_2exp(&exp2, d, MPFR_RNDN);
    r = std::log2(m) + static_cast<double>(exp2);
  }
  mpfr_clears(a, d, u, nullptr);
  return r;
}

}  // namespace corvasa_test
