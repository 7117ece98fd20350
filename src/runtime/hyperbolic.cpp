// SPDX-License-Identifier: MIT
// sinh, cosh and tanh, correctly rounded: the fast path of hyperbolic_core.h
// settles nearly every rounding, its medium path the rest, and the
// multi-limb accurate path what both leave.
#include "fixed_point.h"
#include "hyperbolic_core.h"
#include "mp_exp.h"
#include "mp_ladder.h"
#include "rounding.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

using namespace hyperbolic;  // NOLINT: this family's kernels

// The image of x (1 + d) or x (1 - d) for |x| < 2^-32 and 0 < d < 2^-64,
// x possibly subnormal: x and the sticky bit, above or below.
inline ext_image tiny_image(uint64_t ax, bool neg, bool below) {
  const ext_image a = magnitude(ax);
  const uint64_t m = a.sig;
  const int e = a.exp;
  if (!below) return {m | 1, e, neg};
  if (m == kSignBit) return {~0ull, e - 1, neg};
  return {m - 1, e, neg};
}

// The accurate paths, for 2^-32 <= a = |x| and a below the fast paths'
// ends.  No double other than 0 has a sinh, cosh or tanh on a rounding
// boundary (the values are transcendental), and the worst cases known need
// some 2^-120.  Each truncating operation costs an ulp or two and recip a
// few (mp.h), on top of the error of expm1 or exp:
//   sinh a = em (em + 2) / (2 (em + 1)), em = e^a - 1: 3 expm1 errors + 14 ulps;
//   cosh a = (e^a + e^-a) / 2: exp's error + 9 ulps;
//   tanh a = em / (em + 2), em = e^2a - 1: 2 expm1 errors + 11 ulps;
// an ulp is at most 2 units of 2^-64N, relatively.
constexpr double kMpSinhProven = 3 * pow2(kMpExpm1LostBits) + 2 * 14;  // 2^31.6
constexpr double kMpCoshProven = pow2(kMpExpLostBits) + 2 * 9;         // 2^28
constexpr double kMpTanhProven = 2 * pow2(kMpExpm1LostBits) + 2 * 11;  // 2^31
constexpr int kMpSinhLostBits = kMpExpm1LostBits + 3;
constexpr int kMpCoshLostBits = kMpExpLostBits + 2;
constexpr int kMpTanhLostBits = kMpExpm1LostBits + 3;
static_assert(within(kMpSinhProven, kMpSinhLostBits) && within(kMpCoshProven, kMpCoshLostBits) &&
                  within(kMpTanhProven, kMpTanhLostBits),
              "the hyperbolic accurate bounds");

// sinh a, cosh a and tanh a for a = |x| > 0, with the sign neg.
template <int N>
mp<N> sinh_mp(double a, bool neg) {
  const mp<N> em = mp_expm1(mp_from_double<N>(a));
  mp<N> v = ldexp(div(mul(em, add(em, mp_from_u64<N>(2))), add(em, mp_from_u64<N>(1))), -1);
  v.neg = neg;
  return v;
}

template <int N>
mp<N> cosh_mp(double a) {
  const mp<N> e = mp_exp(mp_from_double<N>(a));
  return ldexp(add(e, recip(e)), -1);
}

template <int N>
mp<N> tanh_mp(double a, bool neg) {
  const mp<N> em = mp_expm1(ldexp(mp_from_double<N>(a), 1));
  mp<N> v = div(em, add(em, mp_from_u64<N>(2)));
  v.neg = neg;
  return v;
}

[[gnu::noinline, gnu::cold]] double accurate(fn f, double x) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  const uint64_t u = to_bits(x);
  const double a = from_bits(u & ~kSignBit);
  const bool neg = u >> 63;
  if (f == fn::sinh) return round_inexact(accurate_image<kMpSinhLostBits>([=]<int N>(limbs<N>) { return sinh_mp<N>(a, neg); }), rc);
  if (f == fn::cosh) return round_inexact(accurate_image<kMpCoshLostBits>([=]<int N>(limbs<N>) { return cosh_mp<N>(a); }), rc);
  return round_inexact(accurate_image<kMpTanhLostBits>([=]<int N>(limbs<N>) { return tanh_mp<N>(a, neg); }), rc);
}

// cosh's even series below 2^-17, in units of 2^-127.
constexpr double kCoshSeriesProven = two_to(127 - 72.6) + 1;  // 2^54.4
constexpr int kCoshSeriesErrorBits = 56;
static_assert(within(kCoshSeriesProven, kCoshSeriesErrorBits), "cosh's even series' bound");

