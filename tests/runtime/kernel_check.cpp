// SPDX-License-Identifier: MIT
#include "kernel_check.h"

namespace corvasa_test {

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
  const double r = mpfr_zero_p(d) ? -1000 : std::log2(m) + static_cast<double>(exp2);
  mpfr_clears(a, d, nullptr);
  return r;
}

}  // namespace corvasa_test
