// SPDX-License-Identifier: MIT
// The calling environment a test installs, and reading it back.
#pragma once

#include <cfenv>
#include <cstdint>
#include <string>
#include <vector>

namespace corvasa_test {

struct FpEnv {
  int rounding;   // FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO
  int precision;  // x87 significand width: 24, 53 or 64
};

inline constexpr FpEnv kDefaultEnv{FE_TONEAREST, 53};  // the 32-bit Windows default

// All eight: four rounding directions at 53- and 64-bit precision.
const std::vector<FpEnv> &all_envs();
// The four rounding directions at one precision; at 24 bits (the setting of
// Direct3D 9 hosts) for the functions whose results must not depend on it.
std::vector<FpEnv> envs_at(int precision);
std::string describe(const FpEnv &env);

// Sets the rounding direction (x87 and SSE), the x87 precision, masks every
// exception and clears the status flags.
void install(const FpEnv &env);

uint16_t x87_control_word();
void set_x87_control_word(uint16_t cw);
uint32_t mxcsr();
void set_mxcsr(uint32_t v);
int x87_status_flags();  // the six exception flags of the x87 status word

// The exception bits, alike in the x87 control and status words and (masks
// shifted by 7) in the MXCSR.  The denormal-operand one has no FE_ name.
inline constexpr uint16_t kAllMasks = 0x3F;
inline constexpr int kDenormal = 0x02;

// Everything a call must leave as it was: the x87 control word and the MXCSR
// control bits (the status bits 0-5 excluded).
struct Controls {
  uint16_t x87;
  uint32_t sse;
  bool operator==(const Controls &o) const { return x87 == o.x87 && sse == o.sse; }
};
Controls controls();
std::string describe(const Controls &c);

}  // namespace corvasa_test
