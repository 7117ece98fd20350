// SPDX-License-Identifier: MIT
// The library's math runtime against MPFR: every result correctly rounded
// in each of the four rounding directions, with exactly the flags the
// result calls for, whatever the x87 precision setting and MXCSR hold.
// The runtime is reached through its pass-through exports, which hand the
// argument over and return the result unchanged.
//
// Arguments: the published hard-to-round cases (tests/data/hard-cases, and
// their negations), random doubles (uniform bit patterns, so log-uniform
// magnitudes) and dense samples of the ranges where each function is hard.
// CORVASA_RUNTIME_RANDOM sets the random count per direction (default
// 10^6), CORVASA_SEED the seed.
#include <fenv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "model/runtime_model.h"
#include "support/bits.h"
#include "support/check.h"
#include "support/fp_env.h"
#include "runtime/runtime.h"
#include "runtime/runtime_paths.h"

namespace corvasa_test {
namespace {

uint64_t seed() {
  const char *s = std::getenv("CORVASA_SEED");
  return s ? std::strtoull(s, nullptr, 0) : 20261222;
}

long random_count() {
  const char *s = std::getenv("CORVASA_RUNTIME_RANDOM");
  return s ? std::strtol(s, nullptr, 0) : 1000000;
}

// The x87 precision settings and MXCSR contents the calls are made under,
// in turn: the result must not depend on them.  MXCSR with every mask set
// and each rounding field, FTZ and DAZ; as Free Pascal and Delphi start
// (0x1900: invalid, divide-by-zero and overflow unmasked); and with every
// exception unmasked but precision, so that any other SSE exception the
// fast paths raised would trap.
struct Surroundings {
  uint16_t precision_control;  // x87 PC field
  uint32_t mxcsr;              // control bits only
};
constexpr uint32_t kFtzDaz = 0x8040, kOnlyPrecisionMasked = 0x1000;
constexpr Surroundings kSurroundings[] = {
    {0x0200, 0x1f80}, {0x0300, 0x1f80}, {0x0000, 0x1f80}, {0x0200, 0x1f80 | 0x2000 | kFtzDaz},
    {0x0300, 0x1f80 | 0x4000}, {0x0200, 0x1f80 | 0x6000 | kFtzDaz}, {0x0300, 0x1900},
    {0x0200, kOnlyPrecisionMasked | 0x2000}, {0x0000, kOnlyPrecisionMasked | 0x4000 | kFtzDaz},
    {0x0300, kOnlyPrecisionMasked | 0x6000},
};

// The ways into a function: the pass-through export, and the runtime's
// integer and FMA fast paths called directly (the export takes the one the
// CPU runs).
struct Path {
  const char *name;
  double (*call1)(double);
  double (*call2)(double, double);
};

std::vector<Path> paths_of(const RuntimeInfo &f) {
  namespace rt = corvasa::runtime;
  std::vector<Path> v = {{"export", f.call1, f.call2}};
  const RuntimePaths p = runtime_paths(f.fn);
  v.push_back({"integer path", p.integer1, p.integer2});
  if ((p.fma1 || p.fma2) && rt::cpu_runs_fma()) v.push_back({"FMA path", p.fma1, p.fma2});
  return v;
}

struct Outcome {
  double value;
  int x87_flags;
  uint32_t sse_flags;
};

Outcome call(const Path &p, double x, double y, int rounding, const Surroundings &s) {
  install({rounding, 53});
  set_x87_control_word(static_cast<uint16_t>((x87_control_word() & ~0x0300) | s.precision_control));
  set_mxcsr(s.mxcsr);
  const double r = p.call1 ? p.call1(x) : p.call2(x, y);
  const uint32_t sse = mxcsr() & 0x3f;
  const int x87 = x87_status_flags() & FE_ALL_EXCEPT;
  install(kDefaultEnv);
  return {r, x87, sse};
}

const char *direction(int rounding) {
  return rounding == FE_TONEAREST ? "nearest" : rounding == FE_DOWNWARD ? "down" : rounding == FE_UPWARD ? "up" : "zero";
}

// What a path may leave in MXCSR: nothing but the precision flag, and that
// only for an inexact result.
bool sse_trace_allowed(uint32_t sse_flags, int want_flags) {
  return sse_flags == 0 || (sse_flags == FE_INEXACT && (want_flags & FE_INEXACT));
}

// Checks every argument pair in one rounding direction, through every path;
// reports the first few mismatches and returns how many arguments were
// checked.
class Checker {
 public:
  Checker(const RuntimeInfo &f, int rounding) : f_(f), paths_(paths_of(f)), rounding_(rounding) {}

