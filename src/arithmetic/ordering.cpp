// SPDX-License-Identifier: MIT
// Minimum and maximum.  One comparison of the second argument against the
// first; ties (+0 against -0 included) and unordered pairs give the second.
// The double comparisons are signalling (invalid on any NaN) and are made on
// Extended values: a signalling NaN comes back quiet.
#include "../boundary/frame.h"

using namespace corvasa;

CORVASA_EXPORT dresult OptMinD(double a, double b) {
  const ext x = widen(a), y = widen(b);
  return boundary(greater(y, x) ? x : y);
}

CORVASA_EXPORT dresult OptMaxD(double a, double b) {
  const ext x = widen(a), y = widen(b);
  return boundary(greater(x, y) ? x : y);  // y < x
}

CORVASA_EXPORT int32_t OptMinI(int32_t a, int32_t b) { return a < b ? a : b; }
CORVASA_EXPORT int32_t OptMaxI(int32_t a, int32_t b) { return a >= b ? a : b; }
