// SPDX-License-Identifier: MIT
// e^x in fixed point with an error bound, for exp, pow and the hyperbolic
// functions: x = k ln2/256 + r, |r| <= ln2/512 (a little more, see
// reduce), e^x = 2^(k/256) e^r, e^r from its Taylor series.
#pragma once

#include "fixed_point.h"
#include "int128.h"

namespace corvasa {
namespace runtime {
namespace exp_core {

#include "tables/exp.inc"  // NOLINT: the tables belong to this namespace

// x = k ln2/256 + r.
struct exp_argument {
  int64_t r72;  // r 2^72, within 2 units
  int64_t k;
};

// For 2^-54 <= |x| < 746.  k comes from floor(|x| 2^24) (a unit of it
// moves k by 2^-15.5), so |x 256/ln2 - k| <= 1/2 + 2^-15 and |r| <
// 0.0013539, r 2^72 < 2^62.5.  The terms of x 2^72 - k ln2/256 2^72 are
// huge but their difference is not: it is formed modulo 2^64, from
// floor(|x| 2^72) and ln2/256 2^72 split into an integer and a 44-bit
// fraction; each floor costs less than a unit.
//   floor(|x| 2^24) = floor(mx 2^(ex - 28)) is formed as (mx >> 19) >> (9 -
// ex): floors of a positive quotient nest exactly, and the second count
// stays in [0, 63] from 2^-54 up, so no clamp waits on the exponent.  The
// sign goes into the constant, x24 kExpInvLn2 being the same product, and
// so does k = 0 below 2^-54, where floor(|x| 2^24) is 0 and the count is
// off its range.
inline exp_argument reduce(uint64_t u) {
  const int eb = static_cast<int>((u >> 52) & 0x7ff);  // eb <= 1032
  const int ex = eb - 1023;
  const uint64_t mx = (u & 0xfffffffffffffull) | (1ull << 52);
  const int sh = ex + 20;
  const uint64_t ax72 = sh >= 0 ? mx << (sh & 63) : mx >> (-sh & 63);  // floor(|x| 2^72) modulo 2^64
  const uint64_t sign = 0 - (u >> 63);
  const int64_t inv = eb < 969 ? 0 : u >> 63 ? -kExpInvLn2 : kExpInvLn2;
  const int64_t x24 = static_cast<int64_t>((mx >> 19) >> ((1032 - eb) & 63));  // floor(|x| 2^24)
  const int64_t k = (x24 * inv + (1ll << 43)) >> 44;
  const uint64_t r72 = ((ax72 ^ sign) - sign) - static_cast<uint64_t>(k) * kExpLn2Over256Int -
                       static_cast<uint64_t>((k * kExpLn2Over256Frac) >> 44);
  return {static_cast<int64_t>(r72), k};
}

// The same for an argument in fixed point, z 2^100 in two's complement with
// |z| < 746 (pow's y log|x|): k from floor(z 2^24) as reduce takes it, and
// r = z - k ln2/256 at 2^100 with ln2/256 to nearest, which costs |k| 2^-101
// < 2^-82.9; r 2^72, floored, within 1.002 units.
inline exp_argument reduce_fixed(u128 z) {
  const int64_t z24 = static_cast<int64_t>(lo(sar(z, 76)));
  const int64_t k = (z24 * kExpInvLn2 + (1ll << 43)) >> 44;
  const u128 w = kExpLn2Over256Wide;
  const u128 r = z - (from_signed(k * static_cast<int64_t>(hi(w))) << 64) - mul_us(lo(w), k);
  return {static_cast<int64_t>(lo(sar(r, 28))), k};
}

// (e^r - 1) 2^72 from r72: r + r^2/2 + r^3 (1/6 + r/24 + r^2 (1/120 +
// r/720)), the last part in 32-bit precision, which is all it needs.  Its
// error in units of 2^-72, |r| < 2^-9.53:
constexpr double kExpm1Proven = 2.003     // r72's 2 units, times (e^r)' < 1.0014
                                + 1.002   // the floors of r^2 2^80 and of its half at 2^72
                                + 1.0001  // the floors of r^3 q at 2^88 and at 2^72
                                + 0.01    // q's (2^-50: 1/6 and 1/24 rounded, r^2 b's floors), times r^3 < 2^-28.6
                                + 0.008;  // r^7/5040 and on, left out
constexpr double kExpm1Units = 4.1;       // as the bounds below take it
static_assert(kExpm1Proven <= kExpm1Units, "expm1_fixed's bound");

inline int64_t expm1_fixed(int64_t r) {
  const int64_t r2 = smulhi(r, r);   // r^2 2^80
  const int64_t r3 = smulhi(r2, r);  // r^3 2^88
  const int64_t b = kExpC5 + (((r >> 40) * kExpC6) >> 32);              // (1/120 + r/720) 2^32
  const int64_t q = kExpC3 + smulhi(r, kExpC4) + (((r2 >> 32) * b) >> 16);  // (1/6 + r/24 + r^2 b) 2^64
  return r + (r2 >> 9) + (smulhi(r3, q) >> 16);
}

// y = t (1 + p) 2^127 with t = 2^(j/256) 2^127 to nearest and p from
// expm1_fixed, relative to e^r 2^(j/256) in units of 2^-72 (t (1 + p) >=
// 0.9986):
constexpr double kExpReducedProven = kExpm1Units * 1.0014  // p's error, through t/(t (1 + p))
                                     + 0.695               // t's low half times p, dropped: 2^-63 |p| < 2^-72.53, / 0.9986
                                     + 0.001;              // t's rounding and the product's floor, 2^-127 each
// exp_reduced_short also drops t p's low word, a floor of 2^-71, / 0.9986.
constexpr double kExpReducedShortProven = kExpReducedProven + 2.003;
// In units of y's last place (y >= 2^127 stands for a value below twice
// 2^127 units, so 2^-72 relatively is at most 2^56 units): 2^58.77, a
// quarter of a bit inside the test's 2^59.
constexpr int kExpErrorBits = 59;
static_assert(within(kExpReducedShortProven * pow2(56), kExpErrorBits), "exp's fast path bound");

// t (1 + p) 2^(k >> 8) normalised, from y = t (1 + p) 2^127, with the bound.
inline fixed_value exp_value_of(u128 y, int64_t k) {
  fixed_value v{y, static_cast<int>(k >> 8), kExpErrorBits, false};
  if (!(hi(v.y) >> 63)) {  // below 1 only for j = 0 and r < 0
    v.y <<= 1;
    --v.e;
  }
  return v;
}

// 2^(k/256) e^r for an argument reduced by the caller (pow): the second
// half of exp_fixed, t's high half times p in full.
inline fixed_value exp_reduced(const exp_argument &a) {
  const int64_t p = expm1_fixed(a.r72);
  const u128 t = kExp2Table[a.k & 255];
  return exp_value_of(t + sar(mul_us(hi(t), p), 8), a.k);
}

// exp_reduced with t's high half times p taken to its high word only.
inline fixed_value exp_reduced_short(const exp_argument &a) {
  const int64_t p = expm1_fixed(a.r72);
  const u128 t = kExp2Table[a.k & 255];
  const int64_t d = mulhi_us(hi(t), p);  // t p 2^71, floor
  return exp_value_of(t + make_u128(static_cast<uint64_t>(d >> 8), static_cast<uint64_t>(d) << 56), a.k);
}

// e^x for 2^-54 <= |x| < 746 (exp, sinh, cosh), within kExpReducedShortProven.
inline fixed_value exp_fixed(uint64_t u) { return exp_reduced_short(reduce(u)); }

}  // namespace exp_core
}  // namespace runtime
}  // namespace corvasa
