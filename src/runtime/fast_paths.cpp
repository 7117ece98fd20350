// SPDX-License-Identifier: MIT
#include "fast_paths.h"

#include <cpuid.h>

namespace corvasa {
namespace runtime {

unsigned char chosen_fast_paths = kFastPathsUnchosen;

bool cpu_runs_fma() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  constexpr unsigned kFma = 1u << 12, kOsxsave = 1u << 27;
  if ((c & (kFma | kOsxsave)) != (kFma | kOsxsave)) return false;
  // XGETBV(0) exists once OSXSAVE is set: bits 1 and 2, the XMM and YMM
  // state, saved by the operating system on a context switch.
  unsigned lo, hi;
  asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 6u) == 6u;
}

[[gnu::noinline, gnu::cold]] unsigned char choose_fast_paths() {
#if CORVASA_FAST_PATHS_INTEGER
  const unsigned char c = kIntegerFastPaths;
#else
  const unsigned char c = cpu_runs_fma() ? kFmaFastPaths : kIntegerFastPaths;
#endif
  __atomic_store_n(&chosen_fast_paths, c, __ATOMIC_RELAXED);
  return c;
}

}  // namespace runtime
}  // namespace corvasa
