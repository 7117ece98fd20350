// SPDX-License-Identifier: MIT
// Floor and ceiling to Int32, minimum and maximum.
#include <cmath>
#include <cstring>

#include "corvasa.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

constexpr double kIndefinite = -2147483648.0;  // INT32_MIN, whatever the sign that did not fit

std::vector<Case> floor_cases() {
  return {
      {FN(OptFloor), {2.5}, 2},
      {FN(OptFloor), {-2.5}, -3},
      {FN(OptFloor), {3.0}, 3},
      {FN(OptFloor), {-0.0}, 0},
      {FN(OptFloor), {0.9999999999999999}, 0},
      {FN(OptFloor), {-kMinSubnormal}, -1},
      {FN(OptFloor), {2147483647.9}, 2147483647},
      {FN(OptFloor), {2147483648.0}, kIndefinite},
      {FN(OptFloor), {1e10}, kIndefinite},
      {FN(OptFloor), {-2147483648.0}, -2147483648.0},
      {FN(OptFloor), {-2147483648.5}, kIndefinite},  // floor -2147483649 is out of range
      {FN(OptFloor), {kNaN}, kIndefinite},
      {FN(OptFloor), {kInf}, kIndefinite},
      {FN(OptFloor), {-kInf}, kIndefinite},
      {FN(OptFloor), {16777217.5}, 16777217},  // beyond 24 bits
      {FN(OptFloor), {-16777216.5}, -16777217},
      {FN(OptFloor), {-2147483647.5}, -2147483648.0},
  };
}

std::vector<Case> ceil_cases() {
  return {
      {FN(OptCeil), {2.5}, 3},
      {FN(OptCeil), {3.5}, 4},
      {FN(OptCeil), {-2.5}, -2},
      {FN(OptCeil), {-0.5}, 0},
      {FN(OptCeil), {0.5}, 1},
      {FN(OptCeil), {kMinSubnormal}, 1},
      {FN(OptCeil), {3.0}, 3},
      {FN(OptCeil), {-0.0}, 0},
      {FN(OptCeil), {2147483646.5}, 2147483647},
      {FN(OptCeil), {2147483647.0}, 2147483647},
      {FN(OptCeil), {2147483647.5}, kIndefinite},  // ceiling 2147483648 is out of range
      {FN(OptCeil), {-2147483648.5}, -2147483648.0},
      {FN(OptCeil), {-2147483649.0}, kIndefinite},
      {FN(OptCeil), {kNaN}, kIndefinite},
      {FN(OptCeil), {kInf}, kIndefinite},
      {FN(OptCeil), {-kInf}, kIndefinite},
      {FN(OptCeil), {16777216.5}, 16777217},  // beyond 24 bits
      {FN(OptCeil), {-16777217.5}, -16777217},
      {FN(OptCeil), {2147483640.5}, 2147483641},
  };
}

// Floor and ceiling do not depend on the caller's rounding direction or
// precision, 24 bits included.
TEST(FloorCeil, SameResultInEveryEnvironment) {
  for (int precision : {24, 53, 64}) {
    for (const FpEnv &env : envs_at(precision)) {
      expect_cases(floor_cases(), env);
      expect_cases(ceil_cases(), env);
    }
  }
}

// Arguments around the integers where 24-, 53- and 64-bit arithmetic stops
// being exact and around the ends of the Int32 range: each centre, its
// neighbours, the nearby half-integers and quarters, in both signs.
std::vector<double> rounding_arguments() {
  std::vector<double> args = {kNaN, kInf, kMinSubnormal, 0x1p-1022, 0.0};
  for (double c : {0.5, 1.0, 3.0, 0x1p24, 0x1p25, 0x1p31 - 1, 0x1p31, 0x1p32, 0x1p52, 0x1p53, 0x1p63, 0x1p64, 1e10}) {
    double below = c, above = c;
    for (int i = 0; i < 4; ++i) {
      args.push_back(below = std::nextafter(below, 0.0));
      args.push_back(above = std::nextafter(above, kInf));
    }
    for (double step = -3; step <= 3; step += 0.25) args.push_back(c + step);
  }
  const size_t n = args.size();
  for (size_t i = 0; i < n; ++i) args.push_back(-args[i]);
  return args;
}

// The result and the flags of converting x to the integer n (its floor or
// ceiling): invalid where n has no Int32 value, inexact where x is not
// integral (for OptFloor only where the floor converts, as with a conversion
// toward -inf), denormal for a subnormal x.
struct Conversion {
  double result;
  int flags;
};

Conversion conversion(double x, double n, bool inexact_out_of_range) {
  const bool fits = n >= -2147483648.0 && n <= 2147483647.0;  // not for NaN
  int flags = std::fpclassify(x) == FP_SUBNORMAL ? kDenormal : 0;
  if (!fits) flags |= FE_INVALID;
  if (std::isfinite(x) && n != x && (fits || inexact_out_of_range)) flags |= FE_INEXACT;
  return {fits ? static_cast<double>(static_cast<int32_t>(n)) : kIndefinite, flags};  // -0 as 0
}

