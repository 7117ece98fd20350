// SPDX-License-Identifier: MIT
// Which fast paths the runtime takes.
//
// Every function has an integer fast path (fixed point in 64-bit words),
// which runs on any x86 CPU and which neither the x87 control word nor
// MXCSR can touch.  Some also have an FMA fast path, in SSE2 double-double
// arithmetic with FMA3 (double_double.h), that is faster where the CPU has
// FMA.  Both decide the same roundings in the same way (the result is
// correctly rounded either way), and both leave what they cannot decide to
// the same accurate path, so the choice changes no result and no x87 flag;
// the FMA path leaves one trace, the precision (inexact) flag in MXCSR,
// raised only when the result is inexact.
//
// The choice is made once, on the first call into the runtime, from CPUID
// and XGETBV: FMA3 and OSXSAVE, with the operating system saving the XMM
// and YMM state (the instructions are VEX-encoded).  It is one byte that
// every thread computes alike, so concurrent first calls agree; nothing runs
// at load.  A build with CORVASA_FAST_PATHS_INTEGER takes the integer paths
// on every CPU.
#pragma once

namespace corvasa {
namespace runtime {

enum : unsigned char { kFastPathsUnchosen = 0, kIntegerFastPaths = 1, kFmaFastPaths = 2 };

extern unsigned char chosen_fast_paths;

// Chooses, records and returns the choice.
unsigned char choose_fast_paths();

// Whether this CPU runs the FMA fast paths (chosen on first use).
inline bool fma_fast_paths() {
  unsigned char c = __atomic_load_n(&chosen_fast_paths, __ATOMIC_RELAXED);
  if (__builtin_expect(c == kFastPathsUnchosen, 0)) c = choose_fast_paths();
  return c == kFmaFastPaths;
}

// What the CPU and the operating system offer, whatever the build chose.
bool cpu_runs_fma();

// Counts the calls an FMA path hands to the integer path (arguments outside
// its range, and roundings it cannot decide), in a build of the runtime
// made for measuring it (tools/runtime-stats); the library keeps no state.
#if CORVASA_RUNTIME_STATS
extern unsigned long long fma_path_leaves;
#  define CORVASA_LEFT_FMA_PATH() (++::corvasa::runtime::fma_path_leaves)
#else
#  define CORVASA_LEFT_FMA_PATH() ((void)0)
#endif

// A function by the fast paths chosen: every call after the first is a
// load, a compare and a tail call.
template <auto Fma, auto Integer, class... A>
[[gnu::noinline, gnu::cold]] double first_call(A... a) {
  return choose_fast_paths() == kFmaFastPaths ? Fma(a...) : Integer(a...);
}

template <auto Fma, auto Integer, class... A>
inline double by_fast_path(A... a) {
  const unsigned char c = __atomic_load_n(&chosen_fast_paths, __ATOMIC_RELAXED);
  if (__builtin_expect(c == kFmaFastPaths, 1)) return Fma(a...);
  if (__builtin_expect(c == kIntegerFastPaths, 1)) return Integer(a...);
  return first_call<Fma, Integer>(a...);
}

}  // namespace runtime
}  // namespace corvasa
