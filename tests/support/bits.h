// SPDX-License-Identifier: MIT
// A double's bits and back.
#pragma once

#include <cstdint>
#include <cstring>

namespace corvasa_test {

inline uint64_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

inline double from_bits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

}  // namespace corvasa_test
