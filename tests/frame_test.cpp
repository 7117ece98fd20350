// SPDX-License-Identifier: MIT
// What every export leaves behind: the caller's control settings, its raised
// status flags, its errno; and the same results on many threads at once.
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fenv.h>
#include <thread>

#include "corvasa.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

// Environments under test: the eight, plus the x87 control word's reserved
// infinity-control bit set, which only OptFloor writes back.
std::vector<std::pair<FpEnv, uint16_t>> frame_envs() {
  std::vector<std::pair<FpEnv, uint16_t>> v;
  for (const FpEnv &env : all_envs()) {
    v.push_back({env, 0});
    v.push_back({env, 0x1000});
  }
  return v;
}

// Every status flag is raised before the call, so a flag the export clears shows up as missing
// afterwards; a flag it newly raises would go unnoticed here.
TEST(Frame, ControlSettingsAreLeftAsFoundAndRaisedFlagsStayRaised) {
  for (const auto &env_and_bits : frame_envs()) {
    const FpEnv env = env_and_bits.first;
    const uint16_t extra = env_and_bits.second;
    for (const Fn &fn : all_exports()) {
      for_each_probe(fn, [&](double a, double b) {
        install(env);
        // OR-ing into the word just installed keeps its precision and rounding fields; extra is
        // either 0 or bit 12.
        set_x87_control_word(static_cast<uint16_t>(x87_control_word() | extra));
        std::feraiseexcept(FE_ALL_EXCEPT);
        const Controls before = controls();
        fn(a, b);
        const Controls after = controls();
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        // Reset only after the flags are read, and before the checks, so that comparing and
        // formatting do not run in the probed environment.
        install(kDefaultEnv);
        EXPECT_EQ(after, before) << fn.call_text({a, b}) << " in " << describe(env) << ": " << describe(before)
                                 << " became " << describe(after);
        EXPECT_EQ(flags, FE_ALL_EXCEPT) << fn.call_text({a, b}) << " in " << describe(env) << " cleared flags";
      });
    }
  }
}

TEST(Frame, ErrnoIsLeftAsTheCallerHadIt) {
  install(kDefaultEnv);
  // A nonzero mark exposes both a call that sets errno and one that zeroes it. The arguments below
  // are a domain error for log and asin and an overflow for exp, where C math functions may set
  // errno.
  errno = 4242;
  OptLN(-1);
  OptArcSin(2);
  OptExp(1000);
  EXPECT_EQ(errno, 4242);
  for (const Fn &fn : all_exports()) {
    for_each_probe(fn, [&](double a, double b) {
      errno = 4242;
      fn(a, b);
      EXPECT_EQ(errno, 4242) << fn.call_text({a, b});
    });
  }
  errno = 0;
  // The comma operator makes the call first and reads errno second.
  EXPECT_EQ((OptLN(0), errno), 0) << "a zero errno must stay zero too";
}

// Every export on every probe argument, in one environment.
std::vector<double> results_in(const FpEnv &env) {
  std::vector<double> out;
  for (const Fn &fn : all_exports()) {
    for_each_probe(fn, [&](double a, double b) {
      // Installed before each call and still in force on return, so the calling thread has to
      // reset its own environment afterwards.
      install(env);
      out.push_back(fn(a, b));
    });
  }
  return out;
}

TEST(Frame, SixteenThreadsInTheirOwnEnvironmentsGetTheSingleThreadResults) {
  const auto &envs = all_envs();
  std::vector<std::vector<double>> want;
  for (const FpEnv &env : envs) want.push_back(results_in(env));

  constexpr int kThreads = 16;
  std::vector<std::string> failures(kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // With eight environments, threads 3 and 11 both take envs[3].
      const FpEnv &env = envs[t % envs.size()];
      const std::vector<double> &w = want[t % envs.size()];
      --waiting;
      while (waiting.load() > 0) std::this_thread::yield();  // start together
      for (int round = 0; round < 20; ++round) {
        const std::vector<double> r = results_in(env);
        for (size_t i = 0; i < w.size(); ++i) {
          if (!same_double(r[i], w[i])) {
            // Each thread writes only its own slot of a vector that is never resized, so no lock
            // is needed; the main thread reads the slots after join.
            failures[t] = "in " + describe(env) + ", call #" + std::to_string(i) + ": " + show(r[i]) +
                          " instead of " + show(w[i]);
            return;
          }
        }
      }
    });
  }
  for (auto &th : threads) th.join();
  install(kDefaultEnv);
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << "thread " << t << " " << failures[t];
}

}  // namespace
}  // namespace corvasa_test
