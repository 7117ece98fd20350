// SPDX-License-Identifier: MIT
// Exports that make one math-runtime call: pass-through, reciprocal of the
// result, function of the reciprocal.  Literal expected values are those any
// runtime meeting C99 Annex F within one ulp returns (exact results, special
// values, the rounded pi constants, fully reduced sin/cos/tan of huge
// arguments); where the last bit is the runtime's choice, the expected value
// is taken from the runtime at the argument the export must hand it (through
// its pass-through export, which returns the runtime's result unchanged), and
// the value of a correctly rounded runtime stands in the comment.
#include <cmath>

#include "corvasa.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

TEST(PassThrough, SpecialValuesComeFromTheRuntime) {
  expect_cases({
      {FN(OptLN), {+0.0}, -kInf},
      {FN(OptLN), {-0.0}, -kInf},
      {FN(OptLN), {-1}, kNaN},
      {FN(OptLN), {1}, +0.0},
      {FN(OptLN), {kInf}, kInf},
      {FN(OptLog10), {1000}, 3},
      {FN(OptLog10), {+0.0}, -kInf},
      {FN(OptExp), {710}, kInf},
      {FN(OptExp), {-746}, +0.0},
      {FN(OptExp), {-kInf}, +0.0},
      {FN(OptArcCos), {-1}, kPi},
      {FN(OptArcCos), {1}, +0.0},
      {FN(OptArcSin), {2}, kNaN},
      {FN(OptArcTan), {kInf}, kHalfPi},
      {FN(OptArcTan), {-kInf}, -kHalfPi},
      {FN(OptSin), {kInf}, kNaN},
      {FN(OptSin), {-kInf}, kNaN},
      {FN(OptCos), {kInf}, kNaN},
      {FN(OptTan), {-kInf}, kNaN},
      {FN(OptSin), {-0.0}, -0.0},
      {FN(OptTan), {-0.0}, -0.0},
      {FN(OptTanH), {20}, 1},
      {FN(OptTanH), {19}, from_runtime(OptTanH, 19)},  // 0.9999999999999999
      {FN(OptSinH), {711}, kInf},
      {FN(OptSinH), {-711}, -kInf},
      {FN(OptCosH), {711}, kInf},
      {FN(OptCosH), {-711}, kInf},
  });
}

// The runtime reduces every finite argument in full.
TEST(PassThrough, HugeArgumentsOfSinCosTanAreReducedInFull) {
  expect_cases({
      {FN(OptSin), {1e300}, -0.8178819121159085},
      {FN(OptCos), {1e22}, 0.523214785395139},
      {FN(OptTan), {1e300}, 1.4214488238747245},
  });
}

TEST(PassThrough, PowerTakesTheBaseFirst) {
  expect_cases({
      {FN(OptPower), {2, 0.5}, 1.4142135623730951},  // sqrt(2): exact to the bit for pow
      {FN(OptPower), {0.5, 2}, 0.25},
      {FN(OptPower), {-2, 3}, -8},
      {FN(OptPower), {-8, 1.0 / 3}, kNaN},
      {FN(OptPower), {+0.0, -1}, kInf},
      {FN(OptPower), {-0.0, -1}, -kInf},
      {FN(OptPower), {kNaN, 0}, 1},
      {FN(OptPower), {1, kNaN}, 1},
  });
}

TEST(ReciprocalOfResult, PolesAndSpecialValues) {
  expect_cases({
      {FN(OptCot), {+0.0}, kInf},
      {FN(OptCot), {-0.0}, -kInf},
      {FN(OptCsc), {+0.0}, kInf},
      {FN(OptCsc), {-0.0}, -kInf},
      {FN(OptSec), {+0.0}, 1},
      {FN(OptSec), {-0.0}, 1},
      {FN(OptCot), {kInf}, kNaN},
      {FN(OptCsc), {-kInf}, kNaN},
      {FN(OptSec), {kInf}, kNaN},
      {FN(OptCot), {kNaN}, kNaN},
      {FN(OptCsc), {kNaN}, kNaN},
      {FN(OptSec), {kNaN}, kNaN},
      {FN(OptCotH), {+0.0}, kInf},
      {FN(OptCotH), {-0.0}, -kInf},
      {FN(OptCotH), {20}, 1},
      {FN(OptCotH), {kInf}, 1},
      {FN(OptCotH), {-kInf}, -1},
      {FN(OptCotH), {19}, reciprocal_of_runtime(OptTanH, 19)},  // 1.0000000000000002
      {FN(OptCscH), {+0.0}, kInf},
      {FN(OptCscH), {-0.0}, -kInf},
      {FN(OptCscH), {kInf}, +0.0},
      {FN(OptCscH), {-kInf}, -0.0},
      {FN(OptCscH), {711}, +0.0},
      {FN(OptCscH), {-711}, -0.0},
      {FN(OptSecH), {+0.0}, 1},
      {FN(OptSecH), {-0.0}, 1},
      {FN(OptSecH), {711}, +0.0},
      {FN(OptSecH), {-711}, +0.0},
      {FN(OptSecH), {kInf}, +0.0},
      {FN(OptSecH), {-kInf}, +0.0},
  });
}