  void operator()(double x, double y = 0) {
    const Rounded want = correctly_rounded(f_.fn, x, y, rounding_);
    const Surroundings &s = kSurroundings[count_ % std::size(kSurroundings)];
    ++count_;
    for (const Path &p : paths_) {
      const Outcome got = call(p, x, y, rounding_, s);
      const bool same = std::isnan(want.value) ? std::isnan(got.value) : bits(got.value) == bits(want.value);
      if (same && got.x87_flags == want.flags && sse_trace_allowed(got.sse_flags, want.flags)) continue;
      if (++failures_ > 10) return;
      char text[256];
      if (f_.call2)
        std::snprintf(text, sizeof text, "%s(%a, %a)", f_.name, x, y);
      else
        std::snprintf(text, sizeof text, "%s(%a)", f_.name, x);
      ADD_FAILURE() << text << " through the " << p.name << ", rounding " << direction(rounding_) << ", mxcsr "
                    << std::hex << s.mxcsr << std::dec << "\n  got      " << show(got.value) << "  "
                    << flag_names(got.x87_flags) << ", MXCSR " << flag_names(static_cast<int>(got.sse_flags))
                    << "\n  expected " << show(want.value) << "  " << flag_names(want.flags);
    }
  }

  long count() const { return count_; }
  size_t path_count() const { return paths_.size(); }

 private:
  const RuntimeInfo &f_;
  std::vector<Path> paths_;
  int rounding_;
  long count_ = 0;
  int failures_ = 0;
};

// Random arguments for each function: a share of plain random doubles, and
// samples of the ranges that matter.
using Sampler = std::function<void(std::mt19937_64 &, Checker &)>;

double uniform(std::mt19937_64 &g, double lo, double hi) {
  return lo + (hi - lo) * std::uniform_real_distribution<double>(0, 1)(g);
}

// 1 + d or 1 - d with d log-uniform in [2^-53, 2^-1].
double near_one(std::mt19937_64 &g) {
  const double d = std::ldexp(uniform(g, 1, 2), -static_cast<int>(g() % 53) - 1);
  return g() & 1 ? 1 + d : 1 - d;
}

// A value of either sign in (-2^k, 2^k), k uniform in [lo, hi).
double scaled(std::mt19937_64 &g, int lo, int hi) {
  return std::ldexp(uniform(g, -1, 1), lo + static_cast<int>(g() % static_cast<uint64_t>(hi - lo)));
}

// Within a few thousand ulps of k pi/2, k up to 2^40: where the reduction
// cancels most.
double near_quarter_turn(std::mt19937_64 &g) {
  const long double k = std::ldexp(1.0L, static_cast<int>(g() % 41)) * uniform(g, 1, 2);
  const double x = static_cast<double>(std::floor(k) * 1.5707963267948966192313216916397514L);
  const int64_t ulps = static_cast<int64_t>(g() % 8192) - 4096;
  return (g() & 1 ? 1 : -1) * from_bits(bits(x) + static_cast<uint64_t>(ulps));
}

Sampler ranges(RuntimeFn fn) {
  switch (fn) {
    case RuntimeFn::exp:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 4) {
          case 0: check(uniform(g, -746, 710)); break;
          case 1: check(uniform(g, 705, 710)); break;    // overflow
          case 2: check(uniform(g, -746, -705)); break;  // subnormal results
          default: check(std::ldexp(uniform(g, -2, 2), -static_cast<int>(g() % 60))); break;  // near 0
        }
      };
    case RuntimeFn::log:
    case RuntimeFn::log10:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 3) {
          case 0: check(near_one(g)); break;
          case 1: check(uniform(g, 0, 10)); break;
          default: check(from_bits(g() >> 12)); break;  // subnormal
        }
      };
    case RuntimeFn::pow:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 6) {
          case 0: check(near_one(g), uniform(g, -1e6, 1e6)); break;
          case 1: check(near_one(g), std::ldexp(uniform(g, -1, 1), static_cast<int>(g() % 64))); break;
          case 2: check(uniform(g, 0, 10), std::round(uniform(g, -60, 60))); break;  // integer powers
          case 3: check(uniform(g, -10, 10), std::round(uniform(g, -120, 120)) / 2); break;  // and half-integers
          case 4: check(uniform(g, 0, 100), uniform(g, -200, 200)); break;
          default: check(from_bits(g()), uniform(g, -4, 4)); break;
        }
      };
    case RuntimeFn::sin:
    case RuntimeFn::cos:
    case RuntimeFn::tan:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 4) {
          case 0: check(uniform(g, -10, 10)); break;
          case 1: check(near_quarter_turn(g)); break;
          case 2: check(scaled(g, 0, 1024)); break;  // up to DBL_MAX
          default: check(scaled(g, -39, 1)); break;  // near 0
        }
      };
    case RuntimeFn::asin:
    case RuntimeFn::acos:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 3) {
          case 0: check(uniform(g, -1, 1)); break;
          case 1: check(g() & 1 ? near_one(g) : -near_one(g)); break;  // beyond 1 too
          default: check(scaled(g, -59, 1)); break;
        }
      };
    case RuntimeFn::atan:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 3) {
          case 0: check(uniform(g, -10, 10)); break;
          case 1: check(g() & 1 ? near_one(g) : -near_one(g)); break;
          default: check(scaled(g, -70, 70)); break;
        }
      };
    case RuntimeFn::sinh:
    case RuntimeFn::cosh:
    case RuntimeFn::tanh:
      return [](std::mt19937_64 &g, Checker &check) {
        switch (g() % 4) {
          case 0: check(uniform(g, -30, 30)); break;
          case 1: check(g() & 1 ? uniform(g, 705, 711) : -uniform(g, 705, 711)); break;  // overflow
          case 2: check(scaled(g, -59, 1)); break;  // near 0
          default: check(from_bits(g() >> 11)); break;  // subnormal and tiny
        }
      };
    default:
      return [](std::mt19937_64 &g, Checker &check) { check(from_bits(g())); };
  }
}

