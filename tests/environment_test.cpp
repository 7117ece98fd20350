// SPDX-License-Identifier: MIT
// corvasa::environment_guard: the scope runs in the guard's environment, and
// the caller's comes back however the scope is left.
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

#include "corvasa.h"
#include "corvasa_env.h"
#include "support/fp_env.h"

namespace {

using corvasa::rounding;
using corvasa_test::Controls;

// A copy would restore the saved environment a second time from its own destructor, so copying
// must not compile.
static_assert(!std::is_copy_constructible_v<corvasa::environment_guard> &&
              !std::is_copy_assignable_v<corvasa::environment_guard>);

// A caller that is neither the guard's environment nor the default one.
Controls install_caller() {
  // Rounding toward zero appears in no guard below, so a guard that failed to set or restore the
  // direction would show.
  corvasa_test::install({FE_TOWARDZERO, 64});
  return corvasa_test::controls();
}

struct GuardCase {
  int precision;
  rounding direction;
  unsigned masks;
  uint16_t x87;      // the rounding, precision and mask fields inside the scope
  double fact25;     // OptFact(25) there
};

const GuardCase kCases[] = {
    {53, rounding::nearest, CORVASA_EXCEPT_ALL, 0x023F, 1.5511210043330984e25},
    {64, rounding::nearest, CORVASA_EXCEPT_ALL, 0x033F, 1.5511210043330986e25},
    {53, rounding::up, CORVASA_EXCEPT_ALL, 0x0A3F, 1.551121004333099e25},
    {53, rounding::nearest, CORVASA_EXCEPT_ALL & ~CORVASA_EXCEPT_UNDERFLOW, 0x022F, 1.5511210043330984e25},
};

// The same guard must show in both control registers and in real arithmetic: 25! is inexact, so
// its last digits change with precision and direction.
TEST(EnvironmentGuard, ScopeRunsInTheGuardsEnvironment) {
  for (const GuardCase &c : kCases) {
    const Controls caller = install_caller();
    {
      corvasa::environment_guard guard{c.precision, c.direction, c.masks};
      EXPECT_EQ(corvasa_test::x87_control_word() & 0x0F3F, c.x87) << c.precision;
      // MXCSR keeps rounding in bits 13-14 and the masks in bits 7-12, so the x87 fields move up
      // by 3 and 7. For 0x0A3F that gives 0x4000 | 0x1F80 = 0x5F80. Precision has no SSE
      // counterpart and is left out.
      EXPECT_EQ(corvasa_test::mxcsr() & 0x7F80u, ((c.x87 & 0x0C00u) << 3) | ((c.x87 & 0x3Fu) << 7));
      EXPECT_EQ(OptFact(25), c.fact25) << c.precision << "-bit, x87 " << std::hex << c.x87;
    }
    EXPECT_EQ(corvasa_test::controls(), caller) << describe(corvasa_test::controls());
  }
}

TEST(EnvironmentGuard, DefaultsToTheDocumentedEnvironment) {
  const Controls caller = install_caller();
  {
    corvasa::environment_guard guard;
    // 53-bit, to nearest, all six exceptions masked; the caller's own rounding and precision
    // fields would read 0x0F00.
    EXPECT_EQ(corvasa_test::x87_control_word() & 0x0F3F, 0x023F);
  }
  EXPECT_EQ(corvasa_test::controls(), caller);
}

TEST(EnvironmentGuard, RestoresWhenAnExceptionLeavesTheScope) {
  const Controls caller = install_caller();
  const auto leave_by_exception = [] {
    corvasa::environment_guard outer{53, rounding::up};
    corvasa::environment_guard inner{24, rounding::down};
    // Shows the inner guard was in force before the throw; unwinding then destroys inner before
    // outer.
    EXPECT_EQ(corvasa_get_precision(), 24);
    throw std::runtime_error("leaving");
  };
  EXPECT_THROW(leave_by_exception(), std::runtime_error);
  EXPECT_EQ(corvasa_test::controls(), caller);
}

TEST(EnvironmentGuard, NestedGuardsRestoreInOrder) {
  const Controls caller = install_caller();
  {
    corvasa::environment_guard outer{53, rounding::up};
    const Controls in_outer = corvasa_test::controls();
    {
      corvasa::environment_guard inner{24, rounding::down};
      EXPECT_EQ(corvasa_get_rounding(), CORVASA_ROUND_DOWN);
    }
    // The inner guard must bring back the outer guard's settings, not the caller's or the
    // defaults.
    EXPECT_EQ(corvasa_test::controls(), in_outer);
  }
  EXPECT_EQ(corvasa_test::controls(), caller);
}

// A constructor that throws gets no destructor call, so arguments have to be checked before any
// register is written.
TEST(EnvironmentGuard, RefusesAnUnknownSettingAndChangesNothing) {
  const Controls caller = install_caller();
  EXPECT_THROW(corvasa::environment_guard(80), std::invalid_argument);
  EXPECT_THROW(corvasa::environment_guard(53, static_cast<rounding>(7)), std::invalid_argument);
  // 0x40 lies just above the six mask bits, 0x3F.
  EXPECT_THROW(corvasa::environment_guard(53, rounding::nearest, 0x40), std::invalid_argument);
  EXPECT_EQ(corvasa_test::controls(), caller);
}

}  // namespace
