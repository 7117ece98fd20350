// SPDX-License-Identifier: MIT
// asin, acos and atan, correctly rounded.
//
// With a = |x| and G(v) = asin(sqrt v)/sqrt v:
//   asin(a) = a G(a^2)                     for a < 1/2,
//           = pi/2 - 2 sqrt(z) G(z)        for a >= 1/2, z = (1 - a)/2 exact,
//   acos(x) = pi/2 - asin(x)               for a < 1/2,
//           = 2 sqrt(z) G(z), pi - 2 sqrt(z) G(z)  for x >= 1/2, x <= -1/2;
//   atan(a) = atan(c) + atan((a - c)/(1 + ac))     for 2^-8 <= a < 2^8,
//           = pi/2 + atan(-1/a) above, the series below,
// c the midpoint of a's 32nd of a binade.
//
// Each runs in up to three steps.  A fast path in 64-bit words, good to
// some 2^-62, decides all but about 1 rounding in 200; the rest take a
// medium path in 128-bit words, good to 2^-69 or better; what that cannot
// decide goes to mp<3>, then mp<8> (mp_inverse_trig.h).
#include "inverse_trig_core.h"
#include "mp_inverse_trig.h"
#include "mp_ladder.h"
#include "rounding.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

using namespace inverse_trig;  // NOLINT: this file's tables and kernels

template <int N>
mp<N> arc_mp(double x, fn f) {
  const mp<N> v = mp_from_double<N>(x);
  return f == fn::asin ? mp_asin(v) : mp_acos(v);
}

// Some double arguments need 2^-120 or so; mp<3> is good to 2^-176.
[[gnu::noinline, gnu::cold]] double arc_accurate(double x, fn f) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  return round_inexact(accurate_image<kMpArcLostBits>([=]<int N>(limbs<N>) { return arc_mp<N>(x, f); }), rc);
}

// ---------------------------------------------------------------------------
// asin and acos for 2^-32 <= a < 1: inner a < 1/2, outer a >= 1/2.  The
// error bounds are in units of 2^-127 of the normalised result, derived from
// each path's relative error e and how the case scales it, and doubled.

// The fast path: a G to e = 2^-63.01 (G's 2^-63.41 and a^2's two floors,
// G'(v) 2^-63 < 2^-65.2), 2 s G to e = 2^-62.57 (G's and the root's 0.6 of
// 2^-63).
struct arc_fast {
  static u128 inner(uint64_t X, u128 X2, int sh) { return mul64(X, g_fast(hi(X2) >> sh)); }
  static u128 outer(const sqrt_operand &o, uint64_t Z) { return mul64(sqrt_fast(o), g_fast(Z << 10)); }
  // a G: e 2^128 = 2^64.99.  pi/2 -+ a G: a G <= pi/6 leaves the result
  // (>= pi/3) e/2, with the floor of the shift and pi/2's rounding doubled
  // by the normalisation, 2^63.07.  2 s G: 2^65.43.  pi/2 - 2 s G: at most
  // twice 2 s G's error where 2 s G = pi/3 and the result is pi/6 (2^127.07
  // normalised), 2^65.5.  pi - 2 s G: a quarter of it, 2^64.08.
  static constexpr double kInnerSineProven = two_to(64.99), kInnerCosineProven = two_to(63.07),
                          kOuterSineProven = two_to(65.5), kOuterCosineProven = two_to(65.43),
                          kOuterCosineBelowProven = two_to(64.08);
  static constexpr int kInnerSine = 66, kInnerCosine = 65, kOuterSine = 67, kOuterCosine = 67, kOuterCosineBelow = 66;
};

// The top 128 bits of a 256-bit product, less than 3 units short.
inline u128 mul_high(u128 a, u128 b) {
  return mul64(hi(a), hi(b)) + hi(mul64(hi(a), lo(b))) + hi(mul64(lo(a), hi(b)));
}