// Exact at every precision and in every direction, with the same flags.
TEST(FloorCeil, ExactWithTheFlagsOfAConversionAtEveryPrecision) {
  for (int precision : {24, 53, 64}) {
    for (const FpEnv &env : envs_at(precision)) {
      for (double x : rounding_arguments()) {
        for (const auto &[fn, want] : {std::pair{FN(OptFloor), conversion(x, std::floor(x), false)},
                                       std::pair{FN(OptCeil), conversion(x, std::ceil(x), true)}}) {
          install(env);
          const double got = fn(x);
          const int flags = x87_status_flags();
          EXPECT_TRUE(same_double(got, want.result))
              << fn.call_text({x}) << " in " << describe(env) << " = " << show(got) << ", not " << show(want.result);
          EXPECT_EQ(flags, want.flags) << fn.call_text({x}) << " in " << describe(env);
        }
      }
    }
  }
  install(kDefaultEnv);
}

// OptFloor switches to rounding downward for its conversion and back; the
// caller's whole control word, reserved bits included, is back afterwards.
TEST(FloorCeil, CallersControlWordIsBackAfterwards) {
  for (const FpEnv &env : all_envs()) {
    for (uint16_t extra : {0x0000, 0x1000}) {
      install(env);
      set_x87_control_word(static_cast<uint16_t>(x87_control_word() | extra));
      const Controls before = controls();
      EXPECT_EQ(OptFloor(2.5), 2) << describe(env);
      EXPECT_EQ(controls(), before) << "OptFloor in " << describe(env) << ": " << describe(controls());
      EXPECT_EQ(OptCeil(2.5), 3) << describe(env);
      EXPECT_EQ(controls(), before) << "OptCeil in " << describe(env) << ": " << describe(controls());
      EXPECT_EQ(std::fegetround(), env.rounding);
    }
  }
  install(kDefaultEnv);
}

TEST(Ordering, DoublesSecondArgumentWinsTiesAndUnorderedPairs) {
  expect_cases({
      {FN(OptMinD), {1, 2}, 1},
      {FN(OptMinD), {2, 1}, 1},
      {FN(OptMaxD), {1, 2}, 2},
      {FN(OptMaxD), {2, 1}, 2},
      {FN(OptMinD), {+0.0, -0.0}, -0.0},
      {FN(OptMinD), {-0.0, +0.0}, +0.0},
      {FN(OptMaxD), {+0.0, -0.0}, -0.0},
      {FN(OptMaxD), {-0.0, +0.0}, +0.0},
      {FN(OptMinD), {kNaN, 3}, 3},
      {FN(OptMaxD), {kNaN, 3}, 3},
      {FN(OptMinD), {3, kNaN}, kNaN},
      {FN(OptMaxD), {3, kNaN}, kNaN},
      {FN(OptMinD), {-kInf, 5}, -kInf},
      {FN(OptMaxD), {kInf, 5}, kInf},
  });
}

// The chosen argument comes back unrounded in any environment.
TEST(Ordering, DoublesComeBackUnchanged) {
  for (const FpEnv &env : all_envs()) {
    expect_cases({
        {FN(OptMinD), {kMinSubnormal, 1}, kMinSubnormal},
        {FN(OptMaxD), {-1, -kMinSubnormal}, -kMinSubnormal},
        {FN(OptMaxD), {kMax, 0x1.0000000000001p0}, kMax},
        {FN(OptMinD), {0x1.0000000000001p0, kMax}, 0x1.0000000000001p0},
    }, env);
  }
}

// A signalling NaN is quieted by the load into Extended; its payload stays.
TEST(Ordering, SignallingNanComesBackAsTheMatchingQuietNan) {
  install(kDefaultEnv);
  const uint64_t snan = 0x7ff0000000000123, qnan = 0x7ff8000000000123;
  double s;
  std::memcpy(&s, &snan, sizeof s);
  for (double r : {OptMinD(1, s), OptMaxD(1, s)}) {
    uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    EXPECT_EQ(bits, qnan) << std::hex << bits;
  }
  EXPECT_EQ(OptMinD(s, 2), 2);
}

TEST(Ordering, IntegersCompareSigned) {
  expect_cases({
      {FN(OptMinI), {-1, 1}, -1},
      {FN(OptMaxI), {-1, 1}, 1},
      {FN(OptMinI), {-2147483648.0, 2147483647}, -2147483648.0},
      {FN(OptMaxI), {-2147483648.0, 2147483647}, 2147483647},
      {FN(OptMinI), {2147483647, -2147483648.0}, -2147483648.0},
      {FN(OptMaxI), {2147483647, -2147483648.0}, 2147483647},
      {FN(OptMinI), {7, 7}, 7},
      {FN(OptMaxI), {7, 7}, 7},
  });
}

}  // namespace
}  // namespace corvasa_test
