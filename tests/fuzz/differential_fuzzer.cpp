// SPDX-License-Identifier: MIT
// libFuzzer target: one call of one export in one environment, compared with
// the MPFR model; any difference in the result, in the control settings or in
// errno aborts.
//
// Input: byte 0 picks the export (modulo 35), byte 1 the environment (modulo
// 8: bit 2 selects 64-bit precision, bits 0-1 the rounding direction), bytes
// 2-9 and 10-17 are the two arguments' bit patterns, little-endian (missing
// bytes are zero).  Int32 arguments are the low 32 bits of those patterns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/reference.h"
#include "support/exports.h"

using namespace corvasa_test;

namespace {

double argument(const uint8_t *data, size_t size, size_t offset, bool as_int32) {
  uint8_t bytes[8] = {};
  if (offset < size) std::memcpy(bytes, data + offset, std::min<size_t>(8, size - offset));
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[i];
  if (as_int32) return static_cast<int32_t>(static_cast<uint32_t>(bits));
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

[[noreturn]] void report(const char *what, const Fn &fn, double a, double b, const FpEnv &env, const std::string &detail) {
  std::fprintf(stderr, "%s: %s in %s: %s\n", what, fn.call_text(fn.arity() == 1 ? std::vector<double>{a}
                                                                                : std::vector<double>{a, b}).c_str(),
               describe(env).c_str(), detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const Fn &fn = all_exports()[data[0] % all_exports().size()];
  static const int directions[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
  const FpEnv env{directions[data[1] & 3], (data[1] & 4) ? 64 : 53};
  const bool ints = std::string(fn.name()) == "OptMinI" || std::string(fn.name()) == "OptMaxI";
  const double a = argument(data, size, 2, ints), b = argument(data, size, 10, ints);

  const Observed got = observe(fn, a, b, env);
  if (!(got.after == got.before))
    report("control settings changed", fn, a, b, env, describe(got.before) + " -> " + describe(got.after));
  if (got.errno_after != kErrnoMark)
    report("errno changed", fn, a, b, env, std::to_string(kErrnoMark) + " -> " + std::to_string(got.errno_after));
  const double want = corvasa_model::evaluate(fn.name(), a, b, env);
  if (!same_double(got.result, want))
    report("result differs from the model", fn, a, b, env, show(got.result) + " != " + show(want));
  return 0;
}