// The medium path: G to 2^-72.55 (kGMediumProven) with a^2 exact, the root
// to 2^-95, the products' floors a few units: e = 2^-72.5, so every case
// within 2^55.57 (the cases scale e as the fast path's do, at most by
// 2^0.07).
struct arc_medium_path {
  static u128 inner(uint64_t X, u128 X2, int sh) {
    const u128 g = g_medium(X2 >> sh);
    return mul64(X, hi(g)) + hi(mul64(X, lo(g)));
  }
  static u128 outer(const sqrt_operand &o, uint64_t Z) { return mul_high(sqrt_medium(o), g_medium(u128(Z) << 74)); }
  static constexpr double kInnerSineProven = two_to(55.57), kInnerCosineProven = two_to(55.57),
                          kOuterSineProven = two_to(55.57), kOuterCosineProven = two_to(55.57),
                          kOuterCosineBelowProven = two_to(55.57);
  static constexpr int kInnerSine = 57, kInnerCosine = 57, kOuterSine = 57, kOuterCosine = 57, kOuterCosineBelow = 57;
};

// Each case's test takes at least twice its proven bound.
template <class Path>
constexpr bool arc_bounds_hold() {
  return within(2 * Path::kInnerSineProven, Path::kInnerSine) && within(2 * Path::kInnerCosineProven, Path::kInnerCosine) &&
         within(2 * Path::kOuterSineProven, Path::kOuterSine) && within(2 * Path::kOuterCosineProven, Path::kOuterCosine) &&
         within(2 * Path::kOuterCosineBelowProven, Path::kOuterCosineBelow);
}
static_assert(arc_bounds_hold<arc_fast>() && arc_bounds_hold<arc_medium_path>(), "asin and acos's bounds");

// K - P or K + P for P = y 2^(k - 126), K in {pi/2, pi} 2^126; the sum is
// at least pi/6, so at most two bits of normalisation.  -32 <= k <= 0 (E
// from -32 up, the root's k from -26 up): single-word shifts suffice.
inline fixed_value arc_fixed(u128 K, bool minus, u128 y, int k, int err) {
  const u128 p = shr128(y, -k);
  return normalized_near(minus ? K - p : K + p, 1, err);
}

// a G(a^2) = y 2^(E - 126) with a = X 2^(E - 63), from a^2 2^128 = X^2
// 2^(2E + 2); acos is pi/2 -+ it.
template <fn f, class Path>
inline fixed_value arc_inner(uint64_t u) {
  const uint64_t X = (u << 11) | kSignBit;
  const int E = static_cast<int>((u >> 52) & 0x7ff) - 1023;  // -32..-2
  const u128 y = Path::inner(X, mul64(X, X), -2 * E - 2);
  if (f == fn::asin) return normalized_near(y, E + 1, Path::kInnerSine);
  return arc_fixed(kHalfPi, !(u >> 63), y, E, Path::kInnerCosine);
}

// 2 s G(z) = y 2^(k - 126) for s = sqrt(z), z = (1 - a)/2 = Z 2^-54 (the
// difference is exact); asin is pi/2 minus it, acos it or pi minus it.
template <fn f, class Path>
inline fixed_value arc_outer(uint64_t u) {
  const uint64_t Z = (1ull << 53) - ((u & 0xfffffffffffffull) | (1ull << 52));
  const sqrt_operand o = sqrt_operand_of(Z);
  const u128 y = Path::outer(o, Z);
  if (f == fn::asin) return arc_fixed(kHalfPi, true, y, o.k, Path::kOuterSine);
  if (!(u >> 63)) return normalized_near(y, o.k + 1, Path::kOuterCosine);
  return arc_fixed(kPi, true, y, o.k, Path::kOuterCosineBelow);
}

// Both functions' results from 2^-32 on are normal doubles.
template <fn f>
[[gnu::noinline, gnu::cold]] double arc_medium(double x) {
  const uint64_t u = to_bits(x);
  const bool outer = (u & ~kSignBit) >= 0x3fe0000000000000ull;
  fixed_value r = outer ? arc_outer<f, arc_medium_path>(u) : arc_inner<f, arc_medium_path>(u);
  r.neg = f == fn::asin && (u >> 63);
  return rounded_normal_or(r, rounding_control(), [x] { return arc_accurate(x, f); });
}

template <fn f>
inline double arc_round(double x, fixed_value r) {
  r.neg = f == fn::asin && (to_bits(x) >> 63);
  return rounded_normal_or(r, rounding_control(), [x] { return arc_medium<f>(x); });
}

