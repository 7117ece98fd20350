// SPDX-License-Identifier: MIT
// The falling product as the plain loop: p *= a; a -= 1; while a > 1, in
// long double under the caller's environment.  The literal definition, for
// comparing with (tests) and timing against (benchmarks); it does not end
// for +inf and from 2^53 + 4 upward.
#pragma once

inline double plain_factorial(double x) {
  long double p = 1, a = x;
  if (!(a > 1)) return static_cast<double>(p);
  do {
    p *= a;
    a -= 1;
  } while (a > 1);
  return static_cast<double>(p);
}
