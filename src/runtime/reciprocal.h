// SPDX-License-Identifier: MIT
// The reciprocal table that starts the divisions of tanh (its fast and
// medium quotients, hyperbolic_core.h) and atan (atan_reciprocal,
// inverse_trig_core.h): for d in [1, 2), 1/d' at the middle d' of d's 2^-8,
// so that e = 1 - d r lies within 2^-9.  tan's division (trig_core.h:seed)
// keeps a table of its own: its denominators span [1/2, 3/2] and want cells
// of 2^-10.
#pragma once

#include <stdint.h>

namespace corvasa {
namespace runtime {
namespace reciprocal {

#include "tables/reciprocal.inc"  // NOLINT: the table belongs to this namespace

}  // namespace reciprocal

// 2^64/d' for d = v 2^-63, v with its top bit set.
inline uint64_t reciprocal_of(uint64_t v) { return reciprocal::kReciprocals[(v >> 55) & 255]; }

// The same to 16 bits, 2^16/d' to nearest: the 64-bit reciprocal rounded,
// the nearest 16-bit one at every cell (the table's writer checks it).
inline int64_t reciprocal16_of(uint64_t v) { return static_cast<int64_t>(((reciprocal_of(v) >> 47) + 1) >> 1); }

}  // namespace runtime
}  // namespace corvasa