struct Param {
  const RuntimeInfo *f;
  int rounding;
};

std::string param_name(const ::testing::TestParamInfo<Param> &info) {
  return std::string(info.param.f->name) + "_" + direction(info.param.rounding);
}

// Keeps the test list free of the parameter's bytes, which hold a pointer.
void PrintTo(const Param &p, std::ostream *os) { *os << p.f->name << " " << direction(p.rounding); }

std::vector<Param> params() {
  std::vector<Param> v;
  for (const RuntimeInfo &f : runtime_functions()) {
    if (!runtime_is_builtin(f.name)) continue;
    for (int r : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) v.push_back({&f, r});
  }
  return v;
}

class Runtime : public ::testing::TestWithParam<Param> {};

TEST_P(Runtime, HardCasesAreCorrectlyRounded) {
  const Param p = GetParam();
  const auto cases = hard_cases(p.f->name);
  ASSERT_FALSE(cases.empty()) << "no hard cases for " << p.f->name;
  Checker check(*p.f, p.rounding);
  for (const auto &[x, y] : cases) check(x, y);
  std::printf("%s %s: %ld hard cases, %zu paths\n", p.f->name, direction(p.rounding), check.count(), check.path_count());
}

TEST_P(Runtime, RandomArgumentsAreCorrectlyRounded) {
  const Param p = GetParam();
  std::mt19937_64 g(seed() ^ std::hash<std::string>{}(p.f->name) ^ static_cast<uint64_t>(p.rounding));
  Checker check(*p.f, p.rounding);
  const Sampler sample = ranges(p.f->fn);
  const long n = random_count();
  for (long i = 0; i < n; ++i) {
    if (i % 4 == 0)
      check(from_bits(g()), from_bits(g()));
    else
      sample(g, check);
  }
  std::printf("%s %s: %ld random arguments, seed %llu\n", p.f->name, direction(p.rounding), check.count(),
              static_cast<unsigned long long>(seed()));
}

// Zeros, infinities, NaNs, +-1, the ends of the formats, and (for pow)
// every pair of them and of integer and half-integer exponents: the values
// C's Annex F gives, with their flags.
TEST_P(Runtime, SpecialValuesAndTheirFlags) {
  const Param p = GetParam();
  const double inf = __builtin_inf(), nan = __builtin_nan("");
  std::vector<double> values = {0.0,  inf,     nan,    1.0,    2.0,     0.5,         3.0,     0x1p-1074, 0x1p-1022,
                                0x1.fffffffffffffp+1023, 0x1.fffffffffffffp-1, 0x1.0000000000001p0, 1e-300, 1e300,
                                0x1p-26, 0x1p-54, 709.782712893384, 710.4758600739439, 745.1332191019412, 20, 40};
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) values.push_back(-values[i]);
  Checker check(*p.f, p.rounding);
  if (p.f->call2) {
    std::vector<double> exponents = values;
    for (double e : {1.5, 0.25, 63.0, 64.0, 1075.0, 1e10, 0x1p53, 0x1p53 + 2, 0x1.8p52}) {
      exponents.push_back(e);
      exponents.push_back(-e);
    }
    for (double x : values)
      for (double y : exponents) check(x, y);
  } else {
    for (double x : values) check(x);
  }
  std::printf("%s %s: %ld special arguments\n", p.f->name, direction(p.rounding), check.count());
}

// The FMA paths where the CPU runs them, unless the build takes the integer
// paths everywhere; chosen once.
TEST(FastPaths, TheChoiceFollowsTheCpu) {
  namespace rt = corvasa::runtime;
  const bool want = rt::cpu_runs_fma() && !CORVASA_FAST_PATHS_INTEGER;
  EXPECT_EQ(rt::fma_fast_paths(), want);
  EXPECT_EQ(rt::chosen_fast_paths, want ? rt::kFmaFastPaths : rt::kIntegerFastPaths);
  std::printf("this CPU %s FMA; the runtime takes the %s fast paths\n", rt::cpu_runs_fma() ? "runs" : "does not run",
              want ? "FMA" : "integer");
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, Runtime, ::testing::ValuesIn(params()), param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Runtime);

}  // namespace
}  // namespace corvasa_test
