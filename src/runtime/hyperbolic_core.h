// SPDX-License-Identifier: MIT
// The fixed-point kernels of sinh, cosh and tanh (hyperbolic.cpp), in two
// tiers, and their bounds.
//
// Fast path (a = |x| from 2^-17 to 26; sinh and tanh from 1/2): a = n/32 +
// r with |r| <= 1/64 exactly, cosh(n/32) and sinh(n/32) from a table, and
//   cosh a = C (1 + ev) + S od,  sinh a = S (1 + ev) + C od,  tanh = sinh/cosh,
// where ev = cosh r - 1 and od = sinh r.  Every term is positive but S od or
// C od, which is at most a sixteenth of the rest: nothing cancels.
//
// Medium path (2^-17 to 26; sinh and tanh from 2^-10): exp_core's reduction
// a = k ln2/256 + r, |r| < 0.0013539, and with 2^(k/256) = 2^q t and
// 2^(-k/256) = 2^q t' from exp's table (t' carrying the difference of the
// exponents),
//   P = 2^-q cosh(k ln2/256) = (t + t')/2,  M = 2^-q sinh(k ln2/256) = (t - t')/2,
//   2^-q cosh a = P (1 + ev) + M od,  2^-q sinh a = M (1 + ev) + P od.
// P and M come from the table with no error to speak of, and od carries r
// to 2^-88, so sinh keeps its relative accuracy down to 2^-10 and tanh with
// it.  Below 2^-10 odd series (cosh below 2^-17: its even series, in
// hyperbolic.cpp); from 26 up e^-a is lost next to e^a and exp_fixed gives
// e^a/2.
#pragma once

#include "exp_core.h"
#include "fixed_point.h"
#include "int128.h"
#include "reciprocal.h"

