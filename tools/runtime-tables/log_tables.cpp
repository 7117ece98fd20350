// SPDX-License-Identifier: MIT
// Tables of log: a two-level reduction m r1 r2 = 1 + t with short
// reciprocals r1 (9 bits) and r2 (18 bits), so that the products are exact in
// integers, and -log r1, -log r2 in 128-bit fixed point; for the accurate
// path, log(1 + j/64) in 8 limbs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

namespace tables {

namespace {

[[noreturn]] void log_pairs_fail(const char *what) {
  std::fprintf(stderr, "runtime-tables: log pairs: %s\n", what);
  std::exit(1);
}

// The double with the bits u, exactly.
Real double_of_bits(uint64_t u) {
  Real v;
  mpfr_set_ui_2exp(v.get(), (u & 0xfffffffffffffull) | (1ull << 52), static_cast<int>(u >> 52) - 1075, MPFR_RNDN);
  return v;
}

Real abs_of(const Real &x) { return mpfr_sgn(x.get()) < 0 ? apply(mpfr_neg, x) : x; }
Real max_of(const Real &a, const Real &b) { return mpfr_cmp(a.get(), b.get()) >= 0 ? a : b; }
Real min_of(const Real &a, const Real &b) { return mpfr_cmp(a.get(), b.get()) <= 0 ? a : b; }

// x as a double rounded up, written exactly.
std::string upward(const Real &x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", mpfr_get_d(x.get(), MPFR_RNDU));
  return text;
}

// x to nearest on multiples of 2^-bits.
Real on_grid(const Real &x, long bits) {
  Real r = ldexp(x, bits);
  mpfr_rint(r.get(), r.get(), MPFR_RNDN);
  return ldexp(r, -bits);
}

// A reciprocal with few bits for the cell [a, b) of m, a cell not holding 1:
// among the multiples of 2^-g near 1/centre, g = 8..11, the one that makes
// t = m r - 1 smallest over the cell while t stays exact in a double (t is a
// multiple of ulp(m) ulp(r); below 2^53 of those it has at most 53 bits).
Real cell_reciprocal(const Real &a, const Real &b, Real *largest_t) {
  const Real centre = ldexp(a + b, -1);
  const Real ulp_m = ldexp(Real(1), mpfr_cmp_ui(a.get(), 1) < 0 ? -53 : -52);
  bool found = false;
  Real best, best_t;
  for (long g = 8; g <= 11; ++g) {
    const Real step = ldexp(Real(1), -g);
    const Real nearest = on_grid(Real(1) / centre, g);
    for (long d = -2; d <= 2; ++d) {
      const Real r = nearest + Real(d) * step;
      const Real t = max_of(abs_of(a * r - Real(1)), abs_of(b * r - Real(1)));
      if (mpfr_cmp(t.get(), ldexp(ulp_m * step, 53).get()) >= 0) continue;
      if (!found || mpfr_cmp(t.get(), best_t.get()) < 0) {
        found = true;
        best = r;
        best_t = t;
      }
    }
  }
  if (!found) log_pairs_fail("no short reciprocal keeps t exact");
  *largest_t = best_t;
  return best;
}

}  // namespace

// log on the FMA path: x = 2^E m with m in [0.6875 - 2^-10, 1.375 - 2^-9),
// the cell i = (u - kLogPairOffset) >> 44 & 255 of m (2^-9 wide below 1,
// 2^-8 above; the cell 160 holds [1 - 2^-10, 1 + 2^-9) and has r = 1), a
// short reciprocal r of the cell with t = m r - 1 exact in one fma, and -log
// r as hi + lo, hi on multiples of 2^-42 like ln2's high part, so that E
// ln2_hi + hi is exact.  With them, the facts the proof in log_fma.h takes:
// the largest |t|, and for each power k the largest |t|^k / |log x| over
// every x (k = 0: over the x outside the cell of 1).  Checked here: |hi| >=
// |t| in every cell but the cell of 1 (the first sum of the kernel is split
// with fast_two_sum).
void write_log_pair_tables(const std::string &dir) {
  Output out(dir + "/log_pairs.inc", "log on the FMA path: short reciprocals r, -log r as a pair, ln2 as a pair.");
  constexpr uint64_t kOffset = 0x3fe6000000000000ull - (1ull << 43);
  constexpr long kHighBits = 42;
  const Real l2 = ln2();
  const Real l2_hi = on_grid(l2, kHighBits);
  char text[200];
  std::snprintf(text, sizeof text, "constexpr double kLn2High = %a, kLn2Low = %a;  // ln2 on multiples of 2^-42, the rest to nearest",
                mpfr_get_d(l2_hi.get(), MPFR_RNDN), mpfr_get_d((l2 - l2_hi).get(), MPFR_RNDN));
  out.line(text);
  out.line("constexpr dd::pair kInvLn10 = " + out.pair(Real(1) / apply(mpfr_log, Real(10))) + ";  // 1/ln10");
  out.line("constexpr uint64_t kLogPairOffset = " + hex(kOffset) + ";  // m from 0.6875 - 2^-10");
  out.line("constexpr int kLogCellOfOne = 160;");
  out.line("struct alignas(32) LogCell { double r, minus_log_hi, minus_log_lo; };  // 32 bytes: one line, a shift away");
  out.line("inline constexpr LogCell kLogCells[256] = {");
  constexpr int kMaxPower = 13;
  Real largest_t, ratio[kMaxPower];
  const Real m_low = double_of_bits(kOffset);
  for (int i = 0; i < 256; ++i) {
    const uint64_t start = kOffset + (static_cast<uint64_t>(i) << 44);
    const Real a = double_of_bits(start), b = double_of_bits(start + (1ull << 44));
    Real r(1), t, h;
    if (i == 160) {
      if (mpfr_cmp_ui(a.get(), 1) >= 0 || mpfr_cmp_ui(b.get(), 1) <= 0) log_pairs_fail("the cell of 1");
      t = max_of(Real(1) - a, b - Real(1));
      // x = 1 + t there, |log1p t| growing with |t| each side: the cell's
      // ends give the largest |t|^k / |log x|.
      for (int k = 1; k < kMaxPower; ++k)
        for (const Real &end : {a, b}) {
          const Real d = abs_of(end - Real(1));
          Real p;
          mpfr_pow_ui(p.get(), d.get(), k, MPFR_RNDN);
          ratio[k] = max_of(ratio[k], p / abs_of(apply(mpfr_log, end)));
        }
    } else {
      r = cell_reciprocal(a, b, &t);
      const Real minus_log_r = apply(mpfr_neg, apply(mpfr_log, r));
      h = on_grid(minus_log_r, kHighBits);
      if (mpfr_cmp(abs_of(h).get(), t.get()) < 0) log_pairs_fail("|hi| < |t| in a cell");
      const Real least_log = min_of(abs_of(apply(mpfr_log, a)), abs_of(apply(mpfr_log, b)));
      for (int k = 0; k < kMaxPower; ++k) {
        Real p;
        mpfr_pow_ui(p.get(), t.get(), k, MPFR_RNDN);
        ratio[k] = max_of(ratio[k], p / least_log);
      }
      std::snprintf(text, sizeof text, "    {%a, %a, %a},", mpfr_get_d(r.get(), MPFR_RNDN), mpfr_get_d(h.get(), MPFR_RNDN),
                    mpfr_get_d((minus_log_r - h).get(), MPFR_RNDN));
      out.line(text);
    }
    if (i == 160) out.line("    {0x1p+0, 0, 0},  // the cell of 1");
    largest_t = max_of(largest_t, t);
  }
  out.line("};");
  // x = 2^E m with E != 0: |log x| >= log(2 m_low), the least at E = 1.
  const Real least_far = apply(mpfr_log, ldexp(m_low, 1));
  for (int k = 0; k < kMaxPower; ++k) {
    Real p;
    mpfr_pow_ui(p.get(), largest_t.get(), k, MPFR_RNDN);
    ratio[k] = max_of(ratio[k], p / least_far);
  }
  out.line("constexpr double kLogLargestReduced = " + upward(largest_t) + ";  // |t|, every cell");
  out.line("constexpr double kLogLeastFarLog = " + std::string([&] {
             std::snprintf(text, sizeof text, "%a", mpfr_get_d(least_far.get(), MPFR_RNDD));
             return std::string(text);
           }()) + ";  // |log x| for E != 0, rounded down");
  out.line("// |t|^k / |log x| at most, over every x (k = 0: every x outside the cell of 1), rounded up.");
  out.line("inline constexpr double kLogReducedPowerOverLog[" + std::to_string(kMaxPower) + "] = {");
  for (int k = 0; k < kMaxPower; ++k) out.line("    " + upward(ratio[k]) + ",  // k = " + std::to_string(k));
  out.line("};");
}

}  // namespace tables
