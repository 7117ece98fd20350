// SPDX-License-Identifier: MIT
#include "support/arguments.h"

#include <cmath>
#include <cstring>
#include <map>

#include "support/bits.h"
#include "support/check.h"

namespace corvasa_test {
namespace {

// Values where the formulas change behaviour, and the ends of the formats.
std::vector<double> thresholds() {
  // Only positive values are listed, because signed_with_neighbours adds the negatives for both
  // callers. special_values also gives each of these its two adjacent doubles; pair_values takes
  // them as they are.
  return {0.5, 1, 2, 3, 1e-10, 1e-300, 1e300, 1e22, 1e200, 2.5, 3.5, 5.5, 19, 20, 22, 25,
          709.78, 709.782712893384, 710, 710.4758600739439, 711, 745, 746, 170, 170.5, 170.6, 170.6243769563027,
          170.7, 171, 1754, 1754.5, 1754.53, 1755, 1756, 1757, 2147483646.5, 2147483647, 2147483647.5, 2147483647.9,
          2147483648.0, 2147483648.5, 2147483649.0, 1073741823.5, 1073741824, 1073741824.5, 0x1p53 + 2, 0x1p53 + 4,
          16777216.5, 16777217.5, 0x1p24 + 2, 0x1p24 + 4, 2147483640.5,
          1e9, kHalfPi, kPi, 1.0 / 3, 0.9999999999999999, 0x1.fffffffffffffp-1, 0x1.0000000000001p0};
}

// values, then each centre with its two neighbours, then all of them negated.
std::vector<double> signed_with_neighbours(std::vector<double> values, const std::vector<double> &centres) {
  // Centres are expected to be positive, so the first neighbour is the next double towards zero
  // and the second the next one up. At the ends this yields other special values: below 2^-1074
  // comes 0, above kMax comes +inf.
  for (double c : centres) {
    values.push_back(c);
    values.push_back(std::nextafter(c, 0.0));
    values.push_back(std::nextafter(c, kInf));
  }
  // The length is fixed before the loop appends to the same vector; testing against values.size()
  // would never end.
  const size_t n = values.size();
  // Negation flips the sign bit, so 0.0 contributes -0.0 and a NaN contributes one of the opposite
  // sign.
  for (size_t i = 0; i < n; ++i) values.push_back(-values[i]);
  return values;
}

// +-0, +-inf, NaNs (quiet, signalling, negative, with payload), every power
// of two from 2^-1074 to 2^1023 with its neighbours, the thresholds with
// theirs, all in both signs.
const std::vector<double> &special_values() {
  // Built once, on the first call, and shared by reference afterwards.
  static const std::vector<double> values = [] {
    std::vector<double> centres = thresholds();
    for (int e = -1074; e <= 1023; ++e) centres.push_back(std::ldexp(1.0, e));
    centres.push_back(kMax);
    // These get a negated copy but no neighbours, since stepping from a NaN or an infinity adds
    // nothing useful. The last two are the largest subnormal and the smallest normal double.
    return signed_with_neighbours({0.0, kInf, kNaN, from_bits(0x7ff0000000000001), from_bits(0xfff8000000000000),
                                   from_bits(0x7ff8000000000123), from_bits(0x000fffffffffffff), 0x1p-1022},
                                  centres);
  }();
  return values;
}

// The smaller set whose pairs the two-argument exports get.
const std::vector<double> &pair_values() {
  static const std::vector<double> values = [] {
    std::vector<double> v = {0.0, kInf, kNaN, from_bits(0x7ff0000000000001), kMinSubnormal, 0x1p-1022, kMax,
                             0x1p-1074, 0x1p-1024, 0x1p-26, 0x1p26, 0x1p53, 0x1p63, 0x1p64, 0.1};
    // The thresholds go in without neighbours because this list is squared: 86 values, doubled by
    // sign to 172, already make 29,584 pairs.
    for (double t : thresholds()) v.push_back(t);
    return signed_with_neighbours(v, {0.5, 1.0, 2.0, 1e300});
  }();
  return values;
}

// Whole numbers within Int32 only, since Fn casts them to int32_t. They are not run through
// signed_with_neighbours: the negative of -2147483648 would not fit.
const std::vector<double> &int_values() {
  static const std::vector<double> values = {-2147483648.0, -2147483647, -1073741824, -2, -1, 0, 1, 2,
                                             1073741824,    2147483646,  2147483647};
  return values;
}

// An entry of two numbers keeps the default count; a third one replaces it, as for OptFact.
struct Range {
  double lo, hi;
  int count = 10000;  // samples per environment, at range_share 1
};

// Uniform ranges where each function does something worth sampling densely.
std::vector<Range> interesting(const std::string &name) {
  static const std::map<std::string, std::vector<Range>> ranges = {
      {"OptExp", {{-750, 720}}},
      {"OptLN", {{0, 10}, {0.9, 1.1}}},
      {"OptLog10", {{0, 10}, {0.9, 1.1}}},
      {"OptPower", {{-10, 10}}},
      {"OptSin", {{-10, 10}}}, {"OptCos", {{-10, 10}}}, {"OptTan", {{-10, 10}}},
      {"OptCot", {{-10, 10}}}, {"OptCsc", {{-10, 10}}}, {"OptSec", {{-10, 10}}},
      {"OptArcSin", {{-1.1, 1.1}}}, {"OptArcCos", {{-1.1, 1.1}}}, {"OptArcTan", {{-10, 10}}},
      {"OptSinH", {{-720, 720}}}, {"OptCosH", {{-720, 720}}}, {"OptTanH", {{-25, 25}}},
      {"OptCotH", {{-25, 25}}}, {"OptCscH", {{-720, 720}}}, {"OptSecH", {{-720, 720}}},
      {"OptArcCot", {{-3, 3}}}, {"OptArcCsc", {{-3, 3}}}, {"OptArcSec", {{-3, 3}}},
      {"OptArcSinH", {{-10, 10}, {-0x1p34, 0x1p34}}},
      {"OptArcCosH", {{0.9, 10}, {-0x1p34, 0x1p34}}},
      {"OptArcTanH", {{-1.1, 1.1}}},
      {"OptArcCotH", {{-10, 10}}},
      {"OptArcCscH", {{-3, 3}, {-0x1p-24, 0x1p-24}}},
      {"OptArcSecH", {{-3, 3}, {-0x1p-24, 0x1p-24}}},
      {"OptFloor", {{-10, 10}, {-0x1p32, 0x1p32}, {0x1p24 - 8, 0x1p24 + 8}, {-0x1p24 - 8, -0x1p24 + 8}}},
      {"OptCeil", {{-10, 10}, {-0x1p32, 0x1p32}, {0x1p24 - 8, 0x1p24 + 8}, {-0x1p24 - 8, -0x1p24 + 8}}},
      {"OptMinD", {{-3, 3}}}, {"OptMaxD", {{-3, 3}}},
      {"OptFact", {{-2, 180}, {1750, 1760, 1000}}},  // the latter up to 1760 steps each
  };
  // A name without an entry, such as OptMinI, gets no uniform samples rather than an error.
  auto it = ranges.find(name);
  return it == ranges.end() ? std::vector<Range>{} : it->second;
}

}  // namespace

// Lists are built in a fixed order: fixed values, random ones, then uniform samples. The generator
// is advanced by reference, so a list depends on what was drawn from it before.
std::vector<std::vector<double>> arguments(const Fn &fn, std::mt19937_64 &rng, int random_count, double range_share) {
  const std::string name = fn.name();
  // Arity cannot tell the Int32 exports from the other two-argument ones, so they are picked out
  // by name.
  const bool ints = name == "OptMinI" || name == "OptMaxI";
  std::vector<std::vector<double>> out;
  auto random_double = [&] { return from_bits(rng()); };  // uniform bits: log-uniform magnitudes
  // Keeps the low 32 bits of the draw as a signed value, which a double holds exactly.
  auto random_int = [&] { return static_cast<double>(static_cast<int32_t>(rng())); };
  const std::vector<Range> ranges = interesting(name);
  // Scales a draw from [0, 1) to the range: for {-3, 3}, a draw of 0.25 gives -1.5.
  auto uniform = [&](const Range &r) { return r.lo + (r.hi - r.lo) * std::uniform_real_distribution<double>(0, 1)(rng); };

  if (fn.arity() == 1) {
    for (double v : special_values()) out.push_back({v});
    for (int i = 0; i < random_count; ++i) out.push_back({random_double()});
    // The scaled count is truncated, so a range of 1000 at a share of 0.25 gives 250 samples, and
    // a small enough share gives none.
    for (const Range &r : ranges)
      for (int i = 0; i < static_cast<int>(r.count * range_share); ++i) out.push_back({uniform(r)});
  } else if (ints) {
    for (double a : int_values())
      for (double b : int_values()) out.push_back({a, b});
    for (int i = 0; i < random_count; ++i) out.push_back({random_int(), random_int()});
  } else {
    for (double a : pair_values())
      for (double b : pair_values()) out.push_back({a, b});
    // Braced initialisers are evaluated left to right, so the first argument takes the earlier
    // draw.
    for (int i = 0; i < random_count; ++i) out.push_back({random_double(), random_double()});
    for (const Range &r : ranges)
      for (int i = 0; i < static_cast<int>(r.count * range_share); ++i) out.push_back({uniform(r), uniform(r)});
  }
  return out;
}

}  // namespace corvasa_test
