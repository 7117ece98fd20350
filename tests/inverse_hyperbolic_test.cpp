// SPDX-License-Identifier: MIT
// Inverse hyperbolic functions by their logarithm.  Where a result is "log of
// something", the expected value is the runtime's log of the exact double the
// formula must hand over, so a row checks the whole Extended evaluation.  The
// values in comments are those of a correctly rounded log.
#include "corvasa.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

constexpr double kBelow1023 = 0x1.fffffffffffffp+1022;   // largest double below 2^1023
constexpr double kAbove2m1023 = 0x0.8000000000001p-1022;  // next double above 2^-1023
constexpr double kBelow1 = 0x1.fffffffffffffp-1;

TEST(ArcSinH, DefaultEnvironment) {
  expect_cases({
      {FN(OptArcSinH), {+0.0}, +0.0},
      {FN(OptArcSinH), {-0.0}, +0.0},  // log(1) is +0: the odd symmetry is not used
      {FN(OptArcSinH), {0x1p-53}, +0.0},
      {FN(OptArcSinH), {-0x1p-54}, +0.0},
      {FN(OptArcSinH), {0x1.0000000000001p-53}, log_of(0x1.0000000000001p+0)},
      {FN(OptArcSinH), {-0x1.0000000000001p-54}, log_of(kBelow1)},
      {FN(OptArcSinH), {1e-10}, log_of(0x1.000000006df38p+0)},  // 1.0000000827e-10: absolute accuracy only
      {FN(OptArcSinH), {1}, log_of(0x1.3504f333f9de6p+1)},  // 0.8813735870195429
      {FN(OptArcSinH), {-1}, log_of(0x1.a827999fcef34p-2)},  // -0.8813735870195428, not -asinh(1)
      {FN(OptArcSinH), {-1000}, log_of(0x1.0624d8e4p-11)},
      {FN(OptArcSinH), {1e200}, log_of(2e200)},  // x*x = 1e400 is finite in Extended
      {FN(OptArcSinH), {kBelow1023}, log_of(kMax)},
      {FN(OptArcSinH), {0x1p1023}, kInf},  // 2x leaves the double range at the hand-over
      {FN(OptArcSinH), {kMax}, kInf},
      {FN(OptArcSinH), {kInf}, kInf},
      {FN(OptArcSinH), {-kInf}, kNaN},
      {FN(OptArcSinH), {kNaN}, kNaN},
  });
}

// x + sqrt(x*x + 1) cancels for negative x: exactly to +0 from |x| = 2^27
// (2^26 already here), hence -inf.
TEST(ArcSinH, CancellationForLargeNegativeArguments) {
  expect_cases({
      {FN(OptArcSinH), {-0x1.ffffff8p+25}, log_of(0x1p-27)},  // -(2^26 - 1): still finite
      {FN(OptArcSinH), {-0x1p26}, -kInf},
      {FN(OptArcSinH), {-0x1p27}, -kInf},
      {FN(OptArcSinH), {-1e9}, -kInf},
      {FN(OptArcSinH), {-kMax}, -kInf},
  });
}

// At 64-bit precision the square root is rounded closer: the cancellation
// band moves out to 2^31 .. 2^33, and the +0 limit near 2^-53 moves in.
TEST(ArcSinH, At64BitPrecision) {
  expect_cases({
      {FN(OptArcSinH), {-1}, log_of(0x1.a827999fcef32p-2)},
      {FN(OptArcSinH), {-0x1p26}, log_of(0x1p-27)},
      {FN(OptArcSinH), {-0x1p27}, log_of(0x1p-28)},
      {FN(OptArcSinH), {-0x1p31}, log_of(0x1p-32)},
      {FN(OptArcSinH), {-0x1p33}, -kInf},
      {FN(OptArcSinH), {0x1.0000000000001p-53}, +0.0},
  }, {FE_TONEAREST, 64});
}

