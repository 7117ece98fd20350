// sin(x), cos(x) and tan(x), correctly rounded.  |x| = n pi/2048 + h;
// with a = n pi/2048 folded into [0, pi/2] by the quadrant, A = sin a and
// B = cos a from the table,
//   sin(a + h) = A + B h - (B h s + A c),  s = 1 - sin(h)/h, c = 1 - cos h,
//   cos(a + h) = B - A h - (B c - A h s),  tan = sin/cos,
// in fixed point; the few roundings this cannot decide go to mp_trig.
#include "mp_trig.h"
#include "rounding.h"
#include "runtime.h"
#include "trig_reduce.h"

namespace corvasa {
namespace runtime {
namespace {

using namespace trig;

enum class fn { sin, cos, tan };

// Bits of |x|: below 2^-32 the results are x, 1 and x to 2^-65; below
// 2^-11 n = 0; from 2^10 on, the reduction takes the bits of 1/pi.
constexpr uint64_t kTiny = 0x3df0000000000000ull;
constexpr uint64_t kSmall = 0x3f40000000000000ull;
constexpr uint64_t kLarge = 0x4090000000000000ull;

// B h at 2^-126, B (at 2^-126) in [0, 1] and h (at 2^-137) as the reduction
// gives them: the high product exact, the two cross terms from 30 to 32
// bits of each factor, summed at 2^-118: within 2^25 units, 2^22 when B = 1.
inline u128 mul_angle(u128 b, u128 h) {
  const uint64_t bh = hi(b), bl = lo(b), hl = lo(h);
  const int64_t hh = static_cast<int64_t>(hi(h));
  const int64_t cross = static_cast<int64_t>((bh >> 32) * (hl >> 33)) + static_cast<int64_t>(bl >> 32) * (hh >> 33);
  return sar(smul64(static_cast<int64_t>(bh), hh), 9) + from_signed(cross >> 8);
}

// B h from the high words alone: the rest, (B's low word h + B h's low
// word) 2^-137, is below 2^54.35 units.
inline u128 mul_high(u128 b, u128 h) { return sar(smul64(static_cast<int64_t>(hi(b)), static_cast<int64_t>(hi(h))), 9); }

// s = 1 - sin(h)/h and c = 1 - cos h at 2^-84, from z = h^2 2^82 (z <
// 2^61.32, within 1.79 units: h's high word is h to 2^-73) and, for the
// squares, z again from 31 bits of g (to 2^-50.3):
//   s = z/6 - z^2/120 leaves out at most z^3/5040 < 2^-74.4; with z's error
//   and the floors (2.2 units for z/6; 2^-77.4 for z^2/120) it is within
//   2^-74.2;
//   c = z/2 - z^2/24 leaves out at most z^3/720 < 2^-71.6; with z in z/2
//   (2^-82.2) and z^2/24 (five times z^2/120's) it is within 2^-71.5.
struct poly {
  int64_t s;
  uint64_t c;
};

inline poly sin_cos_poly(const reduced &r) {
  const int64_t hh = static_cast<int64_t>(hi(r.h)), g32 = r.g >> 32;
  const uint64_t z = static_cast<uint64_t>(smulhi(hh, hh)), z31 = static_cast<uint64_t>(g32 * g32) >> 30;
  const uint64_t s2 = (((z31 * kTrigS2) >> 32) * z31) >> 26;  // z^2/120 2^84
  return {static_cast<int64_t>(mulhi(z, kTrigTwoThirds) - s2), (z << 1) - 5 * s2};
}

// The accurate path, for the arguments whose rounding the fixed point
// leaves open; sin, cos and tan of a double other than 0 are never a
// rounding boundary (they are transcendental).  mp_sincos is within 2^8
// ulps and the reduction within 6 (|theta| grows those by at most 2 ulps
// through t and w, which the bound includes); tan's quotient adds the
// reciprocal's few ulps and the product's 2: at most 2^10, stated 2^12.
constexpr int kMpTrigLostBits = 12;

template <fn F, int N>
bool accurate_value(double x, ext_image *out) {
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
  const bool ok = rounds_safely(v, kMpTrigLostBits, out);
  out->neg = out->neg != (F != fn::cos && (u >> 63));
  return ok;
}

template <fn F>
[[gnu::noinline, gnu::cold]] double accurate(double x) {
  const unsigned rc = rounding_control();
  ext_image out;
  if (!accurate_value<F, 3>(x, &out)) accurate_value<F, 8>(x, &out);
  return round_inexact(out, rc);
}

// The folded table: a = i1 pi/2048 in [0, pi/2], with A = sin a and B =
// cos a, and h negated for odd quadrants (sin(q pi/2 + b) is +-sin b or
// +-cos b = +-sin(pi/2 - b)).  A quadrant q, turned by quarter, folds to
// i1 = 0 or 1024 exactly when j = 0.
struct quadrant {
  unsigned i1, odd, j;
  bool neg;  // the sign of the quadrant: q = 2, 3
};

inline quadrant fold(uint64_t n, unsigned quarter) {
  const unsigned q = static_cast<unsigned>(n >> 10) + quarter, j = static_cast<unsigned>(n) & 1023, odd = q & 1;
  return {j ^ ((j ^ (1024 - j)) & (0 - odd)), odd, j, static_cast<bool>((q >> 1) & 1)};  // no branch on q
}

template <fn F>
double finish(u128 y, int err, int exp, bool neg, double x) {
  ext_image r;
  if (!rounds_safely(y, err, exp, neg, &r)) return accurate<F>(x);
  return round_inexact(r, rounding_control());
}

// v << s for 0 < s < 64.
inline u128 shl(u128 v, int s) { return make_u128((hi(v) << s) | (lo(v) >> (64 - s)), lo(v) << s); }

// A value v at 2^-126 that may be small or negative: its magnitude shifted
// to the top (by sh) and its sign.
struct normalized {
  u128 y;
  int sh;
  bool neg;
};

inline normalized normalize(u128 v) {
  const bool neg = is_negative(v);
  v = negate_if(v, neg);
  const int sh = clz128(v | 1);
  return {v << sh, sh, neg};
}

// At most 73: nothing decides then.
inline int error_bits(int lowest, int e) { return e < lowest ? lowest : e > 73 ? 73 : e; }

// sin(a + h) = A + B h - (B h s + A c) at 2^-126, and with s the errors
// below.  |a + h| = |x| modulo 2 pi (cos: a quarter turn on).
struct sum_parts {
  u128 a, b, h;
  poly p;
};

inline sum_parts parts(const reduced &r, const quadrant &f) {
  return {kTrigSin[f.i1], kTrigSin[1024 - f.i1], r.h ^ from_signed(-static_cast<int64_t>(f.odd)),  // -h - 2^-137
          sin_cos_poly(r)};
}

// A + B h, and the corrections to subtract at 2^-146.
struct sine_terms {
  u128 p, e;
};

template <bool kCross>
inline sine_terms sine_sum(const reduced &r, const quadrant &f) {
  const sum_parts v = parts(r, f);
  const u128 bh = kCross ? mul_angle(v.b, v.h) : mul_high(v.b, v.h);
  return {v.a + bh, mul64(hi(v.a), v.p.c) + smul64(static_cast<int64_t>(hi(bh)), v.p.s)};
}

inline u128 sine_value(const sine_terms &t) { return t.p - sar(t.e, 20); }

// sin and cos at a = 0, +-sin h, small near multiples of pi: see sin_cos.
template <fn F>
[[gnu::noinline]] double sin_cos_at_zero(const reduced &r, const quadrant &f, bool neg, double x) {
  const normalized v = normalize(sine_value(sine_sum<true>(r, f)));
  return finish<F>(v.y, error_bits(60, 25 + v.sh), 1 - v.sh, neg != v.neg, x);
}

// For a > 0 the value lies in [sin(pi/4096), 1], [2^-10.35, 1], A is at
// most twice it and B h at most it; the errors:
//   absolute: B h from the high words, 2^-71.65; A's low half in A c
//   2^-83.7, B h's in B h s 2^-85.3, the reduction's 2^-103.4: 2^-71.64
//   in all, 2^(54.36 + sh) units of the normalised value (shifted by sh
//   <= 12);
//   relative: s's 2^-74.2 and twice c's 2^-71.5: 2^-70.4, 2^57.6 units;
// with margin 2^max(60, 57 + sh).  For a = 0 (near a multiple of pi) A =
// 0, B = 1 and B h is exact but for its cross terms: 2^-102.7 absolute
// (those and the reduction), 2^-74 relative (B h's low half in B h s
// counts relatively, h s ~ h^3): 2^max(60, 25 + sh).
//
// The value's shift is that of A + B h, unless the corrections (2^-19
// of it) carry it across a power of 2.
inline int sine_error_bits(int sh) { return error_bits(60, 57 + sh); }

template <fn F>
[[gnu::noinline]] double sin_cos_across(u128 y, bool neg, double x) {
  const int sh = clz64(hi(y));
  return finish<F>(shl(y, sh), sine_error_bits(sh), 1 - sh, neg, x);
}

template <fn F>
double sin_cos(const reduced &r, bool neg, double x) {
  const quadrant f = fold(r.n, F == fn::cos);
  neg = (F != fn::cos && neg) != f.neg;
  if (__builtin_expect(f.i1 == 0, 0)) return sin_cos_at_zero<F>(r, f, neg, x);
  const sine_terms t = sine_sum<false>(r, f);
  const int sh = clz64(hi(t.p)) & 15;  // at most 12: the range tells the compiler the result is normal
  const u128 y = sine_value(t);
  if (__builtin_expect(hi(y) >> (63 - sh) != 1, 0)) return sin_cos_across<F>(y, neg, x);
  return finish<F>(shl(y, sh), sine_error_bits(sh), 1 - sh, neg, x);
}

// n/d for n, d in [2^127, 2^128), at 2^-94.  The seed r0 is 1/d within
// 2^-9 + 2^-16; two Newton steps on 32 and 40 bits of d give r2 within
// 2^-35.25 (the steps square the error and add 2^-30, 2^-37), q0 = n r2
// within 2^-35.24; then n/d - (q0 + (n - q0 d) r2) = (n/d - q0)(1 - d r2):
// within 2^-70.48 with the floors of the correction (2^-90.3).
inline u128 divide(u128 n, u128 d) {
  const uint64_t dh = hi(d);
  const uint64_t r0 = kTrigRecip[(dh >> 55) & 255];                   // 2^15/d
  const uint64_t r1 = r0 * ((1ull << 48) - (dh >> 32) * r0) >> 40;    // 2^22/d
  const uint64_t r2 = r1 * (((1ull << 63) - (dh >> 24) * r1) >> 23);  // 2^61/d
  const uint64_t q0 = mulhi(hi(n), r2);                                // 2^61 n/d
  const u128 rho = (n >> 3) - mul64(q0, dh) - u128((q0 >> 32) * (lo(d) >> 32));  // (n - q0 d) 2^125
  return (u128(q0) << 33) + from_signed(smulhi(static_cast<int64_t>(lo(sar(rho, 28))), static_cast<int64_t>(r2)));
}

// n/d 2^(sd - sn) from the normalised numerator and denominator: the
// quotient at 2^-94 lies in [2^93, 2^95).
inline double quotient(u128 n, int sn, u128 d, int sd, int err, bool neg, double x) {
  const u128 q = divide(n, d);
  const int sq = clz64(hi(q));
  return finish<fn::tan>(shl(q, sq), err, 33 - sq + sd - sn, neg, x);
}

// tan(a + h) = (A (1 - c) + B h (1 - s)) / (B (1 - c) - A h (1 - s)), h (1 -
// s) formed once.
struct fraction {
  u128 num, den;
};

inline fraction tan_parts(const reduced &r, const quadrant &f) {
  const sum_parts v = parts(r, f);
  const u128 hs = v.h - sar(smul64(static_cast<int64_t>(hi(v.h)), v.p.s), 20);
  return {v.a + mul_angle(v.b, hs) - (mul64(hi(v.a), v.p.c) >> 20), v.b - mul_angle(v.a, hs) - (mul64(hi(v.b), v.p.c) >> 20)};
}

// tan at a = 0 or pi/2, where the numerator or the denominator is small:
// see tan_.
[[gnu::noinline]] double tan_at_ends(const reduced &r, const quadrant &f, bool neg, double x) {
  const fraction t = tan_parts(r, f);
  const normalized n = normalize(t.num), d = normalize(t.den);
  const int err = error_bits(60, 27 + (f.i1 == 0 ? n.sh : d.sh));
  return quotient(n.y, n.sh, d.y, d.sh, err, neg != (n.neg != d.neg), x);
}

// Numerator and denominator are within the bounds of sin_cos (the cosine
// is the sine a quarter turn on).  For a in (0, pi/2) both lie in
// [2^-10.35, 1], one of them above 1/2: 2^-83.2 (2^11 + 1) + 2 2^-73.1 +
// 2^-70.48 = 2^-69.74, 2^58.26 units, 2^60 with margin; at a = 0 the small
// side's absolute error is 2^-102.7 and the other's 2^-83.2: 2^max(60, 27
// + sn), likewise with sd at pi/2.
inline double tan_(const reduced &r, bool neg, double x) {
  const quadrant f = fold(r.n, 0);
  neg = neg != static_cast<bool>(f.odd);
  if (__builtin_expect(f.j == 0, 0)) return tan_at_ends(r, f, neg, x);
  const fraction t = tan_parts(r, f);
  const int sn = clz64(hi(t.num)), sd = clz64(hi(t.den));
  return quotient(shl(t.num, sn), sn, shl(t.den, sd), sd, 60, neg, x);
}

template <fn F>
double value(const reduced &r, bool neg, double x) {
  if constexpr (F == fn::tan)
    return tan_(r, neg, x);
  else
    return sin_cos<F>(r, neg, x);
}

// |x| < 2^-11, |x| >= 2^20, infinities and NaNs.  For 0 < |x| < 2^-32,
// sin x = x - x^3/6 and tan x = x + x^3/3 lie less than 2^-64 |x| below or
// above x, cos x less than 2^-65 below 1: their images are x less or more
// than half a unit of 64 bits, or 1 less a unit.
template <fn F>
[[gnu::noinline]] double outside(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax >= kExponentMask) return ax == kExponentMask ? invalid() : quiet(x);
  if (ax >= kLarge) return value<F>(reduce_large(ax), u >> 63, x);
  if (ax >= kTiny) return value<F>(reduce_small(ax), u >> 63, x);
  if (ax == 0) return F == fn::cos ? 1 : x;
  const unsigned rc = rounding_control();
  if (F == fn::cos) return round_inexact({~0ull, -1, false}, rc);
  const int e = static_cast<int>(ax >> 52);
  const uint64_t m = e ? (ax & trig::kFraction) | trig::kHidden : ax;
  const int k = clz64(m);
  ext_image v{(m << k) - (F == fn::sin), (e ? e : 1) - 1075 + 63 - k, static_cast<bool>(u >> 63)};
  if (F == fn::sin && !(v.sig >> 63)) v = {~0ull, v.exp - 1, v.neg};
  v.sig |= 1;
  return round_inexact(v, rc);
}

template <fn F>
double trig_function(double x) {
  const uint64_t u = to_bits(x), ax = u & ~kSignBit;
  if (ax - kSmall >= kLarge - kSmall) return outside<F>(x);
  return value<F>(reduce_medium(ax), u >> 63, x);
}

}  // namespace

double sin(double x) { return trig_function<fn::sin>(x); }
double cos(double x) { return trig_function<fn::cos>(x); }
double tan(double x) { return trig_function<fn::tan>(x); }

}  // namespace runtime
}  // namespace corvasa
