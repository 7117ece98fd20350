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
inline reduced reduce(uint64_t u) {
  const int ex = static_cast<int>((u >> 52) & 0x7ff) - 1023;  // -54 <= ex <= 9
  const uint64_t mx = (u & 0xfffffffffffffull) | (1ull << 52);
  const int sh = ex + 20;
  const uint64_t ax72 = sh >= 0 ? mx << (sh & 63) : mx >> (-sh & 63);  // floor(|x| 2^72) modulo 2^64
  const uint64_t sign = 0 - (u >> 63);
  const int down = 28 - ex < 63 ? 28 - ex : 63;
  const int64_t x24 = static_cast<int64_t>(((mx >> down) ^ sign) - sign);  // floor(|x| 2^24), signed
  const int64_t k = (x24 * kExpInvLn2 + (1ll << 43)) >> 44;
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

// 2^(k/256) e^r for r72 = r 2^72 within 2 units, |r| <= 0.0013539: the
// second half of exp_fixed, for callers that reduce their own argument.
inline exp_value exp_reduced(int64_t r72, int64_t k) {
  const int64_t p = expm1_fixed(r72);
  const u128 t = kExp2Table[k & 255];
  exp_value v{t + sar(mul_us(hi(t), p), 8), static_cast<int>(k >> 8)};
  if (!(hi(v.y) >> 63)) {  // below 1 only for j = 0 and r < 0
    v.y <<= 1;
    --v.e;
  }
  return v;
}

inline exp_value exp_fixed(uint64_t u) {
  const reduced x = reduce(u);
  return exp_reduced(x.r72, x.k);
}

}  // namespace exp_core
}  // namespace runtime
}  // namespace corvasa
