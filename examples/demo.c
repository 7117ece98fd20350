// SPDX-License-Identifier: MIT
/* A few calls, printed as the shortest decimals that read back exactly. */
#include <stdio.h>
#include <stdlib.h>

#include "corvasa.h"
#include "corvasa_env.h"

// Tries 1 to 17 significant digits until strtod returns the same double; 17 are enough for any
// finite double, and 0.5 stops at one.
static void show(const char *call, double value) {
  char text[32];
  for (int digits = 1; digits <= 17; ++digits) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    // NaN never equals itself, so the second test ends its loop on the first pass.
    if (strtod(text, NULL) == value || value != value) break;
  }
  printf("  %-22s = %s\n", call, text);
}

int main(void) {
  corvasa_set_precision(53);
  printf("53-bit precision, round to nearest:\n");
  show("OptArcSec(2)", OptArcSec(2));
  show("OptArcTanH(0.5)", OptArcTanH(0.5));
  show("OptSin(1e300)", OptSin(1e300));
  show("OptArcSinH(-1)", OptArcSinH(-1));
  show("OptArcSinH(-1e9)", OptArcSinH(-1e9));
  show("OptArcCot(-0.0)", OptArcCot(-0.0));
  show("OptFact(25)", OptFact(25));
  show("OptFact(171)", OptFact(171));
  printf("  %-22s = %d\n", "OptFloor(-2.5)", (int)OptFloor(-2.5));
  // The ceiling, 2147483648, is one past INT32_MAX, so this prints -2147483648.
  printf("  %-22s = %d\n", "OptCeil(2147483647.5)", (int)OptCeil(2147483647.5));
  corvasa_set_precision(64);
  printf("64-bit precision, round to nearest:\n");
  show("OptFact(25)", OptFact(25));
  // At 53 bits x*x + 1 rounds back to 1e18 and the sum cancels to 0, giving -inf; 64 bits keep the
  // 1, so the logarithm is finite.
  show("OptArcSinH(-1e9)", OptArcSinH(-1e9));
  return 0;
}
