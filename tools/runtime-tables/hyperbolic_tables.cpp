// SPDX-License-Identifier: MIT
// Tables of sinh, cosh and tanh: the even and odd parts of e^r - 1, the odd
// series for tiny arguments, cosh and sinh of n/32 for the fast path.
#include <vector>

#include "families.h"

namespace tables {

namespace {

std::string i64(const Real &x, long k) { return std::to_string(to_i64(x, k)); }

// cosh and sinh of n/32 for the fast path, 0 <= a < 26.
constexpr int kFastTableSize = 833;

struct FastExponents {
  int c, d;
};

// x > 0 as m 2^(e - 63) with m to nearest in [2^63, 2^64).
struct Scaled {
  uint64_t mantissa;
  int exp;
};

Scaled scaled(const Real &x) {
  int e = static_cast<int>(mpfr_get_exp(x.get())) - 1;  // x in [2^e, 2^(e+1))
  Real m = ldexp(x, 63 - e);
  mpfr_rint(m.get(), m.get(), MPFR_RNDN);
  if (mpfr_cmp_ui_2exp(m.get(), 1, 64) >= 0) return {1ull << 63, e + 1};  // rounded up to 2^64
  return {to_u64(m, 0), e};
}

}  // namespace

void write_hyperbolic_tables(const std::string &dir) {
  Output out(dir + "/hyperbolic.inc", "sinh, cosh, tanh: polynomials, cosh and sinh of n/32.");
  const Real one(1);
  // cosh r - 1 = r^2/2 + r^4 (1/24 + r^2/720), sinh r = r + r^3 (1/6 + r^2/120 + r^4/5040).
  out.line("constexpr uint64_t kHypC24 = " + hex(to_u64(one / Real(24), 64)) + ";   // 1/24 * 2^64");
  out.line("constexpr int64_t kHypC720 = " + i64(one / Real(720), 32) + ";           // 1/720 * 2^32");
  out.line("constexpr int64_t kHypC6 = " + i64(one / Real(6), 64) + ";   // 1/6 * 2^64");
  out.line("constexpr uint64_t kHypC120 = " + hex(to_u64(one / Real(120), 48)) + ";  // 1/120 * 2^48");
  out.line("constexpr int64_t kHypC5040 = " + i64(one / Real(5040), 32) + ";           // 1/5040 * 2^32");
  out.line("constexpr int64_t kHypC120Short = " + i64(one / Real(120), 32) + ";      // 1/120 * 2^32");
  // sinh x = x (1 + x^2 (1/6 + x^2/120 + x^4/5040)), tanh x = x (1 + x^2 (-1/3 + 2x^2/15 - 17x^4/315)).
  out.line("constexpr int64_t kSinhSeries[3] = {" + i64(one / Real(6), 64) + ", " + i64(one / Real(120), 64) + ", " +
           i64(one / Real(5040), 64) + "};  // * 2^64");
  out.line("constexpr int64_t kTanhSeries[3] = {" + i64(Real(-1) / Real(3), 64) + ", " +
           i64(Real(2) / Real(15), 64) + ", " + i64(Real(-17) / Real(315), 64) + "};  // * 2^64");
  // The fast path: cosh(n/32) and sinh(n/32) for a = n/32 + r, 0 <= r < 1/32,
  // each with 64 bits to nearest at its own binary exponent; the exponent of
  // cosh and how many more sinh has; and e^r - 1's even and odd parts.
  out.line("constexpr uint64_t kFastC24 = " + hex(to_u64(one / Real(24), 64)) + ";  // 1/24 * 2^64");
  out.line("constexpr uint64_t kFastC720 = " + std::to_string(to_u64(one / Real(720), 40)) + ";  // 1/720 * 2^40");
  out.line("constexpr uint64_t kFastC40320 = " + std::to_string(to_u64(one / Real(40320), 46)) + ";  // 1/8! * 2^46");
  out.line("constexpr uint64_t kFastC6 = " + hex(to_u64(one / Real(6), 64)) + ";  // 1/6 * 2^64");
  out.line("constexpr uint64_t kFastC120 = " + hex(to_u64(one / Real(120), 54)) + ";  // 1/120 * 2^54");
  out.line("constexpr uint64_t kFastC5040 = " + std::to_string(to_u64(one / Real(5040), 28)) + ";  // 1/7! * 2^28");
  out.line("constexpr uint64_t kFastC362880 = " + std::to_string(to_u64(one / Real(362880), 24)) + ";  // 1/9! * 2^24");
  out.line("constexpr int kFastTableSize = " + std::to_string(kFastTableSize) + ";");
  out.line("struct FastCoshSinh {");
  out.line("  uint64_t c, s;");
  out.line("};");
  out.line("struct FastExponents {");
  out.line("  uint8_t c, d;  // cosh(n/32) in [2^c, 2^(c+1)), sinh(n/32) in [2^(c-d), 2^(c-d+1))");
  out.line("};");
  std::vector<FastExponents> exps;
  out.line("constexpr FastCoshSinh kFastCoshSinh[kFastTableSize] = {");
  for (int n = 0; n < kFastTableSize; ++n) {
    const Real a = Real(n) / Real(32);
    const Scaled c = scaled(apply(mpfr_cosh, a)), s = n ? scaled(apply(mpfr_sinh, a)) : Scaled{0, c.exp};
    exps.push_back({c.exp, c.exp - s.exp});
    out.line("    {" + hex(c.mantissa) + ", " + hex(s.mantissa) + "},");
  }
  out.line("};");
  out.line("constexpr FastExponents kFastExponents[kFastTableSize] = {");
  std::string row;
  for (int n = 0; n < kFastTableSize; ++n) {
    row += "{" + std::to_string(exps[n].c) + ", " + std::to_string(exps[n].d) + "}, ";
    if (n % 8 == 7 || n == kFastTableSize - 1) {
      out.line("    " + row.substr(0, row.size() - 1));
      row.clear();
    }
  }
  out.line("};");
}

// cosh and sinh of n/16 as pairs, for the FMA path: 0 <= a < 24 reduces to
// n = a 16 to nearest, n <= 384.
void write_hyperbolic_pair_tables(const std::string &dir) {
  Output out(dir + "/hyperbolic_pairs.inc", "sinh, cosh, tanh on the FMA path: cosh and sinh of n/16 as pairs.");
  std::vector<Real> c, s;
  for (int n = 0; n <= 384; ++n) {
    const Real x = Real(n) / Real(16);
    c.push_back(apply(mpfr_cosh, x));
    s.push_back(apply(mpfr_sinh, x));
  }
  out.pair_table("kCoshPairs", "cosh(n/16)", c);
  out.pair_table("kSinhPairs", "sinh(n/16)", s);
}

}  // namespace tables
