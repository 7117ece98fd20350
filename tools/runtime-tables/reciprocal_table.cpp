// SPDX-License-Identifier: MIT
// The reciprocals that start the divisions of tanh and atan: 1/d' at the
// middle d' of each 2^-8 of [1, 2), 64 bits to nearest.  atan takes them to
// 16 bits, rounded: that is the nearest 16-bit reciprocal at every cell,
// which the writer checks.
#include <cstdlib>

#include "families.h"

namespace tables {

void write_reciprocal_table(const std::string &dir) {
  Output out(dir + "/reciprocal.inc", "Reciprocals 1/(1 + (i + 1/2)/256) for the divisions of tanh and atan.");
  const Real one(1);
  out.line("constexpr uint64_t kReciprocals[256] = {  // 2^64 / (1 + (i + 1/2)/256), to nearest");
  for (int i = 0; i < 256; ++i) {
    const Real d = one + (Real(2 * i + 1) / Real(512));
    const uint64_t r64 = to_u64(one / d, 64);
    if (((r64 >> 47) + 1) >> 1 != to_u64(one / d, 16)) {
      std::fprintf(stderr, "runtime-tables: the 64-bit reciprocal of cell %d rounds to another 16-bit one\n", i);
      std::exit(1);
    }
    out.line("    " + hex(r64) + ",");
  }
  out.line("};");
}

}  // namespace tables