// |x| < 2^-32 (cosh: 2^-17), |x| >= 711 (sinh, cosh), infinities, NaNs.
[[gnu::noinline]] double special(fn f, double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  const bool neg = f != fn::cosh && (u >> 63);
  if (ax > kExponentMask) return quiet(x);
  if (f == fn::tanh) {
    if (ax == kExponentMask) return neg ? -1.0 : 1.0;
  } else {
    if (ax == kExponentMask) return from_bits(ax | static_cast<uint64_t>(neg) << 63);
    if (ax >= kOverflow) return round_to_double({kSignBit, 2000, neg});
  }
  if (ax == 0) return f == fn::cosh ? 1.0 : x;
  const unsigned rc = rounding_control();
  if (f != fn::cosh) return round_inexact(tiny_image(ax, neg, f == fn::tanh), rc);
  // cosh x = 1 + x^2/2 + x^4/24: below 2^-32 the image of 1 and its sticky
  // bit; up to 2^-17 x^2/2 2^127 exactly but for its floor, x^4/24 <
  // 2^-72.6 left out (kCoshSeriesProven).
  if (ax < kTiny) return round_inexact({kSignBit | 1, 0, false}, rc);
  const int ex = static_cast<int>(ax >> 52) - 1023;
  const uint64_t m = ((ax & kMantissa) | (1ull << 52)) << 11;  // x 2^(63 - ex)
  const u128 y = make_u128(kSignBit, 0) + shr128_any(mul64(m, m), -2 * ex);
  return rounded_or({y, 0, kCoshSeriesErrorBits, false}, rc, [x] { return accurate(fn::cosh, x); });
}

inline double rounded_or_accurate(fn f, double x, fixed_value v, bool neg, unsigned rc) {
  v.neg = neg;
  return rounded_or(v, rc, [=] { return accurate(f, x); });
}

// The medium path and what it leaves, for the arguments the fast path
// leaves or never takes: sinh and tanh from 2^-32 to 26, cosh from 2^-17 to 26.
[[gnu::noinline]] double medium(fn f, double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  const bool neg = f != fn::cosh && (u >> 63);
  const unsigned rc = rounding_control();
  switch (f) {
    case fn::cosh: {
      const pair_parts v = pair<false>(ax);
      return rounded_or_accurate(f, x, normalized_near(cosh_of(v), v.q, kCoshErrorBits), false, rc);
    }
    case fn::sinh: {
      if (ax < kSeriesEnd) return rounded_or_accurate(f, x, odd_series(ax, kSinhSeries), neg, rc);
      const pair_parts v = pair<true>(ax);
      return rounded_or_accurate(f, x, sinh_normalized(v, v.q), neg, rc);
    }
    default:
      if (ax < kSeriesEnd) return rounded_or_accurate(f, x, odd_series(ax, kTanhSeries), neg, rc);
      return rounded_or_accurate(f, x, tanh_of(pair<true>(ax)), neg, rc);
  }
}

// The fast path for 2^-17 <= |x| < 26 (cosh), 1/2 <= |x| < 26 (sinh) or
// 22.5625 (tanh).  Each range has a function of its own, reached by a tail
// call, so that none pays for the registers of another.
template <fn F>
inline double fast(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  const bool neg = F != fn::cosh && (u >> 63);
  const unsigned rc = rounding_control();
  const fast_parts p = fast_reduce(ax);
  const fast_value v = F == fn::cosh ? fast_cosh(p) : F == fn::sinh ? fast_sinh(p) : fast_tanh(p);
  if (!fast_decides(v)) return medium(F, x);
  return round_normal_inexact(v.y | 1, v.e, neg, rc);
}

// sinh and cosh for 26 <= |x| < 711.
template <fn F>
[[gnu::noinline]] double large(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  return rounded_or_accurate(F, x, half_exp(ax), F == fn::sinh && (u >> 63), rounding_control());
}

// tanh x for 22.5625 <= |x| < inf: +-(1 - d), 0 < d < 2^-64, which is +-1
// or the double next to it towards zero, by the direction and the sign.
// Both candidates come from the control word alone, so that only a select
// waits for the argument.
inline double saturated(uint64_t u) {
  const unsigned rc = rounding_control();
  constexpr uint64_t kOne = 0x3ff0000000000000ull, kBelowOne = 0x3fefffffffffffffull;
  const uint64_t pos = rc & 1 ? kBelowOne : kOne;                  // down, toward zero
  const uint64_t neg = (rc >> 1) ? kBelowOne | kSignBit : kOne | kSignBit;  // up, toward zero
  raise_inexact();
  return from_bits(u >> 63 ? neg : pos);
}

}  // namespace

namespace integer_path {

double sinh(double x) {
  const uint64_t ax = to_bits(x) & ~kSignBit;
  if (ax - kHalf < kPairEnd - kHalf) return fast<fn::sinh>(x);
  if (ax - kPairEnd < kOverflow - kPairEnd) return large<fn::sinh>(x);
  if (ax - kTiny < kHalf - kTiny) return medium(fn::sinh, x);
  return special(fn::sinh, x);
}

double cosh(double x) {
  const uint64_t ax = to_bits(x) & ~kSignBit;
  if (ax - kCoshSmall < kPairEnd - kCoshSmall) return fast<fn::cosh>(x);
  if (ax - kPairEnd < kOverflow - kPairEnd) return large<fn::cosh>(x);
  return special(fn::cosh, x);
}

double tanh(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax - kHalf < kTanhOne - kHalf) return fast<fn::tanh>(x);
  if (ax - kTanhOne < kExponentMask - kTanhOne) return saturated(u);
  if (ax - kTiny < kHalf - kTiny) return medium(fn::tanh, x);
  return special(fn::tanh, x);
}

}  // namespace integer_path
}  // namespace runtime
}  // namespace corvasa