// Near a pole of the mathematical function the runtime's value is small but
// not zero, and so is its reciprocal finite.
TEST(ReciprocalOfResult, NearPolesOfTheMathematicalFunction) {
  expect_cases({
      {FN(OptCot), {kHalfPi}, reciprocal_of_runtime(OptTan, kHalfPi)},  // 6.123233995736766e-17
      {FN(OptSec), {kHalfPi}, reciprocal_of_runtime(OptCos, kHalfPi)},  // 1.633123935319537e16
      {FN(OptCsc), {kPi}, reciprocal_of_runtime(OptSin, kPi)},          // 8.165619676597685e15
  });
}

// The reciprocal is finite and normal in Extended; only the boundary takes it
// out of the double range: 1/cosh(710) becomes a subnormal, 1/sin(2^-1074) =
// 2^1074 becomes +inf.
TEST(ReciprocalOfResult, LeavesTheDoubleRangeOnlyAtTheBoundary) {
  expect_cases({
      {FN(OptSecH), {710}, reciprocal_of_runtime(OptCosH, 710)},  // 8.95257245135026e-309
      {FN(OptCsc), {kMinSubnormal}, kInf},
      {FN(OptCot), {kMinSubnormal}, kInf},
      {FN(OptCscH), {kMinSubnormal}, kInf},
      {FN(OptCotH), {kMinSubnormal}, kInf},
      {FN(OptCsc), {-kMinSubnormal}, -kInf},
      {FN(OptCsc), {0x1p-1024}, kInf},
      {FN(OptCsc), {0x1.0000000000004p-1024}, 0x1.ffffffffffff8p+1023},
  });
}

// At 64-bit precision the quotient is rounded twice (to 64 bits, then to double).
TEST(ReciprocalOfResult, RoundsTwiceAt64BitPrecision) {
  expect_cases({{FN(OptCotH), {19}, 1}}, {FE_TONEAREST, 64});
}

TEST(FunctionOfReciprocal, SpecialValues) {
  expect_cases({
      {FN(OptArcCot), {+0.0}, kHalfPi},
      {FN(OptArcCot), {-0.0}, -kHalfPi},
      {FN(OptArcCot), {kInf}, +0.0},
      {FN(OptArcCot), {-kInf}, -0.0},
      {FN(OptArcCot), {1}, from_runtime(OptArcTan, 1)},    // 0.7853981633974483
      {FN(OptArcCot), {-1}, from_runtime(OptArcTan, -1)},  // -0.7853981633974483
      {FN(OptArcCsc), {2}, from_runtime(OptArcSin, 0.5)},  // 0.5235987755982989
      {FN(OptArcCsc), {1}, kHalfPi},
      {FN(OptArcCsc), {-1}, -kHalfPi},
      {FN(OptArcCsc), {kInf}, +0.0},
      {FN(OptArcCsc), {-kInf}, -0.0},
      {FN(OptArcCsc), {0.5}, kNaN},
      {FN(OptArcCsc), {+0.0}, kNaN},
      {FN(OptArcCsc), {-0.0}, kNaN},
      {FN(OptArcSec), {2}, from_runtime(OptArcCos, 0.5)},  // 1.0471975511965979
      {FN(OptArcSec), {1}, +0.0},
      {FN(OptArcSec), {-1}, kPi},
      {FN(OptArcSec), {kInf}, kHalfPi},
      {FN(OptArcSec), {-kInf}, kHalfPi},
      {FN(OptArcSec), {0.5}, kNaN},
      {FN(OptArcSec), {+0.0}, kNaN},
      {FN(OptArcSec), {-0.0}, kNaN},
      {FN(OptArcCot), {kNaN}, kNaN},
      {FN(OptArcCsc), {kNaN}, kNaN},
      {FN(OptArcSec), {kNaN}, kNaN},
  });
}

// The reciprocal is rounded to double for the call: 1/2^-1074 = 2^1074 hands
// over +inf; 1/DBL_MAX is rounded to the subnormal 2^-1024, which atan returns.
TEST(FunctionOfReciprocal, ReciprocalIsRoundedToDoubleForTheCall) {
  expect_cases({
      {FN(OptArcCot), {kMinSubnormal}, kHalfPi},
      {FN(OptArcCot), {0x1p-1024}, kHalfPi},
      {FN(OptArcCot), {kMax}, 0x1p-1024},
      {FN(OptArcCot), {-kMax}, -0x1p-1024},
      {FN(OptArcCsc), {-kMinSubnormal}, kNaN},
  });
}

}  // namespace
}  // namespace corvasa_test