TEST(ArcCosH, DefaultEnvironment) {
  expect_cases({
      {FN(OptArcCosH), {1}, +0.0},
      {FN(OptArcCosH), {2}, log_of(0x1.ddb3d742c2655p+1)},
      {FN(OptArcCosH), {1e300}, log_of(2e300)},
      {FN(OptArcCosH), {kBelow1023}, log_of(kMax)},
      {FN(OptArcCosH), {0x1p1023}, kInf},
      {FN(OptArcCosH), {kInf}, kInf},
      {FN(OptArcCosH), {0.5}, kNaN},  // square root of a negative number
      {FN(OptArcCosH), {+0.0}, kNaN},
      {FN(OptArcCosH), {-0.0}, kNaN},
      {FN(OptArcCosH), {-1}, kNaN},  // log of -1
      {FN(OptArcCosH), {-2}, kNaN},
      {FN(OptArcCosH), {-0x1p26}, kNaN},  // the sum is -2^-27
      {FN(OptArcCosH), {-0x1p27}, -kInf},  // the sum cancels to +0
      {FN(OptArcCosH), {-1e300}, -kInf},
      {FN(OptArcCosH), {-kInf}, kNaN},
      {FN(OptArcCosH), {kNaN}, kNaN},
  });
}

TEST(ArcCosH, At64BitPrecision) {
  expect_cases({
      {FN(OptArcCosH), {-0x1p26}, kNaN},
      {FN(OptArcCosH), {-0x1p27}, kNaN},
      {FN(OptArcCosH), {-0x1p32}, kNaN},
      {FN(OptArcCosH), {-0x1p33}, -kInf},
  }, {FE_TONEAREST, 64});
}

TEST(ArcTanH, DefaultEnvironment) {
  expect_cases({
      {FN(OptArcTanH), {+0.0}, +0.0},
      {FN(OptArcTanH), {-0.0}, +0.0},
      {FN(OptArcTanH), {0x1p-54}, +0.0},
      {FN(OptArcTanH), {-0x1p-54}, +0.0},
      {FN(OptArcTanH), {1e-10}, half_log_of(0x1.00000000dbe7p+0)},  // 1.0000000826e-10
      {FN(OptArcTanH), {0.5}, half_log_of(3)},
      {FN(OptArcTanH), {kBelow1}, half_log_of(0x1p54)},  // 27 ln 2: x + 1 rounds to 2
      {FN(OptArcTanH), {-kBelow1}, half_log_of(0x1p-54)},
      {FN(OptArcTanH), {1}, kInf},
      {FN(OptArcTanH), {-1}, -kInf},
      {FN(OptArcTanH), {2}, kNaN},
      {FN(OptArcTanH), {-2}, kNaN},
      {FN(OptArcTanH), {kInf}, kNaN},
      {FN(OptArcTanH), {-kInf}, kNaN},
      {FN(OptArcTanH), {kNaN}, kNaN},
  });
}

TEST(ArcCotH, DefaultEnvironment) {
  expect_cases({
      {FN(OptArcCotH), {kInf}, +0.0},
      {FN(OptArcCotH), {-kInf}, +0.0},
      {FN(OptArcCotH), {0x1p54}, +0.0},
      {FN(OptArcCotH), {-0x1p54}, +0.0},
      {FN(OptArcCotH), {2}, half_log_of(3)},
      {FN(OptArcCotH), {-2}, half_log_of(1.0 / 3)},
      {FN(OptArcCotH), {1}, kInf},
      {FN(OptArcCotH), {-1}, -kInf},
      {FN(OptArcCotH), {+0.0}, kNaN},  // inf / -inf
      {FN(OptArcCotH), {-0.0}, kNaN},
      {FN(OptArcCotH), {0.5}, kNaN},
      {FN(OptArcCotH), {-0.5}, kNaN},
      {FN(OptArcCotH), {kNaN}, kNaN},
  });
}

