// SPDX-License-Identifier: MIT
// Falling product x (x-1) (x-2) ... while the factor exceeds 1, in Extended,
// under the caller's rounding direction and precision.
#include "../boundary/frame.h"

using namespace corvasa;

namespace {

// Up to here the plain loop ends within 1755 steps.  Beyond, the product
// overflows the Extended range within 1754 steps (at 2^53 in about 310, near
// DBL_MAX in 17), while the loop itself may run for ever: once p * a rounds to
// p (+inf, or the saturated maximum when rounding toward zero or down), every
// later factor, being smaller and above 1, rounds to p too, so stopping there
// gives what the loop would.  A NaN product, which no later step changes
// either, stops it too: no argument makes one, but a caller whose x87 stack is
// not empty at the call (as the ABI requires) overflows it, and the values
// pushed then are NaNs.
constexpr ext kPlainLoopLimit = 1756;

ext falling_product(ext a) {
  ext p = 1;
  do {
    p *= a;
    a -= 1;
  } while (a > 1);
  return p;
}

ext falling_product_until_fixed(ext a) {
  ext p = 1;
  do {
    const ext q = p * a;
    if (q == p) break;
    p = q;
    if (p != p) break;  // NaN
    a -= 1;
  } while (a > 1);
  return p;
}

}  // namespace

// The test x > 1 is ordered and signalling: NaN gives 1 and raises invalid.
CORVASA_EXPORT dresult OptFact(double x) {
  const ext a = widen(x);
  if (!greater(a, 1)) return boundary(1);
  return boundary(a <= kPlainLoopLimit ? falling_product(a) : falling_product_until_fixed(a));
}