namespace corvasa {
namespace runtime {
namespace hyperbolic {

enum class fn { sinh, cosh, tanh };

#include "tables/hyperbolic.inc"  // NOLINT: the tables belong to this namespace

// Bits of |x| where the methods change.
constexpr uint64_t kTiny = 0x3df0000000000000ull;       // 2^-32: below, the first term decides
constexpr uint64_t kSeriesEnd = 0x3f50000000000000ull;  // 2^-10
constexpr uint64_t kCoshSmall = 0x3ee0000000000000ull;  // 2^-17
constexpr uint64_t kHalf = 0x3fe0000000000000ull;       // 1/2
constexpr uint64_t kPairEnd = 0x403a000000000000ull;    // 26: e^-2a < 2^-75
constexpr uint64_t kOverflow = 0x4086380000000000ull;   // 711: sinh, cosh > 2^1024
constexpr uint64_t kTanhOne = 0x4036900000000000ull;    // 22.5625: 1 - tanh a < 2e^-2a < 2^-64
constexpr uint64_t kMantissa = 0xfffffffffffffull;

// ---- The fast path.  Errors are in units of the last place (ulps) of
// the 64-bit values; a value's slack is twice its proven bound or more.

// The parts for 2^-17 <= a < 26: a 2^69's low 64 bits are r 2^69 exactly
// (a's ulp is at least 2^-69) for n = floor(32 a), 0 <= r < 2^-5.  All
// of them are positive and every floor errs low:
//   r2 = r^2 2^74 within a unit (< 2^64), h2 = r^4 2^68 within 2^-23
//   relatively, r4 = r^4 2^84 within 3 units;
//   ev = r^2/2 + r^4 (1/24 + r^2/720) + r^8/8!, 2^73: the bracket's errors
//     (2^-50, mostly r^2's last 32 bits dropped) times r^4 cost 8 units,
//     the floors 2.3, r^10/10! 2.3 more: ev73 is within 12.6 units (0.025
//     ulp of C);
//   od = r + r^3 (1/6 + r^2/120 + r^4/7! + r^6/9!), 2^68: the bracket's
//     errors (2^-53.7) times r^3 cost 2^-68.7, s/2 and the floors 1.6 units,
//     r^11/11! less than 2^-12: od68 is within 1.7 units (0.11 ulp of C).
struct fast_parts {
  uint64_t ev73, od68;
  uint64_t c, s;  // cosh(n/32) 2^(63 - ec), sinh(n/32) 2^(63 - ec + d) to nearest
  int ec, d;
};

inline fast_parts fast_reduce(uint64_t ax) {
  const int eb = static_cast<int>(ax >> 52);
  const uint64_t mx = (ax & kMantissa) | (1ull << 52);
  const uint64_t s = mx << (eb - 1006);
  const uint64_t n = (mx >> 1) >> (1069 - eb);  // the count reaches 64 for a < 2^-16
  const uint64_t r2 = mulhi(s, s);
  const uint64_t h = r2 >> 40, h2 = h * h;  // r^2 2^34 < 2^24, r^4 2^68 < 2^48
  const uint64_t qe = kFastC24 + (((r2 >> 32) * kFastC720) >> 18);
  const uint64_t r4 = mulhi(r2, r2);
  const uint64_t qo = kFastC6 + mulhi(r2, kFastC120) + ((h2 * kFastC5040) >> 32) + (((h2 >> 24) * h * kFastC362880) >> 38);
  const uint64_t e8 = ((((r4 >> 32) * (r4 >> 32)) >> 32) * kFastC40320) >> 45;  // r^8/8! 2^73
  return {(r2 >> 2) + (mulhi(r4, qe) >> 11) + e8, (s >> 1) + (mulhi(mulhi(r2, s), qo) >> 11), kFastCoshSinh[n].c,
          kFastCoshSinh[n].s, kFastExponents[n].c, kFastExponents[n].d};
}

// A fast-path result y 2^(e - 63), y with its top bit set, within slack/2
// ulps (the slack keeps a margin of two).
struct fast_value {
  uint64_t y;
  int e;
  uint64_t slack;
};

// m + c for m in [2^63, 2^64) and c < m/8: the 65-bit sum normalised.
// Halving it (a carry) halves its error and adds half an ulp.
inline fast_value fast_sum(uint64_t m, uint64_t c, int e, uint64_t slack) {
  const uint64_t y = m + c;
  if (y < m) return {(y >> 1) | kSignBit, e + 1, slack};
  return {y, e, slack};
}

// Whether no rounding boundary of any direction (a double or a midpoint,
// the multiples of 2^10 here, the binade's ends included) lies within the
// slack of y: then y's image rounds as the exact value does.
inline bool fast_decides(const fast_value &v) { return ((v.y + v.slack) & 1023) > 2 * v.slack; }

// cosh a = C + (C ev + S od), C at its own scale: C to nearest (0.5 ulp),
// the bracket rounded once (0.5) after floors of 2^-4 each, ev's and od's
// errors times at most 2^64 (0.025 and 0.11), S's rounding times od < 2^-5
// (0.016).
constexpr double kFastCoshProven = 0.5 + 0.5 + 2 * 0.0625 + 0.025 + 0.11 + 0.016;  // 1.28
constexpr uint64_t kFastCoshSlack = 3;
static_assert(2 * kFastCoshProven <= kFastCoshSlack, "cosh's fast bound");

inline fast_value fast_cosh(const fast_parts &v) {
  const uint64_t c = ((mulhi(v.c, v.ev73) >> 5) + (mulhi(v.s, v.od68) >> v.d) + 8) >> 4;
  return fast_sum(v.c, c, v.ec, kFastCoshSlack);
}

// sinh a = S + (S ev + C od) for a >= 1/2 (n >= 16, so C/S < 2.2 and d <=
// 2), S at its own scale: S to nearest (0.5), the bracket's two floors of
// 2^-2 and its rounding (1.0), od's 1.6 2^-68 times C at most 2^66 (0.4),
// C's rounding times od (0.07).  Tight: 0.03 ulps to spare.
constexpr double kFastSinhProven = 0.5 + 2 * 0.25 + 0.5 + 0.4 + 0.07;  // 1.97
constexpr uint64_t kFastSinhSlack = 4;
static_assert(2 * kFastSinhProven <= kFastSinhSlack, "sinh's fast bound");

inline fast_value fast_sinh(const fast_parts &v) {
  const uint64_t c = ((mulhi(v.s, v.ev73) >> 7) + (mulhi(v.c, v.od68) >> (2 - v.d)) + 2) >> 2;
  return fast_sum(v.s, c, v.ec - v.d, kFastSinhSlack);
}

// n/d for n, d in [2^63, 2^64), normalised: 2^64 n/d if n < d, else 2^63
// n/d.  With r = 1/d' from the table (d' the middle of d's 1/256), n r =
// (n/d)(1 - e) exactly with e = 1 - d r, |e| < 2^-9, so n/d = n r (1 + c)
// with c = e + ... + e^7 (e^8 < 2^-72 left out).  n r at the result's scale
// may pass 2^64 (e < 0) where the result does not: it is taken modulo 2^64
// and the product with c formed from n r's top word.  n r is low by an ulp
// (its top word times c costs 2^-72), c (from e to 2^-72, e^3 in full, e^4
// and up in 32-bit pieces) is within 2^-66 (0.25 ulp), the product is
// rounded (0.5): within 1.8 ulps (kFastQuotientProven).
//   e^7 is e^4 2^66 times e^3 2^48, both floors: they cost less than 2^-83
// and its own floor a unit of 2^-72, as e^6 times e would, and it waits
// one product less.
inline fast_value fast_quotient(uint64_t n, uint64_t d, int e) {
  const uint64_t r = reciprocal_of(d);
  const int64_t e72 = static_cast<int64_t>(lo(sar((u128(1) << 127) - mul64(d, r), 55)));
  const u128 nr = mul64(n, r);
  const int below = n < d;
  const uint64_t q = below ? (hi(nr) << 1) | (lo(nr) >> 63) : hi(nr);
  const int64_t e2 = smulhi(e72, e72);    // e^2 2^80
  const int64_t e3 = smulhi(e2, e72);     // e^3 2^88
  const int64_t e2h = e2 >> 31;            // e^2 2^49
  const int64_t e4h = (e2h * e2h) >> 32;   // e^4 2^66
  const int64_t e6 = (e4h * e2h) >> 43;    // e^6 2^72
  const int64_t c = e72 + (e2 >> 8) + (e3 >> 16) + ((e2h * e2h) >> 26) + ((e4h * (e72 >> 32)) >> 34) + e6 +
                    ((e4h * (e3 >> 40)) >> 42);
  const int64_t m = static_cast<int64_t>(static_cast<uint64_t>(mulhi_us(hi(nr), c)) << below);
  return {q + static_cast<uint64_t>((m + 128) >> 8), e - below, 0};
}

constexpr double kFastQuotientProven = 1.0 + 0.25 + 0.5;  // 1.8 stated

// tanh a = sinh a / cosh a for 1/2 <= a < 22.5625.  Relative errors add:
// sinh's and cosh's in ulps of values of at least 2^63 and the quotient's;
// on a result below 2^64 that is within twice their sum, and the slack is
// twice that or more.
constexpr double kFastTanhProven = 2 * (kFastSinhProven + kFastCoshProven + 1.8);  // 10.1
constexpr uint64_t kFastTanhSlack = 2 * (kFastSinhSlack + kFastCoshSlack) + 8;    // 22
static_assert(2 * kFastTanhProven <= kFastTanhSlack && kFastQuotientProven <= 1.8, "tanh's fast bound");

inline fast_value fast_tanh(const fast_parts &v) {
  const fast_value s = fast_sinh(v), c = fast_cosh(v);
  fast_value q = fast_quotient(s.y, c.y, s.e - c.e);
  q.slack = kFastTanhSlack;
  return q;
}

// ---- The medium path.  Bounds in units of the normalised 128-bit result:
// a relative r is r 2^128 units.

// x (1 + x^2 (c0 + c1 x^2 + c2 x^4)) for 2^-32 <= x < 2^-10 and |c0| <= 1/3,
// the c at 2^64.  With x = m 2^(ex - 63), z = floor(m^2 2^-64) is x^2
// 2^(62 - 2ex) within 2^-62 relatively; g is the bracket within 2^-61.4,
// w = floor(z |g| 2^-64) is |x^2 g| 2^(62 - 2ex) within 2^-58.5 (w >= 2^59.4).
// As |x^2 g| < 2^-21.58, the result is within 2^-80.1 relatively, plus the
// terms left out (2^-85.5 for tanh).
constexpr double kSeriesProven = two_to(128 - 80.1) + two_to(128 - 85.5);  // 2^47.9
constexpr int kSeriesErrorBits = 50;
static_assert(within(kSeriesProven, kSeriesErrorBits), "the odd series' bound");

inline fixed_value odd_series(uint64_t ax, const int64_t (&c)[3]) {
  const int ex = static_cast<int>(ax >> 52) - 1023;
  const uint64_t m = ((ax & kMantissa) | (1ull << 52)) << 11;
  const uint64_t z = mulhi(m, m);
  const int64_t z64 = static_cast<int64_t>(z >> (-2 * ex - 2));  // x^2 2^64
  const int64_t g = c[0] + smulhi(z64, c[1] + smulhi(z64, c[2]));
  const uint64_t w = mulhi(z, static_cast<uint64_t>(g < 0 ? -g : g));
  const u128 mw = shr128(mul64(m, w), -2 * ex - 1);  // m |x^2 g| 2^63
  const u128 m63 = make_u128(m >> 1, m << 63);         // x 2^(126 - ex)
  return normalized(g < 0 ? m63 - mw : m63 + mw, ex + 1, kSeriesErrorBits);
}

// The pieces of sinh a and cosh a for 2^-54 <= a < 26 (see the top).
struct pair_parts {
  u128 p, m;      // P, M 2^127: P in [2^126, 1.2515 2^127), M < 2^127
  uint64_t ev80;  // ev 2^80, < 2^60.07
  int64_t od72;   // od 2^72 to nearest, |od72| < 2^62.47
  int64_t od88;   // od 2^88 - od72 2^16, in [-2^15, 2^15]
  int q;
};

// The even and odd parts of e^r - 1, r = (s - low/2^44) 2^-72 (|s| < 2^62.53,
// 0 <= low < 2^44):
//   r2 = r^2 2^80 within 1.7 units (s is r within a unit, and a floor);
//   ev = r^2/2 + r^4 (1/24 + r^2/720) within 2.4 units of 2^-80 (r^8/8! < 2^-11.5 units);
//   od - r = r^3 (1/6 + r^2/120 + r^4/5040) within 1.4 units of 2^-88 (r^9/9! < 2^-16);
// with the remainder of r, od 2^88 is within 2.5 units.  Without it (cosh:
// not Precise), od72 is od within 2 units, r^2/120 and r^4/5040 costing
// less than 2^-5 of one.
template <bool Precise>
inline void expm1_parts(int64_t s, int64_t low, pair_parts *out) {
  const uint64_t r2 = static_cast<uint64_t>(smulhi(s, s));
  const int64_t h = static_cast<int64_t>(r2 >> 40);  // r^2 2^40 < 2^21.06
  const uint64_t r4 = mulhi(r2, r2);                  // r^4 2^96
  const uint64_t qe = kHypC24 + static_cast<uint64_t>((h * kHypC720) >> 8);
  out->ev80 = (r2 >> 1) + (mulhi(r4, qe) >> 16);
  const int64_t r3 = smulhi(static_cast<int64_t>(r2), s);  // r^3 2^88
  if (!Precise) {
    out->od72 = s + (smulhi(r3, kHypC6 + ((h * kHypC120Short) >> 8)) >> 16);
    return;
  }
  const int64_t qo = kHypC6 + static_cast<int64_t>(mulhi(r2, kHypC120)) + ((h * h * kHypC5040) >> 48);
  const int64_t d = smulhi(r3, qo) - (low >> 28);  // (od - s 2^-72) 2^88
  const int64_t d72 = (d + (1 << 15)) >> 16;
  out->od72 = s + d72;
  out->od88 = d - d72 * 65536;
}

// For 2^-17 <= a < 26 (cosh) or 2^-10 <= a < 26 (sinh, tanh: Precise).
template <bool Precise>
inline pair_parts pair(uint64_t ax) {
  if (ax < (Precise ? kSeriesEnd : kCoshSmall) || ax >= kPairEnd) __builtin_unreachable();
  const exp_core::exp_argument red = exp_core::reduce(ax);
  const int64_t k = red.k;
  pair_parts out;
  // reduce drops floor(k Frac 2^-44)'s fraction: this is it, in 2^-116.
  expm1_parts<Precise>(red.r72, (k * exp_core::kExpLn2Over256Frac) & ((int64_t(1) << 44) - 1), &out);
  const int64_t q = k >> 8, qn = (-k) >> 8;
  const u128 t = shr128(exp_core::kExp2Table[k & 255], 1);
  const u128 tn = shr128_any(exp_core::kExp2Table[(-k) & 255], static_cast<int>(q - qn + 1));
  out.p = t + tn;
  out.m = t - tn;
  out.q = static_cast<int>(q);
  return out;
}

// 2^-q cosh a 2^127 = P + P ev + M od, in [2^125.99, 2^127.33).
//   od72 is od within 2 units of 2^-72 (0.5 if Precise) and M's low half
// dropped is at most 2^64 M od 2^-127 < 1.39 units of 2^-72 of the result
// (at least 2^125.99), so the M od term is off by 3.4 units of 2^-72 times
// at most cosh a 2^-q; ev costs 2.4 2^-80 P <= 0.012 2^-72 of it; the rest
// (floors, tables, P's low half) stays below 2^-120.
constexpr double kCoshProven = (3.39 + 0.012) * pow2(56);  // 2^57.8
constexpr int kCoshErrorBits = 59;
static_assert(within(kCoshProven, kCoshErrorBits), "cosh's medium bound");

inline u128 cosh_of(const pair_parts &v) {
  return v.p + shr128(mul64(hi(v.p), v.ev80), 16) + sar(mul_us(hi(v.m), v.od72), 8);
}

// 2^-q sinh a 2^127 = M + M ev + P od, at least 2^117 for a >= 2^-10.
//   od's 2.5 units of 2^-88 times P, relative to the result, is at most
// 2.5 2^-88 cosh(a + 2^-10)/sinh a < 2^-76.6; ev's 2.4 2^-80 times M at
// most 2^-77.7; M's low half dropped from M ev, at most 2^64 ev 2^-127,
// is 2^-73.5 relatively at worst (k = 1); P's low half and the residue
// od88, taken in 32-bit pieces, and the floors stay below 2^-90.
constexpr double kSinhProven = two_to(128 - 76.6) + two_to(128 - 77.7) + two_to(128 - 73.5) + two_to(128 - 90);  // 2^54.8
constexpr int kSinhErrorBits = 56;
static_assert(within(kSinhProven, kSinhErrorBits), "sinh's medium bound");

inline u128 sinh_of(const pair_parts &v) {
  const int64_t corr = ((static_cast<int64_t>(lo(v.p) >> 32) * (v.od72 >> 32)) >> 8) +
                       static_cast<int64_t>(hi(v.p) >> 32) * v.od88 * 256;
  return v.m + shr128(mul64(hi(v.m), v.ev80), 16) + sar(mul_us(hi(v.p), v.od72), 8) + from_signed(corr);
}

// sinh_of's result normalised: from a = ln2 255.5/256 (q = 1) up it is
// at least 2^-q 0.375 2^127.
inline fixed_value sinh_normalized(const pair_parts &v, int e) {
  const u128 y = sinh_of(v);
  return v.q ? normalized_near(y, e, kSinhErrorBits) : normalized(y, e, kSinhErrorBits);
}

// n/d 2^126 for n, d in [2^127, 2^128).  With r = 1/d' from the table (d'
// the middle of d's 1/256), n r = (n/d)(1 - e) with e = 1 - d r, |e| <
// 2^-9, so n/d = n r (1 + e + e^2 g), g = 1 + e + ... + e^6 (e^9 < 2^-81
// left out).  d r and n r are exact but for the low halves below 2^32
// (2^-94); n r e takes e to 2^-127 (2^-103 lost in pieces); e^2 comes
// from e to 2^-72 (2 units of 2^-80), g within 2^-62, n r e^2 g then
// within 2^-78.6 of the quotient.  In all within 2^-78.4 relatively.
inline u128 quotient(u128 n, u128 d) {
  const uint64_t r = reciprocal_of(hi(d));
  const u128 dr = mul64(hi(d), r) + u128((lo(d) >> 32) * (r >> 32));
  const u128 e = (u128(1) << 127) - dr;  // e 2^127, |e| < 2^118
  const u128 nr = mul64(hi(n), r) + u128((lo(n) >> 32) * (r >> 32));
  const uint64_t nh = hi(nr), nl = lo(nr);
  const int64_t eh = static_cast<int64_t>(hi(e));
  const uint64_t el = lo(e);
  const int64_t e72 = static_cast<int64_t>(lo(sar(e, 55)));
  const int64_t e2 = smulhi(e72, e72);  // e^2 2^80 < 2^62
  const int64_t e2h = e2 >> 31;          // e^2 2^49
  const int64_t e4h = (e2h * e2h) >> 32;  // e^4 2^66
  const int64_t gm1 = e72 + (e2 >> 8) + ((e2h * (e72 >> 32)) >> 17) + ((e2h * e2h) >> 26) +
                      ((e4h * (e72 >> 32)) >> 34) + ((e4h * e2h) >> 43);  // (g - 1) 2^72
  const uint64_t e2g = static_cast<uint64_t>(e2 + (smulhi(e2, gm1) >> 8));  // e^2 g 2^80
  return shr128(nr, 1) + mul_us(nh, eh) + u128(mulhi(nh, el)) +
         from_signed((static_cast<int64_t>(nl >> 34) * (eh >> 22)) >> 8) + shr128(mul64(nh, e2g), 17);
}

// tanh a 2^127 normalised: sinh/cosh with both parts normalised; the
// quotient lies in (2^125, 2^127).  Errors: sinh's, cosh's 1.9 2^-72 (od72
// to nearest) and the quotient's 2^-78.4, in all 2^-70.9 relatively.
constexpr double kTanhProven = kSinhProven + 1.9 * pow2(56) + two_to(128 - 78.4);  // 2^57.1
constexpr int kTanhErrorBits = 58;
static_assert(within(kTanhProven, kTanhErrorBits), "tanh's medium bound");

inline fixed_value tanh_of(const pair_parts &v) {
  const fixed_value s = sinh_normalized(v, 0), c = normalized_near(cosh_of(v), 0, kCoshErrorBits);
  return normalized_near(quotient(s.y, c.y), 1 + s.e - c.e, kTanhErrorBits);
}

// e^|x|/2 for 26 <= |x| < 746: exp_fixed's bound plus e^-2|x| < 2^-75
// relatively (2^53 units).
constexpr double kLargeProven = exp_core::kExpReducedShortProven * pow2(56) + pow2(53);  // 2^58.8
constexpr int kLargeErrorBits = exp_core::kExpErrorBits + 1;
static_assert(within(kLargeProven, kLargeErrorBits), "sinh and cosh's bound from 26 up");

inline fixed_value half_exp(uint64_t ax) {
  const fixed_value v = exp_core::exp_fixed(ax);
  return {v.y, v.e - 1, kLargeErrorBits, false};
}

}  // namespace hyperbolic
}  // namespace runtime
}  // namespace corvasa
