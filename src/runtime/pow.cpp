// SPDX-License-Identifier: MIT
// pow(x, y) = |x|^y = e^(y log|x|), correctly rounded, with the sign of
// x for an odd integer y: log_core gives log|x| to 2^-87.5 relatively, the
// product with y is kept in 128-bit fixed point, exp_core finishes.  Exact
// results (and all of at most 64 bits) are found in integers; what the fast
// path cannot decide otherwise goes to mp_log and mp_exp.
#include "exp_core.h"
#include "fixed_point.h"
#include "log_core.h"
#include "mp_exp.h"
#include "mp_ladder.h"
#include "mp_log.h"
#include "rounding.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

constexpr uint64_t kOne = 0x3ff0000000000000ull;

// |y| as an integer: 0 not one, 1 odd, 2 even (ay: finite, not 0).
inline int integer_kind(uint64_t ay) {
  const int e = static_cast<int>(ay >> 52) - 1023;
  if (e < 0) return 0;
  if (e >= 52) return e == 52 ? 1 + !(ay & 1) : 2;
  if (ay << (12 + e)) return 0;  // bits below the units
  return 1 + !((ay >> (52 - e)) & 1);
}

// |d| = m 2^e with m odd, for the bits of a finite nonzero |d|.
inline uint64_t odd_part(uint64_t ad, int *e) {
  const int be = static_cast<int>(ad >> 52);
  uint64_t m = ad & 0xfffffffffffffull;
  *e = be ? be - 1075 : -1074;
  if (be) m |= 1ull << 52;
  const int tz = ctz64(m);
  *e += tz;
  return m >> tz;
}

// *r = b^n if it fits in 64 bits.
inline bool power_fits(uint64_t b, uint64_t n, uint64_t *r) {
  uint64_t p = 1;
  for (uint64_t i = 0; i < n; ++i) {
    if (mulhi(p, b)) return false;
    p *= b;
  }
  *r = p;
  return true;
}

// |x|^y when it is p 2^E with an integer p < 2^64: every exact result, every
// midpoint between doubles, and more.  With |x| = m 2^e, m odd, a power of
// |x| is dyadic only when m = 1 and e y is an integer, or y > 0 and m^y is
// an integer: y an integer, or n/2^k with m a 2^k-th power (k <= 5, as
// m >= 3 and m < 2^53).  *out gets the value exactly; its one rounding to
// double is the store's, exponent clamped where it is infinite or zero
// to any double.
bool exact_result(uint64_t ax, uint64_t ay, bool y_neg, bool neg, ext_image *out) {
  int ex, ey;
  const uint64_t mx = odd_part(ax, &ex);
  const uint64_t my = odd_part(ay, &ey);  // |y| = my 2^ey
  uint64_t p = 1;
  int64_t big;
  if (mx == 1) {  // |x|^y = 2^(ex y)
    if (ey < 0) {
      if (-ey > 20 || (ex & ((1 << -ey) - 1))) return false;
      big = static_cast<int64_t>(ex >> -ey) * static_cast<int64_t>(my);
    } else if (ey > 20 || (my << ey) > 4000) {
      big = ex > 0 ? 4000 : -4000;
    } else {
      big = static_cast<int64_t>(ex) * static_cast<int64_t>(my << ey);
    }
    if (y_neg) big = -big;
  } else {
    if (y_neg) return false;
    uint64_t s = mx;
    int64_t e = ex;
    uint64_t n = my;
    if (ey < 0) {
      const int k = -ey;
      if (k > 5 || (ex & ((1 << k) - 1))) return false;
      for (int i = 0; i < k; ++i) {
        const uint64_t r = isqrt64(s);
        if (r * r != s) return false;
        s = r;
      }
      e = ex >> k;
    } else {
      if (ey > 5) return false;  // n >= 64
      n <<= ey;
    }
    if (n > 40 || !power_fits(s, n, &p)) return false;  // 3^41 > 2^64
    big = e * static_cast<int64_t>(n);
  }
  if (big > 4000) big = 4000;
  if (big < -4000) big = -4000;
  const int lz = clz64(p);
  *out = {p << lz, static_cast<int>(big) + 63 - lz, neg};
  return true;
}

// |x|^y in N limbs, e^z for z = y log|x|, |z| < 746 (larger ones over- or
// underflow on the fast path), relative to 2^-64N:
constexpr double kMpPowProven = pow2(kMpExpLostBits)          // e^z's own
                                + pow2(kMpLogLostBits) * 746  // log|x|'s, relative, made absolute in z and relative in e^z
                                + 4 * 746;                    // the product's truncation, two ulps of 0.m >= 1/2
// 2^28.24.  The test takes more: the bound was first counted as the bits
// lost, 16 + 28 and 12 for the product, as if errors multiplied; kept, as
// mp<5> still leaves 2^-264.
constexpr int kMpPowLostBits = 56;
static_assert(within(kMpPowProven, kMpPowLostBits), "pow's accurate bound");

template <int N>
mp<N> pow_mp(uint64_t ux, int scale, double y, bool neg) {
  mp<N> r = mp_exp(mul(mp_log<N>(ux, scale), mp_from_double<N>(y)));
  r.neg = neg;
  return r;
}

