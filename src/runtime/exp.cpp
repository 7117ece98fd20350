// SPDX-License-Identifier: MIT
// exp(x), correctly rounded: the fixed-point e^x of exp_core decides almost
// every rounding; the rest go to mp_exp.
#include "exp_core.h"
#include "fixed_point.h"
#include "mp_exp.h"
#include "mp_ladder.h"
#include "rounding.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

// No double is exactly its own rounding boundary here: e^x is
// transcendental for x != 0, and the worst cases known need some 2^-120.
[[gnu::noinline, gnu::cold]] double exp_accurate(double x) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  return round_inexact(accurate_image<kMpExpLostBits>([x]<int N>(limbs<N>) { return mp_exp(mp_from_double<N>(x)); }), rc);
}

// |x| < 2^-54, |x| >= 746, infinities and NaNs.
[[gnu::noinline]] double exp_special(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  const bool neg = u >> 63;
  if (ax > kExponentMask) return quiet(x);
  if (ax == kExponentMask) return neg ? 0 : x;
  if (ax >= 0x4087500000000000ull) return round_to_double({kSignBit, neg ? -2000 : 2000, false});  // below 2^-1075, above 2^1076
  if (ax == 0) return 1;
  // e^x = 1 + x within 2^-108: just below 1 or just above.
  return round_to_double(neg ? ext_image{~0ull, -1, false} : ext_image{kSignBit | 1, 0, false});
}

}  // namespace

namespace integer_path {

double exp(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax - 0x3c90000000000000ull >= 0x4087500000000000ull - 0x3c90000000000000ull) return exp_special(x);
  const unsigned rc = rounding_control();
  return rounded_or(exp_core::exp_fixed(u), rc, [x] { return exp_accurate(x); });
}

}  // namespace integer_path
}  // namespace runtime
}  // namespace corvasa
