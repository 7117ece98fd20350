// Status flags the functions raise and leave raised, and the traps a host
// gets when it unmasks an exception: exactly where the condition occurs.
#include <fenv.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "corvasa.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

struct FlagCase {
  Fn fn;
  std::vector<double> args;
  int raised;      // must be raised by the call
  int not_raised;  // must stay clear
};

std::string flag_names(int flags) {
  std::string s;
  for (auto [f, n] : {std::pair{FE_INVALID, "invalid"}, {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
                      {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"}})
    if (flags & f) s += s.empty() ? n : std::string(" ") + n;
  return s.empty() ? "none" : s;
}

TEST(Flags, RaisedWhereTheArithmeticRaisesThem) {
  const std::vector<FlagCase> cases = {
      {FN(OptCot), {+0.0}, FE_DIVBYZERO, FE_INVALID},
      {FN(OptArcTanH), {1}, FE_DIVBYZERO, FE_INVALID},
      {FN(OptArcCotH), {-0.0}, FE_DIVBYZERO | FE_INVALID, 0},  // 1/-0, then inf / -inf
      {FN(OptMinD), {kNaN, 1}, FE_INVALID, 0},                  // the comparison is signalling
      {FN(OptMaxD), {1, kNaN}, FE_INVALID, 0},
      {FN(OptMinD), {1, 2}, 0, FE_INVALID | FE_INEXACT},
      {FN(OptFloor), {kNaN}, FE_INVALID, 0},
      {FN(OptFloor), {1e10}, FE_INVALID, 0},
      {FN(OptFloor), {2.5}, FE_INEXACT, FE_INVALID},
      {FN(OptFloor), {3}, 0, FE_INEXACT | FE_INVALID},
      {FN(OptCeil), {2.5}, FE_INEXACT, FE_INVALID},
      {FN(OptCeil), {-3}, 0, FE_INEXACT | FE_INVALID},
      {FN(OptCeil), {kNaN}, FE_INVALID, 0},
      {FN(OptFact), {kNaN}, FE_INVALID, 0},
      {FN(OptFact), {5}, 0, FE_INVALID | FE_INEXACT | FE_OVERFLOW},
      {FN(OptFact), {171}, FE_OVERFLOW | FE_INEXACT, FE_INVALID},  // at the boundary
      {FN(OptFact), {170}, FE_INEXACT, FE_OVERFLOW},
      {FN(OptArcCosH), {0.5}, FE_INVALID, 0},  // sqrt of a negative number
      {FN(OptArcSinH), {0x1p1023}, FE_OVERFLOW, FE_INVALID},  // the hand-over to log
      {FN(OptSecH), {710}, FE_UNDERFLOW, FE_OVERFLOW},  // a subnormal at the boundary
      {FN(OptCsc), {kMinSubnormal}, FE_OVERFLOW, FE_DIVBYZERO},
  };
  for (const FlagCase &c : cases) {
    install(kDefaultEnv);
    c.fn(c.args[0], c.args.size() > 1 ? c.args[1] : 0);
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(flags & c.raised, c.raised) << c.fn.call_text(c.args) << " raised " << flag_names(flags);
    EXPECT_EQ(flags & c.not_raised, 0) << c.fn.call_text(c.args) << " raised " << flag_names(flags);
  }
  install(kDefaultEnv);
}

TEST(Flags, AFlagRaisedBeforeACallStaysRaised) {
  for (int flag : {FE_INVALID, FE_DIVBYZERO, FE_OVERFLOW, FE_UNDERFLOW, FE_INEXACT}) {
    for (const Fn &fn : all_exports()) {
      install(kDefaultEnv);
      std::feraiseexcept(flag);
      fn(3, 2);  // raises nothing but perhaps inexact
      EXPECT_TRUE(std::fetestexcept(flag)) << fn.name() << " cleared " << flag_names(flag);
    }
  }
  install(kDefaultEnv);
}

// The frame quiets a signalling NaN when it widens it (raising invalid); the
// function then returns that quiet NaN.  Pass-through exports hand their
// argument to the runtime directly where the runtime treats a signalling NaN
// exactly so; this checks that it does.
TEST(Flags, SignallingNanComesBackAsTheMatchingQuietNanWithInvalid) {
  const uint64_t snan = 0x7ff0000000000123, qnan = 0x7ff8000000000123;
  double s;
  std::memcpy(&s, &snan, sizeof s);
  for (const Fn &fn : all_exports()) {
    const std::string name = fn.name();
    if (name == "OptFact" || name == "OptFloor" || name == "OptCeil" || name == "OptMinI" || name == "OptMaxI") continue;
    for (const FpEnv &env : all_envs()) {
      install(env);
      const double r = fn(s, s);
      const bool invalid = std::fetestexcept(FE_INVALID);
      uint64_t bits;
      std::memcpy(&bits, &r, sizeof bits);
      EXPECT_EQ(bits, qnan) << name << " in " << describe(env) << " returned " << std::hex << bits;
      EXPECT_TRUE(invalid) << name << " in " << describe(env) << " raised no invalid";
    }
  }
  install(kDefaultEnv);
}

struct TrapCase {
  int unmasked;
  Fn fn;
  std::vector<double> args;
  bool traps;
};

// In a child process: unmask one exception, make the call, and wait for the
// x87 unit (an x87 exception is delivered at the next waiting instruction).
[[noreturn]] void call_unmasked(const TrapCase &c) {
  install(kDefaultEnv);
  feenableexcept(c.unmasked);
  c.fn(c.args[0], c.args.size() > 1 ? c.args[1] : 0);
  asm volatile("fwait");
  std::_Exit(0);
}

TEST(TrapsDeathTest, AnUnmaskedExceptionTrapsExactlyWhereItsConditionOccurs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<TrapCase> cases = {
      {FE_DIVBYZERO, FN(OptCot), {0.0}, true},
      {FE_DIVBYZERO, FN(OptCot), {1.0}, false},
      {FE_DIVBYZERO, FN(OptArcTanH), {1}, true},
      {FE_DIVBYZERO, FN(OptArcTanH), {0.5}, false},
      {FE_DIVBYZERO, FN(OptArcCscH), {+0.0}, true},
      {FE_DIVBYZERO, FN(OptLN), {0.0}, true},  // in the runtime
      {FE_INVALID, FN(OptMinD), {kNaN, 1}, true},
      {FE_INVALID, FN(OptMinD), {1, 2}, false},
      {FE_INVALID, FN(OptFloor), {kNaN}, true},
      {FE_INVALID, FN(OptFloor), {2.5}, false},
      {FE_INVALID, FN(OptCeil), {1e10}, true},
      {FE_INVALID, FN(OptCeil), {2.5}, false},
      {FE_INVALID, FN(OptFact), {kNaN}, true},
      {FE_INVALID, FN(OptFact), {5}, false},
      {FE_INVALID, FN(OptArcCosH), {0.5}, true},
      {FE_INVALID, FN(OptArcCosH), {2}, false},
      {FE_INVALID, FN(OptSin), {kNaN}, false},  // a quiet NaN passes quietly
      {FE_OVERFLOW, FN(OptFact), {171}, true},
      {FE_OVERFLOW, FN(OptFact), {170}, false},
      {FE_OVERFLOW, FN(OptArcSinH), {0x1p1023}, true},
      {FE_OVERFLOW, FN(OptArcSinH), {1e300}, false},
      {FE_OVERFLOW, FN(OptExp), {710}, true},
      {FE_OVERFLOW, FN(OptExp), {700}, false},
  };
  for (const TrapCase &c : cases) {
    const std::string what = c.fn.call_text(c.args) + " with " + flag_names(c.unmasked) + " unmasked";
    if (c.traps) {
      EXPECT_EXIT(call_unmasked(c), ::testing::KilledBySignal(SIGFPE), "") << what;
    } else {
      EXPECT_EXIT(call_unmasked(c), ::testing::ExitedWithCode(0), "") << what;
    }
  }
}

}  // namespace
}  // namespace corvasa_test
