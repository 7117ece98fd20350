// SPDX-License-Identifier: MIT
// Loading and unloading the library leaves the loading thread's control
// settings alone, and a thread that existed before the load can call it.
// This program does not link the library: it loads it.
#include <dlfcn.h>

#include <atomic>
#include <thread>

#include "corvasa.h"  // declarations only: the library is not linked
#include "support/exports.h"

#include <gtest/gtest.h>

namespace corvasa_test {
namespace {

TEST(Loading, DlopenAndDlcloseLeaveTheControlWordUnchanged) {
  // 0x0A7F is 53-bit precision rounding upward; 0x067F downward; 0x037F the
  // Linux default; 0x1E7F toward zero with the reserved bit.
  for (uint16_t cw : {0x027F, 0x0A7F, 0x067F, 0x037F, 0x1E7F}) {
    install(kDefaultEnv);
    set_x87_control_word(cw);
    const Controls before = controls();
    void *lib = dlopen(CORVASA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_EQ(controls(), before) << "after dlopen: " << describe(controls());

    auto floor_fn = reinterpret_cast<int32_t (*)(double)>(dlsym(lib, "OptFloor"));
    ASSERT_NE(floor_fn, nullptr);
    EXPECT_EQ(floor_fn(2.5), 2);
    EXPECT_EQ(controls(), before) << "after OptFloor: " << describe(controls());
    EXPECT_EQ(dlsym(lib, "optfloor"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(dlsym(lib, "OptFLOOR"), nullptr);
    EXPECT_EQ(dlsym(lib, "OptFloor2"), nullptr);

    EXPECT_EQ(dlclose(lib), 0);
    EXPECT_EQ(controls(), before) << "after dlclose: " << describe(controls());
  }
  install(kDefaultEnv);
}

std::vector<Fn> exports_of(void *library) {
#define FROM_LIBRARY(f) RESOLVED_FN(library, f),
  return {CORVASA_TEST_EXPORTS(FROM_LIBRARY)};
#undef FROM_LIBRARY
}

// Every export on every probe argument, in the calling thread's environment
// as it is; false if a call changed the control settings.
bool call_every_export(const std::vector<Fn> &fns, std::vector<double> *results) {
  const Controls before = controls();
  for (const Fn &fn : fns) {
    bool kept = true;
    for_each_probe(fn, [&](double a, double b) {
      results->push_back(fn(a, b));
      kept = kept && controls() == before;
    });
    if (!kept) return false;
  }
  return true;
}

// A thread that exists before the load, in an environment of its own (24-bit
// precision, rounding upward, the reserved bit set), calls every export once
// the library is loaded, and gets what a thread started afterwards gets.
TEST(Loading, AThreadStartedBeforeTheLoadCallsEveryExportInItsOwnEnvironment) {
  const FpEnv env{FE_UPWARD, 24};
  auto enter = [&] {
    install(env);
    set_x87_control_word(static_cast<uint16_t>(x87_control_word() | 0x1000));
  };
  std::atomic<void *> loaded{nullptr};
  std::vector<double> early_results;
  bool early_kept = false;
  std::thread early([&] {
    enter();
    while (!loaded.load()) std::this_thread::yield();
    early_kept = call_every_export(exports_of(loaded.load()), &early_results);
  });

  void *lib = dlopen(CORVASA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  loaded = lib;
  early.join();

  std::vector<double> later_results;
  bool later_kept = false;
  std::thread later([&] {
    enter();
    later_kept = call_every_export(exports_of(lib), &later_results);
  });
  later.join();
  EXPECT_TRUE(early_kept) << "a call changed the early thread's control settings";
  EXPECT_TRUE(later_kept);
  ASSERT_EQ(early_results.size(), later_results.size());
  for (size_t i = 0; i < early_results.size(); ++i)
    EXPECT_TRUE(same_double(early_results[i], later_results[i]))
        << "call #" << i << ": " << show(early_results[i]) << " in the early thread, " << show(later_results[i]);
  EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace
}  // namespace corvasa_test
