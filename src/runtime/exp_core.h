// SPDX-License-Identifier: MIT
// e^x in fixed point with an error bound, for exp and the hyperbolic
// functions: x = k ln2/256 + r, |r| <= ln2/512 (a little more, see
// reduce), e^x = 2^(k/256) e^r, e^r from its Taylor series.
#pragma once

#include "int128.h"

namespace corvasa {
namespace runtime {
namespace exp_core {

#include "tables/exp.inc"  // NOLINT: the tables belong to this namespace

struct reduced {
  int64_t r72;  // (x - k ln2/256) * 2^72, within 2 units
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
inline reduced reduce(uint64_t u) {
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

// (e^r - 1) 2^72 from r72: r + r^2/2 + r^3 (1/6 + r/24 + r^2 (1/120 +
// r/720)), the last part in 32-bit precision, which is all it needs.
// With r72's error and the floors the result is within 4.1 units of 2^-72.
inline int64_t expm1_fixed(int64_t r) {
  const int64_t r2 = smulhi(r, r);   // r^2 2^80
  const int64_t r3 = smulhi(r2, r);  // r^3 2^88
  const int64_t b = kExpC5 + (((r >> 40) * kExpC6) >> 32);              // (1/120 + r/720) 2^32
  const int64_t q = kExpC3 + smulhi(r, kExpC4) + (((r2 >> 32) * b) >> 16);  // (1/6 + r/24 + r^2 b) 2^64
  return r + (r2 >> 9) + (smulhi(r3, q) >> 16);
}

// 2^(k/256) (1 + p) with t = 2^(j/256) 2^127 to nearest; t's low half times
// p, dropped, is below 0.36 units of 2^-72.  So y is within 4.5 * 2^-72 of
// e^x 2^-m relatively, 2^58.2 units of y's last place; the bound used is
// 2^59.
constexpr int kExpErrorBits = 59;

// e^x as y * 2^(e - 127), y in [2^127, 2^128), within 2^kExpErrorBits units
// of y (relatively 2^-69), for 2^-54 <= |x| < 746.
struct exp_value {
  u128 y;
  int e;
};

// t (1 + p) 2^(k >> 8) as an exp_value, from y = t (1 + p) 2^127.
inline exp_value exp_value_of(u128 y, int64_t k) {
  exp_value v{y, static_cast<int>(k >> 8)};
  if (!(hi(v.y) >> 63)) {  // below 1 only for j = 0 and r < 0
    v.y <<= 1;
    --v.e;
  }
  return v;
}

// 2^(k/256) e^r for r72 = r 2^72 within 2 units, |r| <= 0.0013539: the
// second half of exp_fixed, for callers that reduce their own argument.
inline exp_value exp_reduced(int64_t r72, int64_t k) {
  const int64_t p = expm1_fixed(r72);
  const u128 t = kExp2Table[k & 255];
  return exp_value_of(t + sar(mul_us(hi(t), p), 8), k);
}

// exp_reduced with t's high half times p taken to its high word only: the
// product's low word, dropped, is below 2^56 units of y, 2^-71 of e^x 2^-m
// (at least 0.9986) relatively.  With exp_reduced's 4.5 2^-72, y is within
// 6.5 2^-72 relatively, 2^58.7 units of its last place: kExpErrorBits
// still holds.
inline exp_value exp_reduced_short(int64_t r72, int64_t k) {
  const int64_t p = expm1_fixed(r72);
  const u128 t = kExp2Table[k & 255];
  const int64_t d = mulhi_us(hi(t), p);  // t p 2^-71, floor
  return exp_value_of(t + make_u128(static_cast<uint64_t>(d >> 8), static_cast<uint64_t>(d) << 56), k);
}

// Within 6.5 2^-72 relatively (exp_reduced_short).
inline exp_value exp_fixed(uint64_t u) {
  const reduced x = reduce(u);
  return exp_reduced_short(x.r72, x.k);
}

}  // namespace exp_core
}  // namespace runtime
}  // namespace corvasa
