// SPDX-License-Identifier: MIT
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
#include "support/arguments.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

constexpr int kRandomPerEnv = 100000;  // log-uniform over all doubles (a tenth at 24 bits)

uint64_t seed() {
  const char *s = std::getenv("CORVASA_SEED");
  return s ? std::strtoull(s, nullptr, 0) : 20261222;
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
    for (const std::vector<double> &args :
         arguments(fn, rng, env.precision == 24 ? kRandomPerEnv / 10 : kRandomPerEnv, 1)) {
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
