// SPDX-License-Identifier: MIT
// One math-runtime call each, and at most one Extended-format division.
// No argument is tested: poles, domains and special values come from the
// runtime and from IEEE 754 division.
#include "../boundary/frame.h"

namespace corvasa {
namespace {

// 1 / f(x): the quotient stays Extended, so 1/sin(tiny) = 2^1074 is finite
// until the boundary.
template <double (*F)(double)>
dresult reciprocal_of(const double &x) { return boundary(1 / hand_over<F>(x)); }

// f(1/x): 1/x never overflows in Extended, but it is rounded to double for
// the call, so |x| <= 2^-1024 hands over +-inf and |x| > 2^1022 a subnormal.
template <double (*F)(double)>
dresult of_reciprocal(const double &x) { return result_of<F>(1 / widen(x)); }

}  // namespace
}  // namespace corvasa

using namespace corvasa;

CORVASA_EXPORT passed OptExp(double x) { return pass_through<math::exp>(x); }
CORVASA_EXPORT passed OptLN(double x) { return pass_through<math::log>(x); }
CORVASA_EXPORT passed OptLog10(double x) { return pass_through<math::log10>(x); }
CORVASA_EXPORT passed OptSin(double x) { return pass_through<math::sin>(x); }
CORVASA_EXPORT passed OptCos(double x) { return pass_through<math::cos>(x); }
CORVASA_EXPORT passed OptTan(double x) { return pass_through<math::tan>(x); }
CORVASA_EXPORT passed OptArcSin(double x) { return pass_through<math::asin>(x); }
CORVASA_EXPORT passed OptArcCos(double x) { return pass_through<math::acos>(x); }
CORVASA_EXPORT passed OptArcTan(double x) { return pass_through<math::atan>(x); }
CORVASA_EXPORT passed OptSinH(double x) { return pass_through<math::sinh>(x); }
CORVASA_EXPORT passed OptCosH(double x) { return pass_through<math::cosh>(x); }
CORVASA_EXPORT passed OptTanH(double x) { return pass_through<math::tanh>(x); }

// a^b: the first argument is the base.
CORVASA_EXPORT dresult OptPower(double a, double b) { return result_of<math::pow>(widen(a), widen(b)); }

CORVASA_EXPORT dresult OptCot(double x) { return reciprocal_of<math::tan>(x); }
CORVASA_EXPORT dresult OptCsc(double x) { return reciprocal_of<math::sin>(x); }
CORVASA_EXPORT dresult OptSec(double x) { return reciprocal_of<math::cos>(x); }
CORVASA_EXPORT dresult OptCotH(double x) { return reciprocal_of<math::tanh>(x); }
CORVASA_EXPORT dresult OptCscH(double x) { return reciprocal_of<math::sinh>(x); }
CORVASA_EXPORT dresult OptSecH(double x) { return reciprocal_of<math::cosh>(x); }

// arccot(x) = arctan(1/x): odd, with values in (-pi/2, pi/2), jumping at 0.
CORVASA_EXPORT dresult OptArcCot(double x) { return of_reciprocal<math::atan>(x); }
CORVASA_EXPORT dresult OptArcCsc(double x) { return of_reciprocal<math::asin>(x); }
CORVASA_EXPORT dresult OptArcSec(double x) { return of_reciprocal<math::acos>(x); }
