// SPDX-License-Identifier: MIT
// The falling product x (x-1) (x-2) ... while the factor exceeds 1.
#include "corvasa.h"
#include "support/check.h"
#include "support/plain_factorial.h"

namespace corvasa_test {
namespace {

TEST(Factorial, DefaultEnvironment) {
  expect_cases({
      {FN(OptFact), {0}, 1},
      {FN(OptFact), {-3}, 1},
      {FN(OptFact), {1}, 1},
      {FN(OptFact), {0.5}, 1},
      {FN(OptFact), {-0.0}, 1},
      {FN(OptFact), {-kInf}, 1},
      {FN(OptFact), {kNaN}, 1},
      {FN(OptFact), {0x1.0000000000001p0}, 0x1.0000000000001p0},  // one factor, x itself
      {FN(OptFact), {1.5}, 1.5},
      {FN(OptFact), {2}, 2},
      {FN(OptFact), {2.5}, 3.75},  // 2.5 * 1.5, not Gamma(3.5)
      {FN(OptFact), {3}, 6},
      {FN(OptFact), {5}, 120},
      {FN(OptFact), {5.5}, 324.84375},
      {FN(OptFact), {22}, 1124000727777607680000.0},
      {FN(OptFact), {25}, 15511210043330983907819520.0},  // one ulp below the rounded 25!
      {FN(OptFact), {170}, 7.257415615308004e306},
      {FN(OptFact), {170.5}, 1.0700834396314365e308},
      {FN(OptFact), {170.7}, kInf},
      {FN(OptFact), {171}, kInf},  // finite (1.241e309) inside, +inf at the boundary
  });
}

TEST(Factorial, At64BitPrecision) {
  expect_cases({
      {FN(OptFact), {25}, 1.5511210043330986e25},  // the correctly rounded 25!
      {FN(OptFact), {170}, 7.257415615307999e306},
      {FN(OptFact), {170.5}, 1.0700834396314365e308},
  }, {FE_TONEAREST, 64});
}

// At 24-bit precision every product is rounded to 24 bits: exact up to 13!,
// rounded one product after another from 14 on.
TEST(Factorial, At24BitPrecision) {
  expect_cases({
      {FN(OptFact), {13}, 6227020800},
      {FN(OptFact), {14}, 87178289152},  // 14! is 87178291200
      {FN(OptFact), {5.5}, 324.84375},
      {FN(OptFact), {25}, 1.5511209926324736e25},
      {FN(OptFact), {170}, 7.2574121777754045e306},
      {FN(OptFact), {171}, kInf},
  }, {FE_TONEAREST, 24});
}

// Arguments for which the loop as written would never end (+inf; from
// 2^53 + 4 where a - 1 == a, and at 24-bit precision from 2^24 + 4, or 2^24 + 2
// rounding upward) or run for ages.  +inf times 1 is +inf in every
// direction.  For finite x, to nearest and upward the product overflows to
// +inf; toward zero and downward it saturates at the largest finite value,
// DBL_MAX once rounded.
TEST(Factorial, HugeArgumentsEndWithTheLoopsResult) {
  for (int precision : {24, 53, 64})
    for (const FpEnv &env : envs_at(precision)) expect_cases({{FN(OptFact), {kInf}, kInf}}, env);
  for (int precision : {24, 53, 64}) {
    for (double x : {kMax, 1e300, 0x1p64, 0x1p53 + 4, 1e9, 3e7, 0x1p24 + 4, 0x1p24 + 2, 1757.0, 1754.6}) {
      expect_cases({{FN(OptFact), {x}, kInf}}, {FE_TONEAREST, precision});
      expect_cases({{FN(OptFact), {x}, kInf}}, {FE_UPWARD, precision});
      expect_cases({{FN(OptFact), {x}, kMax}}, {FE_TOWARDZERO, precision});
      expect_cases({{FN(OptFact), {x}, kMax}}, {FE_DOWNWARD, precision});
    }
  }
}

// Around the Extended overflow and the point where the library stops the
// loop early, in every environment, the result is the literal loop's.
TEST(Factorial, MatchesTheLiteralLoopAcrossTheExtendedOverflow) {
  std::vector<FpEnv> envs = all_envs();
  for (const FpEnv &env : envs_at(24)) envs.push_back(env);
  for (const FpEnv &env : envs) {
    for (double x = 1745; x <= 1770; x += 0.25) {
      install(env);
      const double want = plain_factorial(x);
      expect_cases({{FN(OptFact), {x}, want}}, env);
    }
  }
}

}  // namespace
}  // namespace corvasa_test
