// SPDX-License-Identifier: MIT
// Tables of asin, acos and atan: Taylor pieces of G(v) = asin(sqrt v)/sqrt v,
// atan at the midpoints of short intervals, seeds for 1/sqrt and 1/d.
#include <cmath>
#include <vector>

#include "families.h"

namespace tables {

namespace {

Real sqrt_of(const Real &x) { return apply(mpfr_sqrt, x); }

// 2^k as a Real.
Real pow2(long k) { return ldexp(Real(1), k); }

// The Taylor coefficients b[0..n) of G at c > 0, from G's differential
// equation 4v(1-v) G'' + (6-8v) G' - G = 0 and 2vG' + G = (1-v)^(-1/2); at
// c = 0 from its series, b[k+1] = b[k] (2k+1)^2 / (2(k+1)(2k+3)).
std::vector<Real> asin_taylor(const Real &c, int n) {
  std::vector<Real> b(n);
  if (mpfr_zero_p(c.get())) {
    b[0] = Real(1);
    for (int k = 0; k + 1 < n; ++k) b[k + 1] = b[k] * Real((2 * k + 1) * (2 * k + 1)) / Real(2 * (k + 1) * (2 * k + 3));
    return b;
  }
  const Real s = sqrt_of(c);
  b[0] = apply(mpfr_asin, s) / s;
  b[1] = (Real(1) / sqrt_of(Real(1) - c) - b[0]) / (Real(2) * c);
  const Real one_minus_2c = Real(1) - Real(2) * c, p = Real(4) * c * (Real(1) - c);
  for (int k = 0; k + 2 < n; ++k) {
    const Real lin = (Real(4) * one_minus_2c * Real(k) + Real(6) - Real(8) * c) * Real(k + 1);
    b[k + 2] = (Real((2 * k + 1) * (2 * k + 1)) * b[k] - lin * b[k + 1]) / (p * Real((k + 2) * (k + 1)));
  }
  return b;
}

double log2_of(const Real &x) { return std::log2(std::fabs(mpfr_get_d(x.get(), MPFR_RNDN))); }

// sum_{k >= from} |b_k| r^k for G's Taylor series at c: the terms up to 60
// from b, the rest by Cauchy's bound |b_k| <= (pi/2) (1 - c)^-k (G <= pi/2
// on the closed unit disc, where its series converges absolutely).
Real asin_tail(const std::vector<Real> &b, const Real &c, const Real &r, int from) {
  Real sum(0), rk = Real(1);
  for (int k = 0; k < static_cast<int>(b.size()); ++k) {
    if (k >= from) sum = sum + apply(mpfr_abs, b[k]) * rk;
    rk = rk * r;
  }
  const Real q = r / (Real(1) - c);
  Real qn(1);
  for (size_t k = 0; k < b.size(); ++k) qn = qn * q;
  return sum + pi() / Real(2) * qn / (Real(1) - q);
}

std::string i64(int64_t v) { return std::to_string(v) + "ll"; }

// x rounded up to a double, as a hexadecimal floating constant.
std::string upper_bound(const Real &x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", mpfr_get_d(x.get(), MPFR_RNDU));
  return text;
}

// |x - double(x)|, x rounded to nearest.
Real rounding_error(const Real &x) {
  Real r;
  mpfr_sub_d(r.get(), x.get(), mpfr_get_d(x.get(), MPFR_RNDN), MPFR_RNDN);
  return apply(mpfr_abs, r);
}

}  // namespace

void write_inverse_trig_tables(const std::string &dir) {
  Output out(dir + "/inverse_trig.inc",
             "asin, acos, atan: pieces of G(v) = asin(sqrt v)/sqrt v, atan at interval midpoints, and seeds.");

  // G's pieces: centres j/512, |h| <= 2^-10, b0 to 2^-127, the rest to 2^-65.
  constexpr int kPieces = 129, kTerms = 7, kSeries = 60;
  const Real r = pow2(-10);
  Real tail5(0), tail6(0);
  out.line("struct asin_piece {");
  out.line("  u128 b0;       // G(c) 2^127");
  out.line("  int64_t b[6];  // G^(k)(c)/k! 2^65, k = 1..6");
  out.line("};");
  out.line("alignas(64) constexpr asin_piece kAsinPieces[" + std::to_string(kPieces) + "] = {  // c = j/512");
  for (int j = 0; j < kPieces; ++j) {
    const Real c = Real(j) / Real(512);
    const std::vector<Real> b = asin_taylor(c, kSeries);
    const Real t5 = asin_tail(b, c, r, 6), t6 = asin_tail(b, c, r, 7);
    if (mpfr_greater_p(t5.get(), tail5.get())) tail5 = t5;
    if (mpfr_greater_p(t6.get(), tail6.get())) tail6 = t6;
    std::string s = "    {" + out.u128(b[0], 127) + ", {";
    for (int k = 1; k < kTerms; ++k) s += i64(to_i64(b[k], 65)) + (k + 1 < kTerms ? ", " : "}},");
    out.line(s);
  }
  out.line("};");
  char text[160];
  std::snprintf(text, sizeof text, "// Beyond h^5 the series adds at most 2^%.2f, beyond h^6 2^%.2f (G >= 1).",
                log2_of(tail5), log2_of(tail6));
  out.line(text);

  // 1/sqrt(f) for f = m 2^(-1-p), m in [1, 2) in 128 cells, p the parity:
  // the tangent at each cell's centre, r0 = a + b (m - centre).
  out.line("struct rsqrt_seed {");
  out.line("  uint32_t a;  // 1/sqrt(f) at the centre, 2^30");
  out.line("  int32_t b;   // its derivative in m, 2^30");
  out.line("};");
  out.line("constexpr rsqrt_seed kRsqrtSeed[256] = {  // [p * 128 + cell]");
  for (int p = 0; p < 2; ++p)
    for (int k = 0; k < 128; ++k) {
      const Real m = Real(1) + (Real(2 * k + 1) / Real(256));
      const Real f = ldexp(m, -1 - p);
      const Real a = Real(1) / sqrt_of(f);
      const Real d = apply(mpfr_neg, a / (Real(2) * m));
      out.line("    {" + std::to_string(to_u64(a, 30)) + "u, " + std::to_string(to_i64(d, 30)) + "},");
    }
  out.line("};");

  // The leading zeros of Z for 2^44 <= Z <= 2^52, from Z >> 44.
  std::string lz = "constexpr uint8_t kLeadingZerosAt44[257] = {";
  for (int v = 0; v <= 256; ++v) lz += (v % 32 ? " " : "\n    ") + std::to_string(v ? 64 - 44 - static_cast<int>(std::floor(std::log2(v))) - 1 : 0) + ",";
  out.line(lz + "\n};");

  // atan at the midpoints c of [2^e (1 + i/32), 2^e (1 + (i+1)/32)),
  // -8 <= e < 8, scaled by 2^(127 - min(e, 0)).
  out.line("alignas(64) constexpr u128 kAtanPieces[512] = {  // [(e + 8) * 32 + i]");
  for (int e = -8; e < 8; ++e)
    for (int i = 0; i < 32; ++i) {
      const Real c = ldexp(Real(1) + Real(2 * i + 1) / Real(64), e);
      out.line("    " + out.u128(apply(mpfr_atan, c), 127 - std::min(e, 0)) + ",");
    }
  out.line("};");

  // The accurate path: atan(k/16) and 1/(2n+1).
  out.line("inline constexpr mp_limbs kMpAtanSixteenths[16] = {  // atan(k/16) at [k - 1]");
  for (int k = 1; k <= 16; ++k) out.line("    " + out.mp(apply(mpfr_atan, Real(k) / Real(16))) + ",");
  out.line("};");
  out.line("inline constexpr mp_limbs kMpInverseOdd[54] = {  // 1/(2n+1)");
  for (int n = 0; n < 54; ++n) out.line("    " + out.mp(Real(1) / Real(2 * n + 1)) + ",");
  out.line("};");

  // atan's series: 1/3, 1/5, 1/7, 1/9, 1/11, 1/13 at 2^64, to nearest.
  out.line("constexpr uint64_t kAtanP[6] = {");
  for (int n = 1; n <= 6; ++n) out.line("    " + hex(to_u64(Real(1) / Real(2 * n + 1), 64)) + ",");
  out.line("};");

  const Real half_pi = pi() / Real(2);
  out.line("constexpr u128 kHalfPi = " + out.u128(half_pi, 126) + ";  // pi/2 2^126");
  out.line("constexpr u128 kPi = " + out.u128(pi(), 126) + ";      // pi 2^126");
  out.line("constexpr uint64_t kHalfPi63 = " + hex(to_u64(half_pi, 63)) + ";  // pi/2 2^63");
}

void write_inverse_trig_pair_tables(const std::string &dir) {
  Output out(dir + "/inverse_trig_pairs.inc",
             "asin, acos, atan on the FMA path: pieces of G(v) = asin(sqrt v)/sqrt v and atan at interval midpoints "
             "in doubles.");

  // G's pieces at c = j/512 for |h| = |v - c| <= 2^-10 (and the 2^-52 a
  // directed rounding of the piece's choice may add): G(c) as a pair, the
  // next six Taylor coefficients to nearest.  What storing them so loses,
  // and what the series adds beyond h^6, each the largest over the pieces.
  constexpr int kPieces = 129, kTerms = 7, kSeries = 60;
  const Real r = pow2(-10) + pow2(-50);
  Real stored(0), rest(0);
  out.line("struct g_piece {");
  out.line("  dd::pair b0;  // G(c)");
  out.line("  double b[6];  // G^(k)(c)/k!, k = 1..6");
  out.line("};");
  out.line("alignas(64) inline constexpr g_piece kGPieces[" + std::to_string(kPieces) + "] = {  // c = j/512");
  for (int j = 0; j < kPieces; ++j) {
    const Real c = Real(j) / Real(512);
    const std::vector<Real> b = asin_taylor(c, kSeries);
    Real b0_tail;  // G(c) less its pair's hi, whose lo rounds it
    mpfr_sub_d(b0_tail.get(), b[0].get(), mpfr_get_d(b[0].get(), MPFR_RNDN), MPFR_RNDN);
    Real lost = rounding_error(b0_tail);
    Real rk = Real(1);
    std::string s = "    {" + out.pair(b[0]) + ", {";
    for (int k = 1; k < kTerms; ++k) {
      rk = rk * r;
      lost = lost + rounding_error(b[k]) * rk;
      char text[40];
      std::snprintf(text, sizeof text, "%a", mpfr_get_d(b[k].get(), MPFR_RNDN));
      s += text + std::string(k + 1 < kTerms ? ", " : "}},");
    }
    out.line(s);
    const Real t = asin_tail(b, c, r, kTerms);
    if (mpfr_greater_p(lost.get(), stored.get())) stored = lost;
    if (mpfr_greater_p(t.get(), rest.get())) rest = t;
  }
  out.line("};");
  out.line("constexpr double kGStoredError = " + upper_bound(stored) + ";  // |G - the stored series|, G >= 1");
  out.line("constexpr double kGRest = " + upper_bound(rest) + ";  // beyond h^6");

  // atan(c) at the midpoints c of [2^e (1 + i/32), 2^e (1 + (i+1)/32)),
  // -8 <= e < 8.
  out.line("inline constexpr dd::pair kAtanPairs[512] = {  // [(e + 8) * 32 + i]");
  for (int e = -8; e < 8; ++e)
    for (int i = 0; i < 32; ++i)
      out.line("    " + out.pair(apply(mpfr_atan, ldexp(Real(1) + Real(2 * i + 1) / Real(64), e))) + ",");
  out.line("};");
  out.line("inline constexpr dd::pair kHalfPiPair = " + out.pair(pi() / Real(2)) + ";");
  out.line("inline constexpr dd::pair kPiPair = " + out.pair(pi()) + ";");
}

}  // namespace tables
