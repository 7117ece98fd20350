// SPDX-License-Identifier: MIT
// Tables of sin, cos and tan: the bits of 1/pi for the argument reduction,
// sin(i pi/2048) for the fast path, its polynomial constants and the
// reciprocal seeds of tan's quotient.
#include <gmp.h>

#include "families.h"

namespace tables {

namespace {

// floor(2^(64k) / pi) mod 2^64: bits 64k-63 .. 64k of 1/pi.
uint64_t inv_pi_word(const Real &inv_pi, int k) {
  Real scaled = ldexp(inv_pi, 64L * k);
  mpz_t z, w;
  mpz_inits(z, w, nullptr);
  mpfr_get_z(z, scaled.get(), MPFR_RNDZ);
  mpz_fdiv_r_2exp(w, z, 64);
  const uint64_t v = mpz_get_ui(w);
  mpz_clears(z, w, nullptr);
  return v;
}

// sin(i pi/2048) 2^126 to nearest, its four low bits replaced by the
// number of leading zeros of its high word (a change below 2^-122).
std::string sine_entry(const Real &pi, int i) {
  Real v = ldexp(apply(mpfr_sin, pi * Real(i) / Real(2048)), 126);
  mpz_t z, h, l;
  mpz_inits(z, h, l, nullptr);
  mpfr_get_z(z, v.get(), MPFR_RNDN);
  mpz_fdiv_q_2exp(h, z, 64);
  mpz_fdiv_r_2exp(l, z, 64);
  const uint64_t hw = mpz_get_ui(h);
  const uint64_t lw = (mpz_get_ui(l) & ~0xfull) | static_cast<uint64_t>(hw ? __builtin_clzll(hw) : 0);
  mpz_clears(z, h, l, nullptr);
  return "{" + hex(hw) + ", " + hex(lw) + "}";
}

}  // namespace

void write_trig_tables(const std::string &dir) {
  Output out(dir + "/trig.inc", "sin, cos, tan: reduction constants, 1/pi, sin and tan of i pi/2048, polynomials, reciprocals.");
  const Real p = pi();
  const Real inv_pi = Real(1) / p;
  out.line("constexpr uint64_t kTrigInvStep = " + hex(to_u64(Real(2048) / p, 20)) + ";  // 2048/pi * 2^20");
  out.line("constexpr u128 kTrigStep = " + out.u128(p / Real(2048), 137) + ";  // pi/2048 * 2^137");
  // Word 0 stands for the bits -63..0, which are zero: a window may start
  // there for the smaller arguments.  Word 28 ends at bit 1792, enough for
  // the widest window (11 words) from the largest exponent.
  constexpr int kWords = 29;
  out.line("constexpr uint64_t kTrigInvPi[" + std::to_string(kWords) + "] = {  // word k: bits 64k-63 .. 64k of 1/pi");
  for (int k = 0; k < kWords; ++k) out.line("    " + hex(k ? inv_pi_word(inv_pi, k) : 0) + ",");
  out.line("};");
  out.line("constexpr uint64_t kTrigSin[1025][2] = {  // sin(i pi/2048) * 2^126, high word first; low 4 bits: the high word's leading zeros");
  for (int i = 0; i <= 1024; ++i) out.line("    " + sine_entry(p, i) + ",");
  out.line("};");
  out.line("constexpr u128 kTrigTan[1024] = {  // tan(i pi/2048) * 2^117, to nearest");
  for (int i = 0; i < 1024; ++i) out.line("    " + out.u128(apply(mpfr_tan, p * Real(i) / Real(2048)), 117) + ",");
  out.line("};");
  // 1 - sin(h)/h = z/6 - z^2/120 + ... and 1 - cos h = z/2 - z^2 (1/24 - z/720) + ...
  out.line("constexpr uint64_t kTrigTwoThirds = " + hex(to_u64(Real(2) / Real(3), 64)) + ";  // 2/3 * 2^64");
  out.line("constexpr uint64_t kTrigS2 = " + hex(to_u64(Real(1) / Real(120), 38)) + ";  // 1/120 * 2^38");
  out.line("constexpr uint64_t kTrigC2 = " + hex(to_u64(Real(1) / Real(24), 37)) + ";  // 1/24 * 2^37");
  out.line("constexpr uint64_t kTrigC3 = " + hex(to_u64(Real(1) / Real(720), 39)) + ";  // 1/720 * 2^39");
  // tan(h)/h - 1 = z/3 + z^2 (2/15 + 17z/315) + ...
  out.line("constexpr uint64_t kTrigThird = " + hex(to_u64(Real(1) / Real(3), 64)) + ";  // 1/3 * 2^64");
  out.line("constexpr uint64_t kTrigT2 = " + hex(to_u64(Real(2) / Real(15), 35)) + ";  // 2/15 * 2^35");
  out.line("constexpr uint64_t kTrigT3 = " + hex(to_u64(Real(17) / Real(315), 32)) + ";  // 17/315 * 2^32");
  // 1/d for d in [1/2 - 2/1024, 3/2 + 2/1024): tan's denominators reach a
  // little beyond [1/2, 3/2].
  out.line("constexpr uint16_t kTrigRecip[1028] = {  // 2^14 / (1/2 + (i - 2 + 1/2)/1024), to nearest");
  std::string row;
  for (int i = 0; i < 1028; ++i) {
    const Real mid = Real(1) / Real(2) + (Real(2 * i - 3) / Real(2048));
    row += std::to_string(to_u64(Real(1) / mid, 14)) + ",";
    if (i % 16 == 15 || i == 1027) {
      out.line("    " + row);
      row.clear();
    } else {
      row += " ";
    }
  }
  out.line("};");
}

// The FMA path's tables: pi/512 in three doubles, 512/pi, tan(j pi/512)
// for j = -128 .. 127 as pairs, and the coefficients of tan h.
void write_trig_pair_tables(const std::string &dir) {
  Output out(dir + "/trig_pairs.inc", "sin, cos, tan on the FMA path: pi/512 in three parts, tan(j pi/512) as pairs, tan's series.");
  const Real p = pi(), step = p / Real(512);
  double parts[3];
  Real rest = step;
  for (double &part : parts) {
    part = mpfr_get_d(rest.get(), MPFR_RNDN);
    mpfr_sub_d(rest.get(), rest.get(), part, MPFR_RNDN);
  }
  char text[200];
  std::snprintf(text, sizeof text, "constexpr double kStepHigh = %a, kStepMid = %a, kStepLow = %a;  // pi/512, each part to nearest",
                parts[0], parts[1], parts[2]);
  out.line(text);
  std::snprintf(text, sizeof text, "constexpr double kInvStep = %a;  // 512/pi to nearest", mpfr_get_d((Real(512) / p).get(), MPFR_RNDN));
  out.line(text);
  out.line("inline constexpr dd::pair kTanPairs[256] = {  // tan((i - 128) pi/512)");
  for (int i = 0; i < 256; ++i) out.line("    " + out.pair(apply(mpfr_tan, step * Real(i - 128))) + ",");
  out.line("};");
  // tan h = h + h^3/3 + 2h^5/15 + 17h^7/315 + 62h^9/2835 + ...
  std::snprintf(text, sizeof text, "constexpr double kTanC3 = %a, kTanC5 = %a, kTanC7 = %a;  // 1/3, 2/15, 17/315 to nearest",
                mpfr_get_d((Real(1) / Real(3)).get(), MPFR_RNDN), mpfr_get_d((Real(2) / Real(15)).get(), MPFR_RNDN),
                mpfr_get_d((Real(17) / Real(315)).get(), MPFR_RNDN));
  out.line(text);
}

}  // namespace tables
