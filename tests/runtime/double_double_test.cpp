// SPDX-License-Identifier: MIT
// The rounding of the FMA paths' double-double values (dd::round) against
// MPFR: whenever it decides, its double is the value correctly rounded in
// the x87 direction asked for, and so is every value within the tolerance
// it was given; under every MXCSR setting.  The pairs are built where
// roundings are hard: on and near the boundaries of every direction, at the
// ends of a binade, with hi a power of two; and round_signed, which takes
// the sign on the pair, decides as round does.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "runtime/kernel_check.h"
#include "support/bits.h"

namespace corvasa_test {
namespace {

namespace dd = corvasa::runtime::dd;

constexpr mpfr_rnd_t kDirections[4] = {MPFR_RNDN, MPFR_RNDD, MPFR_RNDU, MPFR_RNDZ};  // by rounding control

// The pair's exact value, times 2^e and signed, plus offset (in units of
// 2^-(63 + kTailBits) of the binade of hi + lo), rounded in direction rc.
double rounded(const dd::pair &v, int e, bool neg, double offset, unsigned rc) {
  mpfr_t a;
  mpfr_init2(a, 300);
  mpfr_set_d(a, v.hi, MPFR_RNDN);
  mpfr_add_d(a, a, v.lo, MPFR_RNDN);
  const long E = mpfr_get_exp(a) - 1;
  mpfr_t o;
  mpfr_init2(o, 300);
  mpfr_set_d(o, offset, MPFR_RNDN);
  mpfr_mul_2si(o, o, E - 63 - dd::kTailBits, MPFR_RNDN);
  mpfr_add(a, a, o, MPFR_RNDN);
  mpfr_mul_2si(a, a, e, MPFR_RNDN);
  if (neg) mpfr_neg(a, a, MPFR_RNDN);
  const double r = mpfr_get_d(a, kDirections[rc]);
  mpfr_clears(a, o, nullptr);
  return r;
}

struct Case {
  dd::pair v;
  int e;
  bool neg;
};

// hi: random significands, powers of two and the largest significand, in
// several binades; lo: a multiple of ulp(hi)/2 (a boundary), plus or minus
// a little, or anything up to 2^-16 hi.
Case random_case(std::mt19937_64 &g) {
  const int E = static_cast<int>(g() % 40) - 20;
  uint64_t frac = g() >> 12;
  if (g() % 4 == 0) frac = g() % 2 ? 0 : 0xfffffffffffffull;
  const double hi = from_bits((static_cast<uint64_t>(E + 1023) << 52) | frac);
  const double half_ulp = std::ldexp(1.0, E - 53);
  double lo;
  switch (g() % 3) {
    case 0: lo = half_ulp * static_cast<double>(static_cast<int64_t>(g() % 9) - 4); break;
    case 1: lo = half_ulp * (static_cast<double>(static_cast<int64_t>(g() % 9) - 4) + std::ldexp(static_cast<double>(static_cast<int64_t>(g() % 64) - 32), -14)); break;
    default: lo = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(g), E - 16 - static_cast<int>(g() % 60)); break;
  }
  return {{hi, lo}, static_cast<int>(g() % 200) - 100, static_cast<bool>(g() & 1)};
}

// dd::round as the fast paths inline it, for a caller compiled without FMA:
// the bits from a pair, and the double from the pair's tail read for hi's
// binade moved by binade_shift (the reading stays hi's own, so that only
// shift 0 may decide).
CORVASA_FMA_CODE [[gnu::noinline]] bool round_pair(const Case &c, uint64_t tol, unsigned rc, uint64_t *out) {
  double r;
  if (!dd::round(c.v, c.e, tol, c.neg, rc, &r)) return false;
  *out = bits(r);
  return true;
}

// dd::round_signed of the same value, its sign on the pair.
CORVASA_FMA_CODE [[gnu::noinline]] bool round_signed_pair(const Case &c, uint64_t tol, unsigned rc, uint64_t *out) {
  const dd::pair v = c.neg ? dd::pair{-c.v.hi, -c.v.lo} : c.v;
  double r;
  if (!dd::round_signed(v, c.e, tol, rc, &r)) return false;
  *out = bits(r);
  return true;
}

CORVASA_FMA_CODE [[gnu::noinline]] bool round_read(const Case &c, int binade_shift, uint64_t tol, unsigned rc, uint64_t *out) {
  const dd::read_value r = dd::read(c.v, dd::scale_bits(c.e));
  const uint64_t binade = (bits(c.v.hi) & corvasa::runtime::kExponentMask) + (static_cast<uint64_t>(binade_shift) << 52);
  double d;
  if (!dd::round(r, binade, tol, c.neg, rc, &d)) return false;
  *out = bits(d);
  return true;
}

// A tail read for the binade above hi's: lo's units at that scale, as a
// kernel that reads for a binade it expects forms them.  hi just below a
// power of two and lo carrying hi + lo past it must stay undecided: hi's
// ulp is half the one the units count.
CORVASA_FMA_CODE [[gnu::noinline]] bool round_read_above(const Case &c, uint64_t tol, unsigned rc, uint64_t *out) {
  const uint64_t above = (bits(c.v.hi) & corvasa::runtime::kExponentMask) + (1ull << 52);
  const double scale = from_bits((static_cast<uint64_t>(2 * 1023 + 63 + dd::kTailBits) << 52) - above);
  const dd::read_value r = {c.v.hi, __builtin_fma(c.v.lo, scale, dd::kTailShifter), dd::scale_bits(c.e)};
  double d;
  if (!dd::round(r, above, tol, c.neg, rc, &d)) return false;
  *out = bits(d);
  return true;
}

TEST(FastPath, DoubleDoublesRoundAsTheirExactValues) {
  if (!corvasa::runtime::cpu_runs_fma()) GTEST_SKIP() << "this CPU does not run FMA";
  std::mt19937_64 g(20270103);
  const uint64_t tol = dd::tolerance(0x1p-66);
  long decided = 0, total = 0;
  for (uint32_t setting : kernel_mxcsr_settings()) {
    for (int i = 0; i < 60000; ++i) {
      const Case c = random_case(g);
      const unsigned rc = static_cast<unsigned>(g() % 4);
      uint64_t out, read_out = 0, signed_out = 0, other;
      const uint32_t saved = mxcsr();
      set_mxcsr(setting);
      const bool ok = round_pair(c, tol, rc, &out);
      const bool read_ok = round_read(c, 0, tol, rc, &read_out);
      const bool signed_ok = round_signed_pair(c, tol, rc, &signed_out);
      const bool wrong_binade = round_read(c, 1, tol, rc, &other) || round_read(c, -1, tol, rc, &other);
      set_mxcsr(saved);
      ++total;
      // The three ways decide alike, with the same double.
      if (ok != read_ok || ok != signed_ok || (ok && (out != read_out || out != signed_out)) || wrong_binade) {
        ADD_FAILURE() << std::hexfloat << "(" << c.v.hi << " + " << c.v.lo << ") 2^" << std::dec << c.e
                      << (c.neg ? ", negative" : "") << ": the pair " << (ok ? "decided" : "undecided")
                      << ", the read value " << (read_ok ? "decided" : "undecided") << ", the signed pair "
                      << (signed_ok ? "decided" : "undecided") << (wrong_binade ? ", decided for another binade" : "");
        return;
      }
      if (!ok) continue;
      ++decided;
      for (double offset : {0.0, -static_cast<double>(tol - 1), static_cast<double>(tol - 1)}) {
        const double want = rounded(c.v, c.e, c.neg, offset, rc);
        if (bits(want) != out) {
          ADD_FAILURE() << std::hexfloat << "(" << c.v.hi << " + " << c.v.lo << ") 2^" << std::dec << c.e
                        << (c.neg ? ", negative" : "") << ", rounding " << rc << ", offset " << offset << ": got "
                        << std::hexfloat << from_bits(out) << ", expected " << want << ", MXCSR " << std::hex << setting;
          return;
        }
      }
    }
  }
  std::printf("%ld of %ld pairs decided\n", decided, total);
}

// hi at the top of its binade, lo up to 2^-20 hi of either sign, the tail
// read for the binade above: decided only when hi + lo and hi both lie in
// that binade, which hi never does.
TEST(FastPath, TailsReadForAnotherBinadeStayUndecided) {
  if (!corvasa::runtime::cpu_runs_fma()) GTEST_SKIP() << "this CPU does not run FMA";
  std::mt19937_64 g(20270104);
  const uint64_t tol = dd::tolerance(0x1p-66);
  for (uint32_t setting : kernel_mxcsr_settings()) {
    for (int i = 0; i < 20000; ++i) {
      const int E = static_cast<int>(g() % 40) - 20;
      const double hi = from_bits((static_cast<uint64_t>(E + 1023) << 52) | (0xfffffffffffffull - g() % (1ull << 34)));
      const double lo = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(g), E - 20 - static_cast<int>(g() % 30));
      const Case c = {{hi, lo}, static_cast<int>(g() % 200) - 100, static_cast<bool>(g() & 1)};
      uint64_t out;
      const uint32_t saved = mxcsr();
      set_mxcsr(setting);
      const bool decided = round_read_above(c, tol, static_cast<unsigned>(g() % 4), &out);
      set_mxcsr(saved);
      if (decided) {
        ADD_FAILURE() << std::hexfloat << "(" << hi << " + " << lo << "): decided for the binade above as "
                      << from_bits(out);
        return;
      }
    }
  }
}

}  // namespace
}  // namespace corvasa_test
