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
// 2^61.32, within 1.79 units: h's high word is h to 2^-73), with 31 bits
// of z in the squares:
//   s = z/6 - z^2/120 leaves out at most z^3/5040 < 2^-74.4; with z's error
//   and the floors (2.2 units for z/6; 2^-77.4 for z^2/120) it is within
//   2^-74.2;
//   c = z/2 - z^2 (1/24 - z/720): z^2 to 2^-70.8 costs 2^-75.4, the factor
//   to 32 bits 2^-78.4 and 2^-79.4, z in z/2 2^-82.2: within 2^-75.
struct poly {
  int64_t s;
  uint64_t c;
};

inline poly sin_cos_poly(int64_t hh, int64_t g) {
  const uint64_t z = static_cast<uint64_t>(smulhi(hh, hh));
  const uint64_t z31 = static_cast<uint64_t>(g >> 31) * static_cast<uint64_t>(g >> 31) >> 32;  // below 2^64: the square
  const uint64_t f = kTrigC2 - ((z31 * kTrigC3) >> 54);           // (1/24 - z/720) 2^37
  const uint64_t s2 = (((z31 * kTrigS2) >> 32) * z31) >> 26;      // z^2/120 2^84
  const uint64_t c2 = (((z31 * f) >> 32) * z31) >> 25;            // z^2 (1/24 - z/720) 2^84
  return {static_cast<int64_t>(mulhi(z, kTrigTwoThirds) - s2), (z << 1) - c2};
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
// +-cos b = +-sin(pi/2 - b)); the negation is the complement, -h less
// 2^-137.  A quadrant q, turned by quarter, folds to i1 = 0 or 1024
// exactly when j = 0.
struct quadrant {
  unsigned i1, odd, j;
  bool neg;  // the sign of the quadrant: q = 2, 3
};

inline quadrant fold(uint64_t n, unsigned quarter) {
  const unsigned q = static_cast<unsigned>(n >> 10) + quarter, j = static_cast<unsigned>(n) & 1023, odd = q & 1;
  return {j ^ ((j ^ (1024 - j)) & (0 - odd)), odd, j, static_cast<bool>((q >> 1) & 1)};  // no branch on q
}

// (Word by word: as a 128-bit load the entry would go through an SSE register.)
inline u128 sine(unsigned i) { return make_u128(kTrigSin[i][0], kTrigSin[i][1]); }

inline u128 fold_h(const reduced &r, const quadrant &f) { return r.h ^ from_signed(-static_cast<int64_t>(f.odd)); }

inline reduced reduce_any(uint64_t ax) {
  return ax < kSmall ? reduce_small(ax) : ax < kLarge ? reduce_medium(ax) : reduce_large(ax);
}

template <fn F>
double finish(u128 y, int err, int exp, bool neg, double x) {
  ext_image r;
  if (!rounds_safely(y, err, exp, neg, &r)) return accurate<F>(x);
  return round_inexact(r, rounding_control());
}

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

// sin(a + h) = A + B h - (B h s + A c) at 2^-126, |a + h| = |x| modulo 2
// pi (cos: a quarter turn on), with B h exact but for its cross terms
// (mul_angle) or from the high words (mul_high).
template <bool kCross>
inline u128 sine_value(const reduced &r, const quadrant &f) {
  const u128 b = sine(1024 - f.i1), h = fold_h(r, f);
  const u128 bh = kCross ? mul_angle(b, h) : mul_high(b, h);
  const poly p = sin_cos_poly(static_cast<int64_t>(hi(r.h)), r.g);
  const u128 a = sine(f.i1);
  return a + bh - sar(mul64(hi(a), p.c) + smul64(static_cast<int64_t>(hi(bh)), p.s), 20);  // (A c + B h s) 2^146
}

// For a > 0 the value lies in [sin(pi/4096), 1], [2^-10.35, 1], A is at
// most twice it and B h at most it; the errors:
//   absolute: A's low half in A c 2^-83.7, B h's in B h s 2^-85.3, B h's
//   cross terms (mul_angle) and the reduction 2^-101, 2^-103.4: 2^-83.2 in
//   all, 2^(42.8 + sh) units of the normalised value (shifted by sh <= 12);
//   with mul_high B h loses 2^-71.65 more, 2^(54.36 + sh) units;
//   relative: s's 2^-74.2 and twice c's 2^-75: 2^-73.1, 2^54.9 units.
// With margin: 2^58, or 2^(57 + sh) with mul_high.  For a = 0 (near a
// multiple of pi) A = 0, B = 1 and mul_angle is exact but for the cross
// terms: 2^-102.7 absolute (those and the reduction), 2^-73.55 relative
// (B h's low half in B h s counts relatively, h s ~ h^3): 2^max(58, 25 +
// sh).
//
// The fast path takes the value's shift from A + B h, which the
// corrections (2^-19 of it) move only across a power of 2, and the
// rounding test of the shifted value, 2^(57 + sh) for the error, reads
// the bits 57 .. 73 - sh of the value itself.
template <fn F>
[[gnu::noinline]] double sin_cos_slow(double x) {
  const uint64_t u = to_bits(x);
  const reduced r = reduce_any(u & ~kSignBit);
  const quadrant f = fold(r.n, F == fn::cos);
  const normalized v = normalize(sine_value<true>(r, f));
  const bool neg = ((F != fn::cos && (u >> 63)) != f.neg) != v.neg;
  return finish<F>(v.y, error_bits(58, (f.i1 ? 45 : 25) + v.sh), 1 - v.sh, neg, x);
}

template <fn F>
double sin_cos(const reduced_high &r, bool neg, double x, unsigned rc) {
  const quadrant f = fold(r.n, F == fn::cos);
  if (__builtin_expect(f.i1 == 0, 0)) return sin_cos_slow<F>(x);
  const u128 bh = sar(smul64(static_cast<int64_t>(kTrigSin[1024 - f.i1][0]), r.h ^ -static_cast<int64_t>(f.odd)), 9);
  const u128 a = sine(f.i1);
  const poly c = sin_cos_poly(r.h, r.h);
  const u128 y = a + bh - sar(mul64(hi(a), c.c) + smul64(static_cast<int64_t>(hi(bh)), c.s), 20);
  const int sh = lo(a) & 15;  // A's shift, at most 12 (which tells the compiler the result is normal)
  const uint64_t yh = hi(y), yl = lo(y), mask = (2ull << (16 - sh)) - 1;
  if (__builtin_expect(yh >> (63 - sh) != 1, 0)) return sin_cos_slow<F>(x);
  if (((yl >> 57 | yh << 7) & mask) - 1 >= mask - 1) return accurate<F>(x);
  neg = (F != fn::cos && neg) != f.neg;
  return round_inexact({(yh << sh | yl >> (64 - sh)) | 1, 1 - sh, neg}, rc);
}

// Division for tan.  seed(v), v = d 2^62 for d in [1/2, 3/2) (a little out
// of range is clamped): r1 = 2^62/d from the table (2^-10 + 2^-16) and a
// Newton step on 32 bits of d, within 2^-19.96, 2^-19.6 once r1 is cut to
// its top 23 bits.
inline uint64_t seed(uint64_t v) {
  uint64_t i = v >> 52;
  i = i < 512 ? 512 : i > 1535 ? 1535 : i;
  const uint64_t r0 = kTrigRecip[i - 512];                      // 2^15/d
  return r0 * ((1ull << 48) - (v >> 30) * r0) >> 40;            // 2^22/d
}

// n/d at 2^-94, in [2^93, 2^95), for n, d in [2^127, 2^128) and r1 = 2^22/d
// within e: a Newton step on 40 bits of d gives r2 = 2^61/d within e^2 +
// 2^-37, q0 = n r2 as well; then n/d - (q0 + (n - q0 d) r2) = (n/d - q0)
// (1 - d r2), and the correction's floors cost 2^-90.3.  With e = 2^-19.6
// the quotient is within 2^-73.4; with e = 2^-18.83 (r1 from an
// approximation of d within 2^-20.2) within 2^-72.6.
inline u128 divide(u128 n, u128 d, uint64_t r1) {
  const uint64_t dh = hi(d);
  const uint64_t r2 = r1 * (((1ull << 63) - (dh >> 24) * r1) >> 23);                 // 2^61/d
  const uint64_t q0 = mulhi(hi(n), r2);                                                // 2^61 n/d
  const u128 rho = (n >> 3) - mul64(q0, dh) - u128((q0 >> 32) * (lo(d) >> 32));     // (n - q0 d) 2^125
  return (u128(q0) << 33) + from_signed(smulhi(static_cast<int64_t>(lo(sar(rho, 28))), static_cast<int64_t>(r2)));
}

// v << s for 0 < s < 64.
inline u128 shl(u128 v, int s) { return make_u128((hi(v) << s) | (lo(v) >> (64 - s)), lo(v) << s); }

// tan(a + h) = (A (1 - c) + B h (1 - s)) / (B (1 - c) - A h (1 - s)), h (1 -
// s) formed once: the numerator is sin(a + h) and the denominator its
// cosine, a quarter turn on, both within the bounds of sin_cos.
struct fraction {
  u128 num, den;
};

template <bool kCross>
inline fraction tan_parts(const reduced &r, const quadrant &f) {
  const u128 a = sine(f.i1), b = sine(1024 - f.i1), h = fold_h(r, f);
  const poly p = sin_cos_poly(static_cast<int64_t>(hi(r.h)), r.g);
  const u128 hs = h - sar(smul64(static_cast<int64_t>(hi(h)), p.s), 20);
  const u128 bhs = kCross ? mul_angle(b, hs) : mul_high(b, hs), ahs = kCross ? mul_angle(a, hs) : mul_high(a, hs);
  return {a + bhs - (mul64(hi(a), p.c) >> 20), b - ahs - (mul64(hi(b), p.c) >> 20)};
}

// The quotient q at 2^-94 of values shifted by sn and sd: tan = q 2^(sd -
// sn - 94).
inline double tan_quotient(u128 q, int sn, int sd, int err, bool neg, double x, unsigned rc) {
  const int sq = 34 - static_cast<int>(hi(q) >> 30);  // hi(q) in [2^29, 2^31)
  ext_image v;
  if (!rounds_safely(shl(q, sq), err, 33 - sq + sd - sn, neg, &v)) return accurate<fn::tan>(x);
  return round_inexact(v, rc);
}

// The rare cases: a = 0 or pi/2 (j = 0), where the numerator or the
// denominator is small, numerator or denominator on the other side of a
// power of 2 than A or B, and the approximate seed's argument out of
// range.  Products with their cross terms: for a in (0, pi/2) 2^-83.2 (2^11
// + 1) + 2 2^-72.85 + 2^-73.4 = 2^-70.6, 2^57.4 units of the result,
// 2^59 with margin; at a = 0 the small side's absolute error is 2^-102.7
// and the other's 2^-83.2: 2^max(59, 27 + sn), likewise with sd at pi/2.
[[gnu::noinline]] double tan_slow(double x, unsigned rc) {
  const uint64_t u = to_bits(x);
  const reduced r = reduce_any(u & ~kSignBit);
  const quadrant f = fold(r.n, 0);
  const fraction t = tan_parts<true>(r, f);
  const normalized n = normalize(t.num), d = normalize(t.den);
  const int err = error_bits(59, 27 + (f.i1 == 0 ? n.sh : f.i1 == 1024 ? d.sh : 0));
  const bool neg = ((u >> 63) != f.odd) != (n.neg != d.neg);
  return tan_quotient(divide(n.y, d.y, seed(hi(d.y) >> 2)), n.sh, d.sh, err, neg, x, rc);
}

// The fast path: with T = tan a from its own table (at 2^-117, a in (0,
// pi/2)) and t = tan h,
//   tan(a + h) = N / D,  N = T + t,  D = 1 - T t = cos(a + h)/(cos a cos h),
// and D lies in [1/2, 3/2] (at a = pi/2 - pi/2048, h = -pi/4096 it is
// 1/2): no cancellation, no normalisation before the division.  The
// errors are relative: t's 2^-74.5 counts once in N (|t| <= N) and in D
// (T t <= D), the quotient 2^-74.5 (its first Newton step starts from the
// seed of 1 - T h); 2^-72.9 in all, 2^56.1 units of the normalised
// quotient: 2^57 with margin.  The quotient's shift is that of T, or one
// more or less.
//
// t = h (1 + u), u = tan(h)/h - 1 = z/3 + z^2 (2/15 + 17z/315) at 2^-84,
// z = h^2 2^82 as for sin: leaving out 62z^4/2835 < 2^-88 and with 31 bits
// of z in z^2 it is within 2^-74.5.
inline uint64_t tan_poly(uint64_t z) {
  const uint64_t z31 = z >> 30;
  const uint64_t f = kTrigT2 + ((z31 * kTrigT3) >> 49);  // (2/15 + 17z/315) 2^35
  return mulhi(z << 2, kTrigThird) + ((((z31 * f) >> 32) * z31) >> 23);
}

// T t at 2^-126, T at 2^-117 and t at 2^-137: the high product exact, the
// cross terms to 30 bits each (2^-92 each).
inline u128 mul_tan(u128 tt, u128 t) {
  const uint64_t th = hi(tt), tl = lo(tt), ul = lo(t);
  const int64_t uh = static_cast<int64_t>(hi(t));
  const int64_t cross = static_cast<int64_t>((th >> 33) * (ul >> 32)) + static_cast<int64_t>(tl >> 32) * (uh >> 33);
  return smul64(static_cast<int64_t>(th), uh) + (from_signed(cross) << 1);
}

inline double tan_(const reduced &r, bool neg, double x, unsigned rc) {
  const quadrant f = fold(r.n, 0);
  if (__builtin_expect(f.j == 0, 0)) return tan_slow(x, rc);
  const u128 tt = make_u128(kTrigTan[f.i1][0], kTrigTan[f.i1][1]), h = fold_h(r, f);
  const int64_t hf = static_cast<int64_t>(hi(h));
  // 1 - T h from the high words, within 2^-22.3 of D, at 2^-62.
  const uint64_t r1 = seed((1ull << 62) - static_cast<uint64_t>(smulhi(static_cast<int64_t>(hi(tt)), hf)));
  const uint64_t z = static_cast<uint64_t>(smulhi(static_cast<int64_t>(hi(r.h)), static_cast<int64_t>(hi(r.h))));
  const u128 t = h + sar(smul64(hf, static_cast<int64_t>(tan_poly(z))), 20);
  const u128 n = tt + sar(t, 20), d = (u128(1) << 126) - mul_tan(tt, t);  // at 2^-117, 2^-126
  // N/D as divide does, D = d 2^-126 in [1/2, 3/2]: q0 = q 2^50, rho at 2^-117.
  const uint64_t dh = hi(d);
  const uint64_t r2 = r1 * (((1ull << 63) - (dh >> 22) * r1) >> 23);  // 2^61/D
  const uint64_t q0 = mulhi(hi(n), r2);
  const u128 rho = n - ((mul64(q0, dh) + u128(mulhi(q0, lo(d)))) << 5);
  const u128 q = (u128(q0) << 67) + sar(smul64(static_cast<int64_t>(lo(sar(rho, 27))), static_cast<int64_t>(r2)), 34);
  const int st = static_cast<int>(kTrigTan[f.i1][1] & 31);
  const uint64_t v = hi(q) >> (63 - st);
  const int sq = st + (v == 0) - (v > 1);
  if (__builtin_expect(hi(q) >> (63 - sq) != 1, 0)) return tan_slow(x, rc);
  ext_image img;
  if (!rounds_safely(q << sq, 57, 10 - sq, neg != static_cast<bool>(f.odd), &img)) return accurate<fn::tan>(x);
  return round_inexact(img, rc);
}

// rc: the rounding control, read first so that it is known at the end.
template <fn F>
double value(const reduced &r, bool neg, double x, unsigned rc) {
  if constexpr (F == fn::tan)
    return tan_(r, neg, x, rc);
  else
    return sin_cos<F>(reduced_high{static_cast<int64_t>(hi(r.h)), r.n}, neg, x, rc);
}

// |x| < 2^-11, |x| >= 2^20, infinities and NaNs.  For 0 < |x| < 2^-32,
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
  const unsigned rc = rounding_control();
  if constexpr (F == fn::tan)
    return tan_(reduce_medium(ax), u >> 63, x, rc);
  else
    return sin_cos<F>(reduce_medium_high(ax), u >> 63, x, rc);
}

}  // namespace

double sin(double x) { return trig_function<fn::sin>(x); }
double cos(double x) { return trig_function<fn::cos>(x); }
double tan(double x) { return trig_function<fn::tan>(x); }

}  // namespace runtime
}  // namespace corvasa