TEST(ArcCscH, DefaultEnvironment) {
  expect_cases({
      {FN(OptArcCscH), {+0.0}, kInf},
      {FN(OptArcCscH), {-0.0}, kNaN},  // -inf + inf
      {FN(OptArcCscH), {kMinSubnormal}, kInf},
      {FN(OptArcCscH), {0x1p-1023}, kInf},  // 1/x = 2^1023 is finite; 2/x is not a double
      {FN(OptArcCscH), {kAbove2m1023}, log_of(0x1.ffffffffffffcp+1023)},
      {FN(OptArcCscH), {1e-300}, log_of(0x1.7e43c8800759bp+997)},
      {FN(OptArcCscH), {1}, log_of(0x1.3504f333f9de6p+1)},  // as OptArcSinH(1)
      {FN(OptArcCscH), {0.5}, log_of(0x1.0f1bbcdcbfa54p+2)},  // the reciprocal is exactly 2
      {FN(OptArcCscH), {0x1p52}, log_of(0x1.0000000000001p+0)},
      {FN(OptArcCscH), {0x1p53}, +0.0},
      {FN(OptArcCscH), {-0x1p53}, log_of(kBelow1)},
      {FN(OptArcCscH), {-0x1p54}, +0.0},
      {FN(OptArcCscH), {kInf}, +0.0},
      {FN(OptArcCscH), {-kInf}, +0.0},
      {FN(OptArcCscH), {-0x1p-25}, log_of(0x1p-26)},
      {FN(OptArcCscH), {-0x1p-26}, -kInf},  // r + sqrt(r*r + 1) cancels
      {FN(OptArcCscH), {-0x1p-27}, -kInf},
      {FN(OptArcCscH), {-1e-300}, -kInf},
      {FN(OptArcCscH), {kNaN}, kNaN},
  });
}

TEST(ArcCscH, At64BitPrecision) {
  expect_cases({
      {FN(OptArcCscH), {-0x1p-26}, log_of(0x1p-27)},
      {FN(OptArcCscH), {-0x1p-33}, -kInf},
  }, {FE_TONEAREST, 64});
}

TEST(ArcSecH, DefaultEnvironment) {
  expect_cases({
      {FN(OptArcSecH), {1}, +0.0},
      {FN(OptArcSecH), {0.5}, log_of(0x1.ddb3d742c2655p+1)},  // the log argument of OptArcCosH(2)
      {FN(OptArcSecH), {+0.0}, kInf},
      {FN(OptArcSecH), {kMinSubnormal}, kInf},
      {FN(OptArcSecH), {0x1p-1023}, kInf},
      {FN(OptArcSecH), {kAbove2m1023}, log_of(0x1.ffffffffffffcp+1023)},
      {FN(OptArcSecH), {-0.0}, kNaN},
      {FN(OptArcSecH), {2}, kNaN},
      {FN(OptArcSecH), {-2}, kNaN},
      {FN(OptArcSecH), {kInf}, kNaN},
      {FN(OptArcSecH), {-kInf}, kNaN},
      {FN(OptArcSecH), {-1}, kNaN},
      {FN(OptArcSecH), {-0x1p-26}, kNaN},  // the sum is -2^-27
      {FN(OptArcSecH), {-0x1p-27}, -kInf},
      {FN(OptArcSecH), {-1e-300}, -kInf},
      {FN(OptArcSecH), {kNaN}, kNaN},
  });
}

TEST(ArcSecH, At64BitPrecision) {
  expect_cases({
      {FN(OptArcSecH), {-0x1p-26}, kNaN},
      {FN(OptArcSecH), {-0x1p-27}, kNaN},
      {FN(OptArcSecH), {-0x1p-33}, -kInf},
  }, {FE_TONEAREST, 64});
}

// The reciprocal is formed once: 1/x at 0.5 is exactly 2, so the whole
// evaluation is that of the direct function at 2.
TEST(InverseHyperbolic, ReciprocalFormsShareTheDirectFormsLogArgument) {
  install(kDefaultEnv);
  EXPECT_TRUE(same_double(OptArcCscH(0.5), OptArcSinH(2)));
  EXPECT_TRUE(same_double(OptArcSecH(0.5), OptArcCosH(2)));
  EXPECT_TRUE(same_double(OptArcCotH(2), OptArcTanH(0.5)));
}

}  // namespace
}  // namespace corvasa_test
