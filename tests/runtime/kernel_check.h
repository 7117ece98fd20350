// SPDX-License-Identifier: MIT
// The FMA fast paths' kernels against MPFR, before any rounding: the error
// of each double-double value must stay inside the bound its comments prove
// (the constant the rounding test is tied to), under every MXCSR rounding
// direction, with flush-to-zero and denormals-are-zero off and on, and
// leaving nothing in MXCSR but the precision flag.  While a kernel runs,
// every SSE exception but precision is unmasked, so any other would trap.
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/double_double.h"
#include "runtime/fast_paths.h"
#include "support/fp_env.h"

namespace corvasa_test {

// Only precision masked; each rounding field, without and with FTZ and DAZ.
const std::vector<uint32_t> &kernel_mxcsr_settings();

// |(v.hi + v.lo) 2^e - exact| / |exact| as log2 (-1000 when it is exact).
double relative_error_log2(const corvasa::runtime::dd::pair &v, int e, mpfr_srcptr exact);

// A value read for rounding (dd::read_value) as plain doubles, for code
// compiled without SSE: (hi + (tail - kTailShifter) 2^(binade - 63 -
// kTailBits)) 2^e.
struct read_sample {
  double hi, tail;
  int e;
};

CORVASA_FMA_INLINE read_sample sample_of(const corvasa::runtime::dd::read_value &v) {
  return {v.hi, v.tail, static_cast<int>(static_cast<int64_t>(v.scale[0]) >> 52)};
}

// For such a value read for the binade [2^binade, 2^(binade + 1)), whose
// tail took readings roundings to a unit: the log2 of what its error
// exceeds those roundings by, relative to exact, max(0, |value - exact| -
// readings units) / |exact| (-1000 when nothing): the part the kernel's
// proven bound covers.
double read_error_log2(const read_sample &v, int binade, int readings, mpfr_srcptr exact);

// For n samples under each MXCSR setting: value = kernel(arg) with that
// MXCSR installed, then error(arg, value), the log2 of the relative error,
// outside it.  Fails when an error exceeds the bound, or when a kernel
// leaves an MXCSR flag other than precision; prints the largest error.
// Skipped where the CPU does not run FMA.
template <class Sample, class Kernel, class Error>
void expect_kernel_within(const char *what, int n, double bound, Sample sample, Kernel kernel, Error error) {
  if (!corvasa::runtime::cpu_runs_fma()) {
    std::printf("%s: this CPU does not run FMA\n", what);
    return;
  }
  const double bound_log2 = std::log2(bound);
  double worst = -1000;
  for (uint32_t setting : kernel_mxcsr_settings()) {
    for (int i = 0; i < n; ++i) {
      const auto arg = sample();
      const uint32_t saved = mxcsr();
      set_mxcsr(setting);
      const auto value = kernel(arg);
      const uint32_t flags = mxcsr() & 0x3f;
      set_mxcsr(saved);
      if (flags & ~0x20u) {
        ADD_FAILURE() << what << ": MXCSR flags " << std::hex << flags << " under " << setting;
        return;
      }
      const double e = error(arg, value);
      worst = e > worst ? e : worst;
      if (e > bound_log2) {
        ADD_FAILURE() << what << ": relative error 2^" << e << " under MXCSR " << std::hex << setting << std::dec
                      << ", proven bound 2^" << bound_log2;
        return;
      }
    }
  }
  std::printf("%s: largest relative error 2^%.2f, proven bound 2^%.2f\n", what, worst, bound_log2);
}

}  // namespace corvasa_test
