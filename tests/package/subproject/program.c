/* SPDX-License-Identifier: MIT */
#include <stdio.h>

double plugin_arcsec(double x);

int main(void) {
  const double v = plugin_arcsec(2);
  printf("plugin_arcsec(2) = %.17g\n", v);
  /* arcsec(2) = acos(1/2) = pi/3 = 1.04719755119659..., inside this 1e-13 window; NaN exits 1. */
  return v > 1.0471975511965 && v < 1.0471975511966 ? 0 : 1;
}
