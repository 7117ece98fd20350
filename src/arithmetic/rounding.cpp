// SPDX-License-Identifier: MIT
// Double to Int32, floor and ceiling, in every rounding direction and at
// every precision setting.  No call; NaN, +-inf and results outside the Int32
// range give INT32_MIN, the x87 integer indefinite, whatever their sign.
//
// Both convert x in the caller's rounding direction, which gives the floor or
// the ceiling, and step by one where it gave the other: the converted integer
// reloaded (exactly) says which, and the step is an integer one, exact where
// an x87 addition would be rounded to 24 bits.  The control word is neither
// changed nor needed, so a trap sees the caller's.
#include <string.h>

#include "../boundary/frame.h"

using namespace corvasa;

namespace {

// n as Int32, or the integer indefinite with invalid raised, by the x87
// conversion of n itself.  Settled: the export's last x87 instruction traps
// here, not in the caller.
int32_t int32_result(int64_t n) {
  const int32_t i = n == static_cast<int32_t>(n) ? static_cast<int32_t>(n) : to_int32(from_int64(n));
  settle();
  return i;
}

// -2^31 <= x < 2^31, where the floor is an Int32, read from the bits: no flag
// is raised, and NaN is out.
bool floor_in_range(double x) {
  constexpr uint64_t kSign = 0x8000000000000000, kTwo31 = 0x41e0000000000000;
  uint64_t u;
  memcpy(&u, &x, sizeof u);
  return (u & ~kSign) < kTwo31 || u == (kSign | kTwo31);
}

}  // namespace

// Out of the range the only flag is invalid, as a conversion toward -inf
// raises it; inside, the conversion raises inexact where x is not integral,
// as that one does.
CORVASA_EXPORT int32_t OptFloor(double x) {
  if (!floor_in_range(x)) return int32_result(INT64_MIN);
  const ext v = widen(x);
  int64_t n;
  const ext r = round_to_int64(v, n);
  return int32_result(n - greater(r, v));
}

// Inexact wherever x is finite and not integral; invalid for NaN (also at the
// signalling comparison), +-inf and ceilings out of the range.
CORVASA_EXPORT int32_t OptCeil(double x) {
  const ext v = widen(x);
  int64_t n;
  const ext r = round_to_int64(v, n);
  return int32_result(n + greater(v, r));
}
