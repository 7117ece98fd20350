// Loading and unloading the library leaves the loading thread's control
// settings alone.  This program does not link the library: it loads it.
#include <dlfcn.h>

#include "support/fp_env.h"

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

}  // namespace
}  // namespace corvasa_test
