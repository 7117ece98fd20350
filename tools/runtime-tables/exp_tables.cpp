// SPDX-License-Identifier: MIT
// Tables of exp: 2^(j/256) for the fast path, ln 2 and 1/n! for the
// accurate path.
#include "families.h"

namespace tables {

// Writes the fixed-point constants as C++ source. Each scale (2^20, 2^72, 2^127 and so on) is part
// of the contract with the code that includes the table, so changing one means changing its reader
// too.
void write_exp_tables(const std::string &dir) {
  Output out(dir + "/exp.inc", "exp: reduction constants, 2^(j/256) and the polynomial.");
  const Real l2 = ln2();
  // k = round(x * 256 / ln 2) from x * 2^24: the product is (k + f) * 2^44.
  out.line("constexpr int64_t kExpInvLn2 = " + std::to_string(to_i64(Real(256) / l2, 20)) + ";  // 256/ln2 * 2^20");
  // ln 2 / 256 * 2^72 as an integer and a 44-bit fraction (to nearest).
  const Real l = ldexp(l2 / Real(256), 72);
  // ln2/256 * 2^72 is about 2^63.5, which fits uint64_t but not int64_t. Flooring keeps the
  // remainder in [0, 1), so the fraction is never negative.
  Real whole;
  mpfr_floor(whole.get(), l.get());
  out.line("constexpr uint64_t kExpLn2Over256Int = " + hex(to_u64(whole, 0)) + ";   // floor(ln2/256 * 2^72)");
  out.line("constexpr int64_t kExpLn2Over256Frac = " + std::to_string(to_i64(l - whole, 44)) + ";  // its fraction * 2^44");
  out.line("constexpr u128 kExpLn2Over256Wide = " + out.u128(l2 / Real(256), 100) + ";  // ln2/256 * 2^100, for arguments in fixed point");
  out.line("constexpr u128 kExp2Table[256] = {  // 2^(j/256) * 2^127, to nearest");
  // 2^(j/256) lies in [1, 2), so every scaled entry has its top bit set and still fits 128 bits.
  // Entry 0 is exactly 2^127.
  for (int j = 0; j < 256; ++j) {
    const Real t = apply(mpfr_exp2, Real(j) / Real(256));
    out.line("    " + out.u128(t, 127) + ",");
  }
  out.line("};");
  // exp(r) - 1 - r - r^2/2 = r^3 (1/6 + r/24 + r^2 (1/120 + r/720)) + O(r^7).
  out.line("constexpr int64_t kExpC3 = " + std::to_string(to_i64(Real(1) / Real(6), 64)) + ";      // 1/6 * 2^64");
  out.line("constexpr int64_t kExpC4 = " + std::to_string(to_i64(Real(1) / Real(24), 56)) + ";     // 1/24 * 2^56");
  // Higher terms are stored with fewer bits: 1/120 * 2^32 is about 35791394.1, kept as 35791394.
  out.line("constexpr int64_t kExpC5 = " + std::to_string(to_i64(Real(1) / Real(120), 32)) + ";    // 1/120 * 2^32");
  out.line("constexpr int64_t kExpC6 = " + std::to_string(to_i64(Real(1) / Real(720), 32)) + ";    // 1/720 * 2^32");

}

// Splits ln2/512 into two doubles whose sum is closer to it than one double can be. The low part
// is the error of the high one, at most 2^-63 in size, and may be negative.
void write_exp_pair_tables(const std::string &dir) {
  Output out(dir + "/exp_pairs.inc", "exp on the FMA path: 2^(j/512) and the reduction constants as doubles.");
  const Real l2 = ln2(), step = l2 / Real(512);
  const double c1 = mpfr_get_d(step.get(), MPFR_RNDN);
  Real rest;
  mpfr_sub_d(rest.get(), step.get(), c1, MPFR_RNDN);
  // snprintf cuts anything past 159 characters, so a longer line needs a larger buffer. %a writes
  // a double exactly, with no decimal rounding.
  char text[160];
  std::snprintf(text, sizeof text, "constexpr double kExpStepHigh = %a, kExpStepLow = %a;  // ln2/512 to nearest, the rest to nearest",
                c1, mpfr_get_d(rest.get(), MPFR_RNDN));
  out.line(text);
  std::snprintf(text, sizeof text, "constexpr double kExpInvStep = %a;  // 512/ln2 to nearest",
                mpfr_get_d((Real(512) / l2).get(), MPFR_RNDN));
  out.line(text);
  std::vector<Real> powers;
  // The 512 here must match the divisor in step and the numerator of kExpInvStep.
  for (int j = 0; j < 512; ++j) powers.push_back(apply(mpfr_exp2, Real(j) / Real(512)));
  out.pair_table("kExp2Pairs", "2^(j/512)", powers);
}

void write_mp_constants(const std::string &dir) {
  Output out(dir + "/mp_constants.inc", "Constants of the accurate paths, 8 limbs each: 0.c * 2^e, truncated.");
  out.line("inline constexpr mp_limbs kMpLn2 = " + out.mp(ln2()) + ";");
  out.line("inline constexpr mp_limbs kMpInvLn2 = " + out.mp(Real(1) / ln2()) + ";");
  out.line("inline constexpr mp_limbs kMpPi = " + out.mp(pi()) + ";");
  out.line("inline constexpr mp_limbs kMpHalfPi = " + out.mp(ldexp(pi(), -1)) + ";");
  out.line("inline constexpr mp_limbs kMpInvFactorial[41] = {  // 1/n!");
  // f holds n! as the loop runs: at n = 4 it is 24 and 1/24 is written. Skipping the product at n
  // = 0 keeps f at 1, since multiplying by 0 would ruin every later entry. The bounds 0 to 40 give
  // the 41 declared entries.
  Real f(1);
  for (int n = 0; n <= 40; ++n) {
    if (n) f = f * Real(n);
    out.line("    " + out.mp(Real(1) / f) + ",");
  }
  out.line("};");
}

}  // namespace tables
