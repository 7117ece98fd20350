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

// Arguments for which the loop as written would never end (+inf, and from
// 2^53 + 4 where a - 1 == a) or run for ages.  +inf times 1 is +inf in every
// direction.  For finite x, to nearest and upward the product overflows to
// +inf; toward zero and downward it saturates at the largest finite value,
// DBL_MAX once rounded.
TEST(Factorial, HugeArgumentsEndWithTheLoopsResult) {
  for (const FpEnv &env : all_envs()) expect_cases({{FN(OptFact), {kInf}, kInf}}, env);
  for (int precision : {53, 64}) {
    for (double x : {kMax, 1e300, 0x1p64, 0x1p53 + 4, 1e9, 1757.0, 1754.6}) {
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
  for (const FpEnv &env : all_envs()) {
    for (double x = 1745; x <= 1770; x += 0.25) {
      install(env);
      const double want = plain_factorial(x);
      expect_cases({{FN(OptFact), {x}, want}}, env);
    }
  }
}

}  // namespace
}  // namespace corvasa_test
