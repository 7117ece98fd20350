// SPDX-License-Identifier: MIT
// The argument lists the exports are compared on: special values and
// thresholds with their neighbours (+-0, +-inf, NaNs with payloads, every
// power of two), doubles of random bits (log-uniform magnitudes) and
// uniform samples of the ranges where each function does something worth
// sampling densely.  Two-argument exports get pairs, the Int32 ones pairs of
// Int32 values.
#pragma once

#include <random>
#include <vector>

#include "support/exports.h"

namespace corvasa_test {

// random_count doubles of random bits; range_share times 10,000 samples of
// each interesting range.
std::vector<std::vector<double>> arguments(const Fn &fn, std::mt19937_64 &rng, int random_count, double range_share);

}  // namespace corvasa_test