// Fast-path failures: exact results, then the accurate path.  The hardest
// roundings known need a relative error below 2^-210; the first attempt
// leaves 2^-264 and the second 2^-456.
[[gnu::noinline, gnu::cold]] double pow_accurate(double x, double y, bool neg) {
  CORVASA_LEFT_FAST_PATH();
  const unsigned rc = rounding_control();
  const uint64_t ax = to_bits(x) & ~kSignBit, uy = to_bits(y);
  ext_image out;
  if (exact_result(ax, uy & ~kSignBit, uy >> 63, neg, &out)) return round_to_double(out);
  int scale;
  const uint64_t ux = as_normal(ax, &scale);
  return round_inexact(accurate_image<kMpPowLostBits, 5>(
                           [=]<int N>(limbs<N>) { return pow_mp<N>(ux, scale, y, neg); }),
                       rc);
}

// Zeros, infinities and NaNs in either argument, y = 0, x = +-1, and a
// negative x with a non-integer y.
[[gnu::noinline]] double pow_special(double x, double y) {
  const uint64_t ux = to_bits(x), uy = to_bits(y), ax = ux & ~kSignBit, ay = uy & ~kSignBit;
  if (ay == 0 || ux == kOne) return 1;
  if (ax > kExponentMask) return quiet(x);
  if (ay > kExponentMask) return quiet(y);
  const bool y_neg = uy >> 63;
  const double inf = from_bits(kExponentMask);
  if (ay == kExponentMask) {  // |x| below, at or above 1
    if (ax == kOne) return 1;
    return (ax < kOne) != y_neg ? 0.0 : inf;
  }
  const int kind = integer_kind(ay);
  const bool odd = (ux >> 63) && kind == 1;  // the result takes x's sign
  if (ax == 0) return y_neg ? pole(odd) : (odd ? -0.0 : 0.0);
  if (ax == kExponentMask) return y_neg ? (odd ? -0.0 : 0.0) : (odd ? x : inf);
  if (kind == 0) return invalid();  // negative x, non-integer y
  return odd ? -1.0 : 1.0;          // x = -1
}

// The fast path's bound in units of y: exp_reduced's, and z's error (see
// below), 2^-77.8 absolute and so as much relatively in e^z, 0.018 2^-72.
constexpr double kPowProven = (exp_core::kExpReducedProven + 0.018) * pow2(56);
static_assert(within(kPowProven, exp_core::kExpErrorBits), "pow's fast path bound");

}  // namespace

namespace integer_path {

double pow(double x, double y) {
  const uint64_t ux = to_bits(x), uy = to_bits(y), ax = ux & ~kSignBit, ay = uy & ~kSignBit;
  // Zero, infinite or NaN arguments, y = 0, |x| = 1, a negative x.
  if (ax - 1 >= kExponentMask - 1 || ay - 1 >= kExponentMask - 1 || ax == kOne) return pow_special(x, y);
  bool neg = false;
  if (ux >> 63) {
    const int kind = integer_kind(ay);
    if (kind == 0) return invalid();
    neg = kind == 1;
  }
  const unsigned rc = rounding_control();
  int scale;
  const uint64_t nx = as_normal(ax, &scale);
  const fixed_value l = log_core::log_positive(nx, scale);
  // y log|x| = my l.y 2^(l.e - 127 + ey): the top 128 bits of the product,
  // p in [2^115, 2^117), lose 2^-115 relatively.
  const int bey = static_cast<int>(ay >> 52);
  const uint64_t my = bey ? (ay & 0xfffffffffffffull) | (1ull << 52) : ay;
  const int ey = (bey ? bey : 1) - 1075;
  const u128 p = mul64(my, hi(l.y)) + u128(mulhi(my, lo(l.y)));
  const int top = 127 - clz128(p);  // p >= 2^63; below 2^64 for a subnormal y
  const int zexp = top + l.e - 127 + 64 + ey;  // 2^zexp <= |z| < 2^(zexp + 1)
  const bool z_neg = l.neg != static_cast<bool>(uy >> 63);
  if (zexp >= 10) return round_inexact({kSignBit, z_neg ? -4000 : 4000, neg}, rc);  // |z| >= 1024
  if (zexp < -62) {  // e^z within 2^-62 of 1: just below 1 or just above
    return round_inexact(z_neg ? ext_image{~0ull, -1, neg} : ext_image{kSignBit | 1, 0, neg}, rc);
  }
  // z 2^100: a right shift by 6 to 78 places, which truncates by 2^-100;
  // with log|x|'s error (2^-89.5 proven, taken as 2^-87.5) and the
  // product's 2^-115, within 2^-87.4 |z| + 2^-100 < 2^-77.8.
  const u128 mag = shr128_any(p, top - zexp - 100);
  if (mag >= u128(746) << 100) return round_inexact({kSignBit, z_neg ? -4000 : 4000, neg}, rc);
  fixed_value v = exp_core::exp_reduced(exp_core::reduce_fixed(negate_if(mag, z_neg)));
  v.neg = neg;
  return rounded_or(v, rc, [=] { return pow_accurate(x, y, neg); });
}

}  // namespace integer_path
}  // namespace runtime
}  // namespace corvasa