template <fn f>
[[gnu::noinline]] double arc_outer_fast(double x) { return arc_round<f>(x, arc_outer<f, arc_fast>(to_bits(x))); }

// ---------------------------------------------------------------------------
// Arguments outside the fast paths.

// A domain error: a quiet NaN, raising invalid; positive, as the C
// library's asin and acos return it.
inline double domain_error() { return from_bits(to_bits(invalid()) & ~kSignBit); }

// pi/2 and pi are irrational: their truncations and a sticky unit.
constexpr ext_image half_pi_image(bool neg) { return {hi(kHalfPi << 1) | 1, 0, neg}; }

// |x| < 2^-31, |x| >= 1, NaN.
[[gnu::noinline]] double asin_special(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax > kExponentMask) return quiet(x);
  if (ax > 0x3ff0000000000000ull) return domain_error();
  if (ax == 0) return x;
  const unsigned rc = rounding_control();
  if (ax == 0x3ff0000000000000ull) return round_inexact(half_pi_image(u >> 63), rc);
  // asin(a) = a (1 + a^2/6 + ...) exceeds a by less than 2^-64 of it: a's
  // significand and a sticky unit.
  ext_image m = magnitude(u);
  m.sig |= 1;
  m.neg = u >> 63;
  return round_inexact(m, rc);
}

// |x| < 2^-32, |x| >= 1, NaN.
[[gnu::noinline]] double acos_special(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax > kExponentMask) return quiet(x);
  if (ax > 0x3ff0000000000000ull) return domain_error();
  if (u == 0x3ff0000000000000ull) return 0;
  const unsigned rc = rounding_control();
  if (u == 0xbff0000000000000ull) return round_inexact({hi(kPi) | 1, 1, false}, rc);
  // pi/2 - x.  pi/2 2^63 lies 0.77 of a unit above its truncation, so any x
  // below 2^-64 leaves that truncation, plus a sticky unit, the image.
  // Above, x 2^126 is exact, and the error is pi/2's rounding (half a unit)
  // and asin(x) - x < 2^-97 (2^29 units), doubled by the normalisation.
  constexpr double kProven = 2 * (0.5 + pow2(29));
  constexpr int kErrorBits = 31;
  static_assert(within(kProven, kErrorBits), "acos's bound near 0");
  if (ax < 0x3bf0000000000000ull) return round_inexact(half_pi_image(false), rc);
  const ext_image m = magnitude(u);
  const u128 xs = (u128(m.sig) << (m.exp + 64)) >> 1;
  return rounded_or(normalized_near(u >> 63 ? kHalfPi + xs : kHalfPi - xs, 1, kErrorBits), rc,
                    [x] { return arc_accurate(x, fn::acos); });
}

// ---------------------------------------------------------------------------
// atan.

[[gnu::noinline, gnu::cold]] double atan_accurate(double x) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  return round_inexact(accurate_image<kMpArcLostBits>([x]<int N>(limbs<N>) { return mp_atan(mp_from_double<N>(x)); }), rc);
}

// The fast path: R = atan(a) 2^(63 - e') >= 2^62.65 within 0.8 of a unit
// (atan_fast), doubled when R < 2^63 is normalised: 2^64.68, or 2^63.68
// above 2^8, where R >= 2^63.64.  Each test takes twice that.
constexpr int kAtanFastErrorBits = 66, kAtanLargeErrorBits = 65;
static_assert(within(2 * 2 * kAtanFastProven * pow2(64), kAtanFastErrorBits) &&
                  within(2 * kAtanFastProven * pow2(64), kAtanLargeErrorBits),
              "atan's fast bounds");

inline fixed_value atan_fast_value(const atan_argument &a, bool large) {
  return normalized_near(u128(atan_fast(a)) << 64, a.ep, large ? kAtanLargeErrorBits : kAtanFastErrorBits);
}

// Its results from 2^-32 on are normal doubles.
[[gnu::noinline, gnu::cold]] double atan_medium(double x) {
  fixed_value r = atan_medium_value(to_bits(x));
  r.neg = to_bits(x) >> 63;
  return rounded_normal_or(r, rounding_control(), [x] { return atan_accurate(x); });
}

