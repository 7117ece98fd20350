// SPDX-License-Identifier: MIT
// The four builds side by side: this x86-64 library, the i386 one and both
// Corvasa.dlls (32-bit and 64-bit) under Wine each run corvasa_dump on the
// same arguments, and
//   - every export gives the same bits (NaN payloads and signs of zero
//     included) and raises the same flags on all four, matching the MPFR
//     model, in all eight environments;
//   - each DLL's math runtime is correctly rounded on the published hard
//     cases and on random arguments, with the flags MPFR gives.
// The other builds are found where tools/setup puts them (build/linux-x86,
// build/win32, build/win64); a test whose builds are missing is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/reference.h"
#include "model/runtime_model.h"
#include "support/arguments.h"
#include "support/bits.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

struct Call {
  uint8_t ordinal;  // 1..35
  uint8_t env;      // as corvasa_dump reads it
  double a, b;
};

struct Result {
  uint64_t bits;
  uint8_t flags;
};

bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Runs a dump program (a command prefix: the program, or Wine and it) on
// the calls; one result per environment a call names.
std::vector<Result> run_dump(const std::string &command, const std::vector<Call> &calls, const std::string &tag) {
  const std::string in = std::string(CORVASA_TARGETS_WORK) + "/" + tag + ".in",
                    out = std::string(CORVASA_TARGETS_WORK) + "/" + tag + ".out";
  {
    std::ofstream f(in, std::ios::binary);
    for (const Call &c : calls) {
      unsigned char rec[24] = {};
      rec[0] = c.ordinal;
      rec[1] = c.env;
      std::memcpy(rec + 8, &c.a, 8);
      std::memcpy(rec + 16, &c.b, 8);
      f.write(reinterpret_cast<const char *>(rec), sizeof rec);
    }
  }
  const std::string cmd = command + " '" + in + "' '" + out + "'";
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << cmd;
    return {};
  }
  std::vector<Result> results;
  std::ifstream f(out, std::ios::binary);
  unsigned char res[16];
  while (f.read(reinterpret_cast<char *>(res), sizeof res)) {
    Result r;
    std::memcpy(&r.bits, res, 8);
    r.flags = res[8];
    results.push_back(r);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return results;
}

// The DLLs, each with its dump program and the Wine prefix it runs in.
struct Dll {
  const char *name, *dump, *wine_arch, *wine_prefix;
  std::string command() const {
    return std::string(CORVASA_WINE_RUN) + " --arch " + wine_arch + " --prefix '" + wine_prefix + "' '" + dump + "'";
  }
};
const Dll kDlls[] = {{"Corvasa.dll (x86)", CORVASA_WIN32_DUMP, "win32", CORVASA_WINE_PREFIX},
                     {"Corvasa.dll (x64)", CORVASA_WIN64_DUMP, "win64", CORVASA_WINE64_PREFIX}};

std::string flag_text(uint8_t f) {
  std::string s;
  for (auto [bit, n] : {std::pair{1, "invalid"}, {4, "divide-by-zero"}, {8, "overflow"}, {16, "underflow"}, {32, "inexact"}})
    if (f & bit) s += s.empty() ? n : std::string(" ") + n;
  return s.empty() ? "none" : s;
}

