// Every export against the MPFR model, bit for bit, in all eight
// environments (and at 24-bit precision too where the result must not depend
// on it): special values and thresholds with their neighbours, and random
// arguments from a fixed seed (CORVASA_SEED overrides it).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "model/reference.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

constexpr int kRandomPerEnv = 100000;  // log-uniform over all doubles (a tenth at 24 bits)
constexpr int kInRangePerEnv = 10000;  // uniform over each of the function's interesting ranges

uint64_t seed() {
  const char *s = std::getenv("CORVASA_SEED");
  return s ? std::strtoull(s, nullptr, 0) : 20261222;
}

double from_bits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

std::string hex_args(const std::vector<double> &args) {
  std::string s;
  for (double a : args) {
    uint64_t u;
    std::memcpy(&u, &a, sizeof u);
    char text[32];
    std::snprintf(text, sizeof text, "%s0x%016llx", s.empty() ? "" : ", ", static_cast<unsigned long long>(u));
    s += text;
  }
  return s;
}

// Values where the formulas change behaviour, and the ends of the formats.
std::vector<double> thresholds() {
  return {0.5, 1, 2, 3, 1e-10, 1e-300, 1e300, 1e22, 1e200, 2.5, 3.5, 5.5, 19, 20, 22, 25,
          709.78, 709.782712893384, 710, 710.4758600739439, 711, 745, 746, 170, 170.5, 170.6, 170.6243769563027,
          170.7, 171, 1754, 1754.5, 1754.53, 1755, 1756, 1757, 2147483646.5, 2147483647, 2147483647.5, 2147483647.9,
          2147483648.0, 2147483648.5, 2147483649.0, 1073741823.5, 1073741824, 1073741824.5, 0x1p53 + 2, 0x1p53 + 4,
          16777216.5, 16777217.5, 0x1p24 + 2, 0x1p24 + 4, 2147483640.5,
          1e9, kHalfPi, kPi, 1.0 / 3, 0.9999999999999999, 0x1.fffffffffffffp-1, 0x1.0000000000001p0};
}

// values, then each centre with its two neighbours, then all of them negated.
std::vector<double> signed_with_neighbours(std::vector<double> values, const std::vector<double> &centres) {
  for (double c : centres) {
    values.push_back(c);
    values.push_back(std::nextafter(c, 0.0));
    values.push_back(std::nextafter(c, kInf));
  }
  const size_t n = values.size();
  for (size_t i = 0; i < n; ++i) values.push_back(-values[i]);
  return values;
}

// +-0, +-inf, NaNs (quiet, signalling, negative, with payload), every power
// of two from 2^-1074 to 2^1023 with its neighbours, the thresholds with
// theirs, all in both signs.
const std::vector<double> &special_values() {
  static const std::vector<double> values = [] {
    std::vector<double> centres = thresholds();
    for (int e = -1074; e <= 1023; ++e) centres.push_back(std::ldexp(1.0, e));
    centres.push_back(kMax);
    return signed_with_neighbours({0.0, kInf, kNaN, from_bits(0x7ff0000000000001), from_bits(0xfff8000000000000),
                                   from_bits(0x7ff8000000000123), from_bits(0x000fffffffffffff), 0x1p-1022},
                                  centres);
  }();
  return values;
}

// The smaller set whose pairs the two-argument exports get.
const std::vector<double> &pair_values() {
  static const std::vector<double> values = [] {
    std::vector<double> v = {0.0, kInf, kNaN, from_bits(0x7ff0000000000001), kMinSubnormal, 0x1p-1022, kMax,
                             0x1p-1074, 0x1p-1024, 0x1p-26, 0x1p26, 0x1p53, 0x1p63, 0x1p64, 0.1};
    for (double t : thresholds()) v.push_back(t);
    return signed_with_neighbours(v, {0.5, 1.0, 2.0, 1e300});
  }();
  return values;
}

const std::vector<double> &int_values() {
  static const std::vector<double> values = {-2147483648.0, -2147483647, -1073741824, -2, -1, 0, 1, 2,
                                             1073741824,    2147483646,  2147483647};
  return values;
}

struct Range {
  double lo, hi;
  int count = kInRangePerEnv;  // samples per environment
};

