// SPDX-License-Identifier: MIT
// sin(x), cos(x) and tan(x), correctly rounded: the fixed-point kernels of
// trig_core.h in a fast path and a medium path, each with its stated
// bound; the roundings those leave open go to mp_trig.
#include "fixed_point.h"
#include "mp_ladder.h"
#include "mp_trig.h"
#include "rounding.h"
#include "runtime.h"
#include "trig_core.h"

namespace corvasa {
namespace runtime {
namespace {

using namespace trig;

// The accurate path, for the arguments whose rounding the fixed point
// leaves open; sin, cos and tan of a double other than 0 are never a
// rounding boundary (they are transcendental).  In units of 2^-64N
// relatively (an ulp is at most 2): the reduction's 6 ulps of theta, which
// sin and cos carry at most once and tan at most twice ((1 + tan^2) theta
// / tan <= 2 for theta <= pi/4); mp_sincos's 2^8 ulps, in both the sine
// and the cosine for tan; tan's reciprocal (a few ulps) and product (2).
constexpr double kMpTrigProven = 2 * kMpReduceProven + 2 * kMpSinCosProven + 2 * (4 + 2);  // 2^10.05
constexpr int kMpTrigLostBits = 12;
static_assert(within(kMpTrigProven, kMpTrigLostBits), "the trigonometric accurate bound");

template <fn F, int N>
mp<N> accurate_value(double x) {
  const uint64_t u = to_bits(x);
  const mp_quadrant<N> r = mp_reduce<N>(u & ~kSignBit);
  const mp_sin_cos<N> sc = mp_sincos(r.theta);
  mp<N> v;
  if (F == fn::sin) {
    v = r.q & 1 ? sc.c : sc.s;
    if (r.q & 2) v = neg(v);
  } else if (F == fn::cos) {
    v = r.q & 1 ? sc.s : sc.c;
    if ((r.q + 1) & 2) v = neg(v);
  } else {
    v = r.q & 1 ? neg(div(sc.c, sc.s)) : div(sc.s, sc.c);
  }
  v.neg = v.neg != (F != fn::cos && (u >> 63));
  return v;
}

template <fn F>
[[gnu::noinline, gnu::cold]] double accurate(double x) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  return round_inexact(accurate_image<kMpTrigLostBits>([x]<int N>(limbs<N>) { return accurate_value<F, N>(x); }), rc);
}

// The medium paths: where the fast ones leave the rounding open, or never
// go (a = 0 for sin and cos, j = 0 for tan).
template <fn F>
[[gnu::noinline]] double sin_cos_medium(double x, unsigned rc) {
  const uint64_t u = to_bits(x);
  const trig_argument r = reduce_any(u & ~kSignBit);
  const quadrant f = fold(r.n, F == fn::cos);
  fixed_value v = sine_medium(r, f);
  v.neg = ((F != fn::cos && (u >> 63)) != f.neg) != v.neg;
  return rounded_or(v, rc, [x] { return accurate<F>(x); });
}

[[gnu::noinline]] double tan_medium(double x, unsigned rc) {
  const uint64_t u = to_bits(x);
  fixed_value v = tan_medium_value(u & ~kSignBit);
  v.neg = v.neg != static_cast<bool>(u >> 63);
  return rounded_or(v, rc, [x] { return accurate<fn::tan>(x); });
}

// The fast paths.  The rounding test of sin and cos's value shifted to the
// top, error 2^(57 + sh), reads the bits 57 .. 73 - sh of the value itself.
template <fn F>
double sin_cos_fast(const trig_argument_high &r, bool neg, double x, unsigned rc) {
  const quadrant f = fold(r.n, F == fn::cos);
  if (__builtin_expect(f.i1 == 0, 0)) return sin_cos_medium<F>(x, rc);
  const u128 y = sine_fast(r, f);
  const int sh = lo(sine(f.i1)) & 15;  // at most 12, which tells the compiler the result is normal
  const uint64_t yh = hi(y), yl = lo(y), mask = (2ull << (16 - sh)) - 1;
  if (__builtin_expect(yh >> (63 - sh) != 1, 0)) return sin_cos_medium<F>(x, rc);
  if (!clear_of_boundaries((yl >> (kSineFastErrorBits) | yh << (64 - kSineFastErrorBits)) & mask, mask)) return accurate<F>(x);
  neg = (F != fn::cos && neg) != f.neg;
  return round_inexact({(yh << sh | yl >> (64 - sh)) | 1, 1 - sh, neg}, rc);
}

inline double tan_fast(const trig_argument &r, bool neg, double x, unsigned rc) {
  const quadrant f = fold(r.n, 0);
  if (__builtin_expect(f.j == 0, 0)) return tan_medium(x, rc);
  fixed_value v = tan_fast_value(r, f);
  v.neg = v.neg != neg;
  return rounded_or(v, rc, [x] { return accurate<fn::tan>(x); });
}

// rc: the rounding control, read first so that it is known at the end.
template <fn F>
double value(const trig_argument &r, bool neg, double x, unsigned rc) {
  if constexpr (F == fn::tan)
    return tan_fast(r, neg, x, rc);
  else
    return sin_cos_fast<F>(trig_argument_high{static_cast<int64_t>(hi(r.h)), r.n}, neg, x, rc);
}

// |x| < 2^-11, |x| >= 2^10, infinities and NaNs.  For 0 < |x| < 2^-32,
// sin x = x - x^3/6 and tan x = x + x^3/3 lie less than 2^-64 |x| below or
// above x, cos x less than 2^-65 below 1: their images are x less or more
// than half a unit of 64 bits, or 1 less a unit.
template <fn F>
[[gnu::noinline]] double outside(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax >= kExponentMask) return ax == kExponentMask ? invalid() : quiet(x);
  const unsigned rc = rounding_control();
  if (ax >= kLarge) return value<F>(reduce_large(ax), u >> 63, x, rc);
  if (ax >= kTiny) return value<F>(reduce_small(ax), u >> 63, x, rc);
  if (ax == 0) return F == fn::cos ? 1 : x;
  if (F == fn::cos) return round_inexact({~0ull, -1, false}, rc);
  ext_image v = magnitude(ax);
  v.sig -= F == fn::sin;
  v.neg = u >> 63;
  if (F == fn::sin && !(v.sig >> 63)) v = {~0ull, v.exp - 1, v.neg};
  v.sig |= 1;
  return round_inexact(v, rc);
}

template <fn F>
double trig_function(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax - kSmall >= kLarge - kSmall) return outside<F>(x);
  const unsigned rc = rounding_control();
  if constexpr (F == fn::tan)
    return tan_fast(reduce_medium(ax), u >> 63, x, rc);
  else
    return sin_cos_fast<F>(reduce_medium_high(ax), u >> 63, x, rc);
}

}  // namespace

namespace integer_path {

double sin(double x) { return trig_function<fn::sin>(x); }
double cos(double x) { return trig_function<fn::cos>(x); }
double tan(double x) { return trig_function<fn::tan>(x); }

}  // namespace integer_path
}  // namespace runtime
}  // namespace corvasa
