#include "fp_env.h"

#include <cstdio>

namespace corvasa_test {

const std::vector<FpEnv> &all_envs() {
  static const std::vector<FpEnv> envs = [] {
    std::vector<FpEnv> v;
    for (int precision : {53, 64})
      for (int rounding : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) v.push_back({rounding, precision});
    return v;
  }();
  return envs;
}

std::string describe(const FpEnv &env) {
  const char *dir = env.rounding == FE_TONEAREST ? "nearest"
                    : env.rounding == FE_DOWNWARD ? "down"
                    : env.rounding == FE_UPWARD   ? "up"
                                                  : "zero";
  return std::string(dir) + "/" + std::to_string(env.precision);
}

uint16_t x87_control_word() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void set_x87_control_word(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

uint32_t mxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v));
  return v;
}

void install(const FpEnv &env) {
  std::fesetenv(FE_DFL_ENV);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(env.rounding);
  const uint16_t pc = env.precision == 53 ? 0x0200 : 0x0300;
  set_x87_control_word(static_cast<uint16_t>((x87_control_word() & ~0x0300) | pc));
}

Controls controls() { return {x87_control_word(), mxcsr() & ~0x3Fu}; }

std::string describe(const Controls &c) {
  char text[48];
  std::snprintf(text, sizeof text, "x87 %#06x, mxcsr %#06x", c.x87, c.sse);
  return text;
}

}  // namespace corvasa_test