// Uniform ranges where each function does something worth sampling densely.
std::vector<Range> interesting(const std::string &name) {
  static const std::map<std::string, std::vector<Range>> ranges = {
      {"OptExp", {{-750, 720}}},
      {"OptLN", {{0, 10}, {0.9, 1.1}}},
      {"OptLog10", {{0, 10}, {0.9, 1.1}}},
      {"OptPower", {{-10, 10}}},
      {"OptSin", {{-10, 10}}}, {"OptCos", {{-10, 10}}}, {"OptTan", {{-10, 10}}},
      {"OptCot", {{-10, 10}}}, {"OptCsc", {{-10, 10}}}, {"OptSec", {{-10, 10}}},
      {"OptArcSin", {{-1.1, 1.1}}}, {"OptArcCos", {{-1.1, 1.1}}}, {"OptArcTan", {{-10, 10}}},
      {"OptSinH", {{-720, 720}}}, {"OptCosH", {{-720, 720}}}, {"OptTanH", {{-25, 25}}},
      {"OptCotH", {{-25, 25}}}, {"OptCscH", {{-720, 720}}}, {"OptSecH", {{-720, 720}}},
      {"OptArcCot", {{-3, 3}}}, {"OptArcCsc", {{-3, 3}}}, {"OptArcSec", {{-3, 3}}},
      {"OptArcSinH", {{-10, 10}, {-0x1p34, 0x1p34}}},
      {"OptArcCosH", {{0.9, 10}, {-0x1p34, 0x1p34}}},
      {"OptArcTanH", {{-1.1, 1.1}}},
      {"OptArcCotH", {{-10, 10}}},
      {"OptArcCscH", {{-3, 3}, {-0x1p-24, 0x1p-24}}},
      {"OptArcSecH", {{-3, 3}, {-0x1p-24, 0x1p-24}}},
      {"OptFloor", {{-10, 10}, {-0x1p32, 0x1p32}, {0x1p24 - 8, 0x1p24 + 8}, {-0x1p24 - 8, -0x1p24 + 8}}},
      {"OptCeil", {{-10, 10}, {-0x1p32, 0x1p32}, {0x1p24 - 8, 0x1p24 + 8}, {-0x1p24 - 8, -0x1p24 + 8}}},
      {"OptMinD", {{-3, 3}}}, {"OptMaxD", {{-3, 3}}},
      {"OptFact", {{-2, 180}, {1750, 1760, 1000}}},  // the latter up to 1760 steps each
  };
  auto it = ranges.find(name);
  return it == ranges.end() ? std::vector<Range>{} : it->second;
}

// The argument lists one export is compared on in one environment.
std::vector<std::vector<double>> arguments(const Fn &fn, const FpEnv &env, std::mt19937_64 &rng) {
  const int random = env.precision == 24 ? kRandomPerEnv / 10 : kRandomPerEnv;
  const std::string name = fn.name();
  const bool ints = name == "OptMinI" || name == "OptMaxI";
  std::vector<std::vector<double>> out;
  auto random_double = [&] { return from_bits(rng()); };  // uniform bits: log-uniform magnitudes
  auto random_int = [&] { return static_cast<double>(static_cast<int32_t>(rng())); };
  const std::vector<Range> ranges = interesting(name);
  auto uniform = [&](const Range &r) { return r.lo + (r.hi - r.lo) * std::uniform_real_distribution<double>(0, 1)(rng); };

  if (fn.arity() == 1) {
    for (double v : special_values()) out.push_back({v});
    for (int i = 0; i < random; ++i) out.push_back({random_double()});
    for (const Range &r : ranges)
      for (int i = 0; i < r.count; ++i) out.push_back({uniform(r)});
  } else if (ints) {
    for (double a : int_values())
      for (double b : int_values()) out.push_back({a, b});
    for (int i = 0; i < random; ++i) out.push_back({random_int(), random_int()});
  } else {
    for (double a : pair_values())
      for (double b : pair_values()) out.push_back({a, b});
    for (int i = 0; i < random; ++i) out.push_back({random_double(), random_double()});
    for (const Range &r : ranges)
      for (int i = 0; i < r.count; ++i) out.push_back({uniform(r), uniform(r)});
  }
  return out;
}

// The eight, and for floor, ceiling and the factorial the four directions at
// 24 bits, where their results are exact or the loop must still end.
std::vector<FpEnv> envs_for(const std::string &name) {
  std::vector<FpEnv> envs = all_envs();
  if (name == "OptFloor" || name == "OptCeil" || name == "OptFact")
    for (const FpEnv &env : envs_at(24)) envs.push_back(env);
  return envs;
}

class Differential : public ::testing::TestWithParam<Fn> {};

TEST_P(Differential, MatchesTheModelBitForBitInEveryEnvironment) {
  const Fn &fn = GetParam();
  ASSERT_TRUE(corvasa_model::knows(fn.name()));
  std::mt19937_64 rng(seed() ^ std::hash<std::string>{}(fn.name()));
  int failures = 0;
  size_t compared = 0;
  const std::vector<FpEnv> envs = envs_for(fn.name());
  for (const FpEnv &env : envs) {
    for (const std::vector<double> &args : arguments(fn, env, rng)) {
      const double a = args[0], b = args.size() > 1 ? args[1] : 0;
      const Observed got = observe(fn, a, b, env);
      const double want = corvasa_model::evaluate(fn.name(), a, b, env);
      ++compared;
      if (same_double(got.result, want) && got.left_environment_alone()) continue;
      ADD_FAILURE() << fn.call_text(args) << " = " << fn.name() << "(" << hex_args(args) << ") in " << describe(env)
                    << "\n  library " << show(got.result) << "\n  model   " << show(want) << "\n  controls "
                    << describe(got.before) << " -> " << describe(got.after) << ", errno " << kErrnoMark << " -> "
                    << got.errno_after << "\n  seed " << seed();
      if (++failures == 10) return;
    }
  }
  install(kDefaultEnv);
  std::printf("%s: %zu comparisons, %zu per environment\n", fn.name(), compared, compared / envs.size());
}

INSTANTIATE_TEST_SUITE_P(AllExports, Differential, ::testing::ValuesIn(all_exports()),
                         [](const ::testing::TestParamInfo<Fn> &info) { return std::string(info.param.name()); });

}  // namespace
}  // namespace corvasa_test