// The environment of call env (0..7) in the dump's encoding.
FpEnv env_of(unsigned env) {
  static const int rounding[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  return {rounding[env & 3], env & 4 ? 64 : 53};
}

int ordinal_of(const char *name) {
  const std::vector<Fn> &all = all_exports();
  for (size_t i = 0; i < all.size(); ++i)
    if (std::strcmp(all[i].name(), name) == 0) return static_cast<int>(i) + 1;
  return 0;
}

TEST(Targets, EveryExportGivesTheSameBitsOnEveryTarget) {
  // About 20,000 arguments per export: its special values and thresholds
  // with their neighbours, 4,000 of random bits, 2,000 in each of its ranges.
  std::vector<Call> calls;
  for (const Fn &fn : all_exports()) {
    std::mt19937_64 rng(20261222 ^ std::hash<std::string>{}(fn.name()));
    for (const std::vector<double> &args : arguments(fn, rng, 4000, 0.2))
      calls.push_back({static_cast<uint8_t>(ordinal_of(fn.name())), 0xff, args[0], args.size() > 1 ? args[1] : 0});
  }
  const std::vector<Result> x64 = run_dump(CORVASA_X64_DUMP, calls, "same-bits-x64");
  ASSERT_EQ(x64.size(), calls.size() * 8);
  struct Other {
    const char *name;
    std::vector<Result> results;
  };
  std::vector<Other> others;
  if (exists(CORVASA_X86_DUMP)) others.push_back({"i386", run_dump(CORVASA_X86_DUMP, calls, "same-bits-x86")});
  for (const Dll &dll : kDlls)
    if (exists(dll.dump)) others.push_back({dll.name, run_dump(dll.command(), calls, std::string("same-bits-") + dll.wine_arch)});
  for (const Other &o : others) ASSERT_EQ(o.results.size(), x64.size()) << o.name;

  int failures = 0;
  for (size_t i = 0; i < calls.size() && failures < 20; ++i) {
    const Fn &fn = all_exports()[calls[i].ordinal - 1];
    for (unsigned env = 0; env < 8; ++env) {
      const Result &mine = x64[i * 8 + env];
      auto call = [&] { return fn.call_text({calls[i].a, calls[i].b}) + " in " + describe(env_of(env)); };
      // The differential test holds x86-64 to the model on many more
      // arguments; here every seventh call shows it directly.
      if ((i * 8 + env) % 7 == 0) {
        const double model = corvasa_model::evaluate(fn.name(), calls[i].a, calls[i].b, env_of(env));
        if (!same_double(from_bits(mine.bits), model)) {
          ADD_FAILURE() << call() << ": x86-64 " << show(from_bits(mine.bits)) << ", model " << show(model);
          ++failures;
        }
      }
      // The platforms' own math functions differ; the library's do not.
      const std::string runtime = runtime_function_of(fn.name());
      if (!runtime.empty() && !runtime_is_builtin(runtime)) continue;
      for (const Other &o : others) {
        const Result &r = o.results[i * 8 + env];
        if (r.bits != mine.bits || r.flags != mine.flags) {
          ADD_FAILURE() << call() << ": x86-64 " << show(from_bits(mine.bits)) << " [" << flag_text(mine.flags) << "], "
                        << o.name << " " << show(from_bits(r.bits)) << " [" << flag_text(r.flags) << "]";
          ++failures;
        }
      }
    }
  }
  std::printf("%zu calls in 8 environments on x86-64", calls.size());
  for (const Other &o : others) std::printf(", %s", o.name);
  std::printf("\n");
  // Incomplete but not failed: what was there agreed.
  if (others.size() < 3 && !HasFailure())
    GTEST_SKIP() << "missing some of the other builds: build the linux-x86, win32 and win64 presets";
}

// The runtime of one DLL against MPFR: the hard cases and 20,000 random
// arguments per function, in the four rounding directions.
void check_runtime_of(const Dll &dll) {
  std::vector<Call> calls;
  std::mt19937_64 rng(20261222);
  for (const RuntimeInfo &f : runtime_functions()) {
    if (!runtime_is_builtin(f.name)) continue;
    const uint8_t ordinal = static_cast<uint8_t>(ordinal_of(f.export_name));
    for (const auto &[x, y] : hard_cases(f.name)) calls.push_back({ordinal, 0xfe, x, y});
    for (int i = 0; i < 20000; ++i) {
      uint64_t a = rng(), b = rng();
      double x, y;
      std::memcpy(&x, &a, 8);
      std::memcpy(&y, &b, 8);
      if (f.call2) y = std::ldexp(static_cast<double>(static_cast<int32_t>(b)), -20);  // |y| < 2048
      calls.push_back({ordinal, 0xfe, x, y});
    }
  }
  const std::vector<Result> results = run_dump(dll.command(), calls, std::string("runtime-") + dll.wine_arch);
  ASSERT_EQ(results.size(), calls.size() * 4) << dll.name;
  int failures = 0;
  for (size_t i = 0; i < calls.size() && failures < 20; ++i) {
    const std::string export_name = all_exports()[calls[i].ordinal - 1].name();
    const RuntimeInfo *info = nullptr;
    for (const RuntimeInfo &r : runtime_functions())
      if (export_name == r.export_name) info = &r;
    for (unsigned env = 0; env < 4; ++env) {
      const Rounded want = correctly_rounded(info->fn, calls[i].a, calls[i].b, env_of(env).rounding);
      const Result &got = results[i * 4 + env];
      // (FE_* are the x87 status word's bits.)
      if (same_double(from_bits(got.bits), want.value) && got.flags == want.flags) continue;
      ADD_FAILURE() << export_name << "(" << std::hexfloat << calls[i].a << ", " << calls[i].b << std::defaultfloat
                    << ") in " << describe(env_of(env)) << ": " << dll.name << " " << show(from_bits(got.bits)) << " ["
                    << flag_text(got.flags) << "], MPFR " << show(want.value) << " [" << flag_names(want.flags) << "]";
      ++failures;
    }
  }
  std::printf("%zu calls in 4 directions on %s\n", calls.size(), dll.name);
}

TEST(Targets, TheDllsRuntimeIsCorrectlyRounded) {
  int checked = 0;
  for (const Dll &dll : kDlls) {
    if (!exists(dll.dump)) continue;
    SCOPED_TRACE(dll.name);
    check_runtime_of(dll);
    ++checked;
  }
  if (checked < 2 && !HasFailure()) GTEST_SKIP() << "missing a Windows build: build the win32 and win64 presets";
}

}  // namespace
}  // namespace corvasa_test
