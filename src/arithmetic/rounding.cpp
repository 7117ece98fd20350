// Double to Int32, floor and ceiling, in every rounding direction.  No call;
// NaN, +-inf and results outside the Int32 range give INT32_MIN, the x87
// integer indefinite, whatever their sign.
#include "../boundary/frame.h"

using namespace corvasa;

// The one export that touches the control word: toward -inf for its single
// conversion, then the caller's word back.
CORVASA_EXPORT int32_t OptFloor(double x) { return to_int32_downward(widen(x)); }

// Round in the caller's direction, then lift by 1 unless already >= x: to
// nearest and toward zero give floor or ceil, downward gives floor, upward
// ceil; the lift is exact for every value that can still convert.  A NaN
// compares unordered (raising invalid), is lifted, and stays NaN.
CORVASA_EXPORT int32_t OptCeil(double x) {
  const ext v = widen(x);
  ext r = round_integral(v);
  if (!greater_equal(r, v)) r += 1;
  return to_int32(r);
}
