// SPDX-License-Identifier: MIT
// Tables of log: a two-level reduction m r1 r2 = 1 + t with short
// reciprocals r1 (9 bits) and r2 (18 bits), so that the products are exact in
// integers, and -log r1, -log r2 in 128-bit fixed point; for the accurate
// path, log(1 + j/64) in 8 limbs.
#include <cstdint>
#include <string>

#include "families.h"

namespace tables {

namespace {

std::string i128(Output &out, const Real &x, long k) {
  // x * 2^k to nearest as a two's complement u128.
  if (mpfr_sgn(x.get()) >= 0) return out.u128(x, k);
  return "u128(0) - " + out.u128(apply(mpfr_neg, x), k);
}

// The nearest multiple of 2^-bits to 1/c, c > 0.
Real short_reciprocal(const Real &c, long bits) {
  Real r = ldexp(Real(1) / c, bits);
  mpfr_rint(r.get(), r.get(), MPFR_RNDN);
  return ldexp(r, -bits);
}

}  // namespace

void write_log_tables(const std::string &dir) {
  Output out(dir + "/log.inc", "log: two-level reduction m r1 r2 = 1 + t, -log r1 and -log r2 * 2^116.");
  const Real l2 = ln2();
  out.line("constexpr u128 kLogLn2 = " + out.u128(l2, 116) + ";  // ln2 * 2^116");

  // Level 1: x = 2^e m with m in [0.6875, 1.375) and the cell i = (u - 0x3fe6000000000000) >> 45 & 127,
  // cells of 2^-8 (m < 1) or 2^-7 (m >= 1).  r1 = 1/centre to 9 bits.
  out.line("struct LogLevel1 { uint32_t r; u128 minus_log_r; };  // r1 * 2^9");
  out.line("constexpr LogLevel1 kLogLevel1[128] = {");
  for (int i = 0; i < 128; ++i) {
    const uint64_t top = (static_cast<uint64_t>(i) << 45) + 0x3fe6000000000000ull;  // u of the cell's start
    auto value = [](uint64_t u) {  // the double with these bits
      Real v;
      mpfr_set_ui_2exp(v.get(), (u & 0xfffffffffffffull) | (1ull << 52), static_cast<int>(u >> 52) - 1075, MPFR_RNDN);
      return v;
    };
    const Real lo = value(top), hi = value(top + (1ull << 45));
    const Real c = ldexp(lo + hi, -1);
    const Real r = short_reciprocal(c, 9);
    out.line("    {" + std::to_string(to_u64(r, 9)) + ", " + i128(out, apply(mpfr_neg, apply(mpfr_log, r)), 116) + "},");
  }
  out.line("};");

  // Level 2: t1 = m r1 - 1 in cells of 2^-15, i2 = floor(t1 2^15) + 256; r2 = 1/(1 + centre) to 18 bits.
  out.line("struct LogLevel2 { uint32_t r; u128 minus_log_r; };  // r2 * 2^17");
  out.line("constexpr LogLevel2 kLogLevel2[512] = {");
  for (int i = 0; i < 512; ++i) {
    const Real c = Real(1) + ldexp(Real(2 * (i - 256) + 1), -16);
    const Real r = short_reciprocal(c, 17);
    out.line("    {" + std::to_string(to_u64(r, 17)) + ", " + i128(out, apply(mpfr_neg, apply(mpfr_log, r)), 116) + "},");
  }
  out.line("};");

  // log1p(t) - t + t^2/2 = t^3 (1/3 - t/4 + t^2/5 - t^3/6) + O(t^7).
  out.line("constexpr int64_t kLogC3 = " + std::to_string(to_i64(Real(1) / Real(3), 64)) + ";  // 1/3 * 2^64");
  out.line("constexpr int64_t kLogC4 = " + std::to_string(to_i64(Real(1) / Real(4), 64)) + ";  // 1/4 * 2^64");
  out.line("constexpr int64_t kLogC5 = " + std::to_string(to_i64(Real(1) / Real(5), 64)) + ";  // 1/5 * 2^64");
  out.line("constexpr int64_t kLogC6 = " + std::to_string(to_i64(Real(1) / Real(6), 64)) + ";  // 1/6 * 2^64");
  out.line("constexpr u128 kLogInvLn10 = " + out.u128(Real(1) / apply(mpfr_log, Real(10)), 128) + ";  // 1/ln10 * 2^128");
}

void write_mp_log_constants(const std::string &dir) {
  Output out(dir + "/mp_log.inc", "The accurate log: log(1 + j/64) for j = -20..24, and 1/ln10, 8 limbs.");
  out.line("inline constexpr mp_limbs kMpLogCentre[45] = {  // log(1 + j/64), j = -20..24 (j = 0 unused)");
  for (int j = -20; j <= 24; ++j) {
    const Real c = Real(1) + ldexp(Real(j), -6);
    const Real l = apply(mpfr_log, c);
    out.line("    " + (j == 0 ? std::string("{{0, 0, 0, 0, 0, 0, 0, 0}, 0}") : out.mp(mpfr_sgn(l.get()) < 0 ? apply(mpfr_neg, l) : l)) + ",");
  }
  out.line("};");
  out.line("inline constexpr mp_limbs kMpInvLn10 = " + out.mp(Real(1) / apply(mpfr_log, Real(10))) + ";");
}

}  // namespace tables