inline double atan_round(double x, fixed_value r) {
  r.neg = to_bits(x) >> 63;
  return rounded_normal_or(r, rounding_control(), [x] { return atan_medium(x); });
}

// 2^-32 <= a < 2^-8: a (1 - s q(s)), q = 1/3 - s/5 + s^2/7 - s^3/9 and s =
// a^2 <= 2^-16 to 2^-80, the dropped terms below 2^-83 of the result and
// the floors below 2^-78: within 2^51 units, one path suffices.
constexpr double kAtanSmallProven = two_to(128 - 83) + two_to(128 - 78);  // 2^50.05, stated 2^51
constexpr int kAtanSmallErrorBits = 52;
static_assert(within(2 * two_to(51), kAtanSmallErrorBits) && kAtanSmallProven <= two_to(51), "atan's small bound");
inline fixed_value atan_small_value(uint64_t u) {
  const uint64_t X = (u << 11) | kSignBit;
  const int E = static_cast<int>((u >> 52) & 0x7ff) - 1023;  // -32..-9
  const uint64_t s = hi(mul64(X, X)) >> (-2 * E - 18);        // a^2 2^80
  uint64_t q = kAtanP[3];                                     // 2^64
  for (int n = 2; n >= 0; --n) q = kAtanP[n] - (mulhi(s, q) >> 16);
  return normalized_near((u128(X) << 64) - (mul64(X, mulhi(s, q)) >> 16), E, kAtanSmallErrorBits);
}

[[gnu::noinline]] double atan_small(double x) {
  fixed_value r = atan_small_value(to_bits(x));
  r.neg = to_bits(x) >> 63;
  return rounded_normal_or(r, rounding_control(), [x] { return atan_accurate(x); });
}

// |x| < 2^-32, |x| >= 2^64, NaN.
[[gnu::noinline]] double atan_special(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax > kExponentMask) return quiet(x);
  if (ax == 0) return x;
  const unsigned rc = rounding_control();
  // Beyond 2^64, pi/2 - atan(a) < 2^-64 stays below the 0.77 of a unit that
  // pi/2 2^63 lies above its truncation.
  if (ax >= 0x43f0000000000000ull) return round_inexact(half_pi_image(u >> 63), rc);
  // atan(a) = a (1 - a^2/3 + ...) falls short of a by less than a third of
  // a unit of a's 64-bit significand: one unit less is the truncation, and
  // odd (for a power of two, all ones in the binade below).
  ext_image m = magnitude(u);
  m.sig -= 1;
  if (!(m.sig >> 63)) m = {~0ull, m.exp - 1, false};
  m.neg = u >> 63;
  return round_inexact(m, rc);
}

[[gnu::noinline]] double atan_large(double x) { return atan_round(x, atan_fast_value(atan_reduce_large(to_bits(x)), true)); }

// asin and acos by range: inner (from 2^-31 for asin, 2^-32 for acos, up to
// 1/2), outer (1/2 to 1), and the rest (tiny, |x| >= 1, NaN).
template <fn f>
inline double arc_entry(double x) {
  constexpr uint64_t kInner = f == fn::asin ? 0x3e00000000000000ull : 0x3df0000000000000ull;
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax - kInner >= 0x3fe0000000000000ull - kInner) {
    if (ax - 0x3fe0000000000000ull < 0x3ff0000000000000ull - 0x3fe0000000000000ull) return arc_outer_fast<f>(x);
    return f == fn::asin ? asin_special(x) : acos_special(x);
  }
  return arc_round<f>(x, arc_inner<f, arc_fast>(u));
}

}  // namespace

namespace integer_path {

double asin(double x) { return arc_entry<fn::asin>(x); }

double acos(double x) { return arc_entry<fn::acos>(x); }

double atan(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax - 0x3f70000000000000ull >= 0x4070000000000000ull - 0x3f70000000000000ull) {
    if (ax - 0x3df0000000000000ull < 0x3f70000000000000ull - 0x3df0000000000000ull) return atan_small(x);
    if (ax - 0x4070000000000000ull < 0x43f0000000000000ull - 0x4070000000000000ull) return atan_large(x);
    return atan_special(x);
  }
  return atan_round(x, atan_fast_value(atan_reduce(u), false));
}

}  // namespace integer_path
}  // namespace runtime
}  // namespace corvasa
