// SPDX-License-Identifier: MIT
// 32-bit x86: a double result leaves the export in ST(0), still Extended; the
// caller's store to double is its one rounding.  A caller that reads ST(0) as
// a long double sees the unrounded value.
#include <cmath>

#include "corvasa.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

using ExtFn = long double (*)(double);

// The export as a caller that keeps ST(0) as a long double sees it.
ExtFn as_extended(double (*f)(double)) { return reinterpret_cast<ExtFn>(reinterpret_cast<void *>(f)); }

TEST(X87Result, ResultLeavesTheExportUnrounded) {
  install(kDefaultEnv);
  const long double fact171 = as_extended(OptFact)(171);
  EXPECT_TRUE(std::isfinite(fact171));
  EXPECT_GT(fact171, 1.24e309L);
  EXPECT_LT(fact171, 1.25e309L);
  EXPECT_EQ(as_extended(OptCsc)(kMinSubnormal), 0x1p1074L);
  EXPECT_EQ(as_extended(OptCot)(kMinSubnormal), 0x1p1074L);
  // 1/cosh(710) has 53 significant bits in Extended; a double this small
  // (a subnormal, 8.95e-309) has fewer.
  const long double sech710 = as_extended(OptSecH)(710);
  EXPECT_NE(sech710, static_cast<long double>(static_cast<double>(sech710)));

  const double stored_fact = OptFact(171), stored_csc = OptCsc(kMinSubnormal);
  EXPECT_EQ(stored_fact, kInf);
  EXPECT_EQ(stored_csc, kInf);
}

// 32-bit runtimes may return more than a double's precision in ST(0) (glibc's
// x87 log, acos, cosh, ... do at 64-bit precision).  The export takes the
// runtime's double result: rounded to double before anything else.
TEST(X87Result, RuntimeResultIsRoundedToDoubleFirst) {
  install({FE_TONEAREST, 64});
  // Pass-through exports return exactly the runtime's double.
  const std::pair<const char *, double (*)(double)> pass_through[] = {
      {"OptExp", OptExp},       {"OptLN", OptLN},         {"OptLog10", OptLog10},   {"OptSin", OptSin},
      {"OptCos", OptCos},       {"OptTan", OptTan},       {"OptArcSin", OptArcSin}, {"OptArcCos", OptArcCos},
      {"OptArcTan", OptArcTan}, {"OptSinH", OptSinH},     {"OptCosH", OptCosH},     {"OptTanH", OptTanH}};
  for (const auto &[name, f] : pass_through) {
    for (double x : {0.3, 0.7, -0.4}) {
      const long double r = as_extended(f)(x);
      EXPECT_TRUE(std::isnan(r) || r == static_cast<long double>(static_cast<double>(r)))
          << name << "(" << x << ") kept excess precision";
    }
  }
  // Operations after the call start from the rounded result.
  volatile double t = OptTanH(0.3), l = OptLN(3.0);
  EXPECT_EQ(as_extended(OptCotH)(0.3), 1.0L / t);
  EXPECT_EQ(as_extended(OptArcTanH)(0.5), l * 0.5L);
  install(kDefaultEnv);
}

}  // namespace
}  // namespace corvasa_test
