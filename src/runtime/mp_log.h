// SPDX-License-Identifier: MIT
// log x in N-limb arithmetic, for the accurate paths of log, log10 and pow.
#pragma once

#include "mp_constants.h"

namespace corvasa {
namespace runtime {

#include "tables/mp_log.inc"  // NOLINT: the constants belong to this namespace

// x = 2^e m, m in [0.6875, 1.375), c = 1 + j/64 the nearest such point to
// m: log x = e ln2 + log c + 2 atanh(z), z = (m - c)/(m + c), |z| < 2^-7.4,
// atanh z = z (1 + z^2/3 + z^4/5 + ...) to z^2k/(2k+1) < 2^-(64N + 8).
// m - c is exact and the quotient within a few ulps, so the result is
// relatively accurate however close x is to 1; no sum cancels more than
// one bit (|e ln2| >= 2 |log m|, |log c| >= 2 |2 atanh z| for j != 0).
// In ulps (each at most 2 units of 2^-64N relatively): the quotient, m - c
// and m + c exact, the reciprocal's few and the product's 2, 7; 2 atanh z
// with z^2's and the series' and its product's, 10; log c's truncation and
// the sum, 2 more, doubled for the one bit the sum may cancel, 25; e ln2's
// product and ln2's truncation, 3, doubled again with the last sum's ulp.
constexpr double kMpLogProven = 2 * (2 * (2 * (10 + 2) + 1 + 3) + 1);  // 114 units, 2^6.8
// The test takes 2^16, as it was: the margin covers the count's roughness.
constexpr int kMpLogLostBits = 16;
static_assert(within(kMpLogProven, kMpLogLostBits), "mp_log's bound");

template <int N>
mp<N> mp_log(uint64_t u, int scale) {  // u: the bits of a positive normal x 2^scale
  const uint64_t tmp = u - 0x3fe6000000000000ull;
  const int64_t e = (static_cast<int64_t>(tmp) >> 52) - scale;
  const mp<N> m = mp_from_double<N>(from_bits(u - (tmp & 0xfff0000000000000ull)));
  const int j = static_cast<int>(nearest_integer(ldexp(sub(m, mp_from_u64<N>(1)), 6)));
  const mp<N> c = mp_from_u64<N>(static_cast<uint64_t>(64 + j), -6);
  const mp<N> z = div(sub(m, c), add(m, c));
  const mp<N> z2 = sqr(z);
  int k = 0;
  for (int bits = 0; bits < 64 * N + 8; bits += 14) ++k;  // |z^2| < 2^-14.8
  mp<N> s = div_u32(mp_from_u64<N>(1), static_cast<uint32_t>(2 * k + 1));
  for (int i = k - 1; i >= 0; --i) s = add(mul(s, z2), div_u32(mp_from_u64<N>(1), static_cast<uint32_t>(2 * i + 1)));
  mp<N> r = ldexp(mul(z, s), 1);
  if (j != 0) {
    mp<N> lc = mp_constant<N>(kMpLogCentre[j + 20]);
    lc.neg = j < 0;
    r = add(lc, r);
  }
  if (e != 0) r = add(mul(mp_from_i64<N>(e), mp_constant<N>(kMpLn2)), r);
  return r;
}

}  // namespace runtime
}  // namespace corvasa
