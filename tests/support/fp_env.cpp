// SPDX-License-Identifier: MIT
#include "fp_env.h"

#include <cstdio>

namespace corvasa_test {

std::vector<FpEnv> envs_at(int precision) {
  std::vector<FpEnv> v;
  for (int rounding : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) v.push_back({rounding, precision});
  return v;
}

const std::vector<FpEnv> &all_envs() {
  static const std::vector<FpEnv> envs = [] {
    std::vector<FpEnv> v = envs_at(53);
    for (const FpEnv &env : envs_at(64)) v.push_back(env);
    return v;
  }();
  return envs;
}

std::string describe(const FpEnv &env) {
  // Any direction other than the first three is reported as zero; the default environment reads
  // "nearest/53".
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

void set_mxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v)); }

int x87_status_flags() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  // The exception flags are the low six bits; the mask drops the condition codes and stack top
  // above them.
  return sw & kAllMasks;
}

void install(const FpEnv &env) {
  // The reset has to come first, since it would undo the rounding and precision set below.
  std::fesetenv(FE_DFL_ENV);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(env.rounding);
  // Precision control is bits 8 and 9 of the control word; any width other than 24 or 53 selects
  // 64.
  const uint16_t pc = env.precision == 24 ? 0x0000 : env.precision == 53 ? 0x0200 : 0x0300;
  // Only those two bits are replaced, which keeps the rounding direction fesetround has just
  // written.
  set_x87_control_word(static_cast<uint16_t>((x87_control_word() & ~0x0300) | pc));
}

// Clearing the six sticky status bits lets a call that merely raises inexact still compare equal.
Controls controls() { return {x87_control_word(), mxcsr() & ~0x3Fu}; }

std::string describe(const Controls &c) {
  char text[48];
  std::snprintf(text, sizeof text, "x87 %#06x, mxcsr %#06x", c.x87, c.sse);
  return text;
}

}  // namespace corvasa_test
