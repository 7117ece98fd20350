// SPDX-License-Identifier: MIT
// Where the inverse hyperbolic functions cancel to -inf for negative
// arguments, found with the library at 53- and 64-bit precision, against
// every text that states it: the README, corvasa.h, corvasa(3) and the
// Windows zip's README.txt.  The bands depend on the precision and on the
// last bits of x; a text may not say other than what the library does.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corvasa.h"
#include "support/fp_env.h"

namespace {

using corvasa_test::FpEnv;

// The band of one function at one precision, in binary exponents of the
// magnitude of x (of 1/x for the functions of the reciprocal): some
// arguments of magnitude in [2^some, 2^(some+1)) give -inf, every argument
// of magnitude 2^all or more does.
struct Band {
  int some = INT_MAX, all = INT_MAX;
  bool at_edge = false;  // the argument of magnitude exactly 2^some gives -inf
};

struct Subject {
  const char *name;
  double (*f)(double);
  bool of_reciprocal;
};

const Subject kSubjects[] = {
    {"OptArcSinH", OptArcSinH, false},
    {"OptArcCosH", OptArcCosH, false},
    {"OptArcCscH", OptArcCscH, true},
    {"OptArcSecH", OptArcSecH, true},
};

// The negative argument whose magnitude (or that of its reciprocal) is m.
double argument(const Subject &s, double m) { return s.of_reciprocal ? -(1 / m) : -m; }

bool gives_minus_inf(const Subject &s, double m) {
  const double y = s.f(argument(s, m));
  return std::isinf(y) && y < 0;
}

constexpr int kLowest = 10, kHighest = 60, kSamplesPerBinade = 4000;

// Scans the binades from 2^kLowest to 2^kHighest: both ends of each and
// random magnitudes between.
Band band_of(const Subject &s, int precision) {
  corvasa_test::install(FpEnv{FE_TONEAREST, precision});
  std::mt19937_64 rng(precision);
  std::uniform_real_distribution<double> u(1, 2);
  Band band;
  bool all_above = true;
  for (int e = kHighest; e >= kLowest; --e) {
    int hits = 0, tries = 0;
    for (int i = 0; i < kSamplesPerBinade; ++i, ++tries) {
      const double m = i == 0 ? std::ldexp(1, e) : i == 1 ? std::nextafter(std::ldexp(1, e + 1), 0) : std::ldexp(u(rng), e);
      hits += gives_minus_inf(s, m);
    }
    if (hits > 0) band.some = e;
    all_above = all_above && hits == tries;
    if (all_above) band.all = e;
  }
  band.at_edge = gives_minus_inf(s, std::ldexp(1, band.some));
  corvasa_test::install(corvasa_test::kDefaultEnv);
  return band;
}

const Band &band(const std::string &name, int precision) {
  static std::vector<std::pair<std::string, Band>> found;
  const std::string key = name + "/" + std::to_string(precision);
  for (const auto &[k, b] : found)
    if (k == key) return b;
  for (const Subject &s : kSubjects)
    if (name == s.name) return found.emplace_back(key, band_of(s, precision)).second;
  throw std::invalid_argument(name);
}

std::string text_of(const std::string &file) {
  std::ifstream in(std::string(CORVASA_SOURCE_DIR) + "/" + file);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One statement of a text: its pattern captures the exponents of "all" and
// "some" (and any others, which must repeat one of the two); at_edge says
// whether the text has the argument of magnitude 2^some give -inf.
struct Statement {
  const char *file;
  const char *function;
  int precision;
  const char *pattern;
  std::vector<char> captures;  // 'a' (all) or 's' (some) per group
  bool at_edge;
};

const Statement kStatements[] = {
    {"README.md", "OptArcSinH", 53, R"(`OptArcSinH\(x\)` \|[^\n]*−inf for x ≤ −2\^(\d+) and for some x in \(−2\^(\d+), −2\^(\d+)\])", {'a', 'a', 's'}, true},
    {"README.md", "OptArcCosH", 53, R"(`OptArcCosH\(x\)` \|[^\n]*NaN for −2\^(\d+) ≤ x < 1; −inf for x ≤ −2\^(\d+))", {'s', 'a'}, false},
    {"README.md", "OptArcCscH", 53, R"(`OptArcCscH\(x\)` \|[^\n]*−inf for −2\^-(\d+) ≤ x < 0 and for some x in \[−2\^-(\d+), −2\^-(\d+)\))", {'a', 's', 'a'}, true},
    {"README.md", "OptArcSecH", 53, R"(`OptArcSecH\(x\)` \|[^\n]*NaN for x > 1 and for −1 ≤ x ≤ −2\^-(\d+); −inf for −2\^-(\d+) ≤ x < 0)", {'s', 'a'}, false},
    {"README.md", "OptArcSinH", 64, R"(`OptArcSinH` then gives −inf for x ≤ −2\^(\d+) and for some x in \(−2\^(\d+), −2\^(\d+)\))", {'a', 'a', 's'}, false},
    {"README.md", "OptArcCscH", 64, R"(`OptArcCscH` for −2\^-(\d+) ≤ x < 0 and for some x in \(−2\^-(\d+), −2\^-(\d+)\))", {'a', 's', 'a'}, false},
    {"README.md", "OptArcSinH", 53, R"(the −inf band of `OptArcSinH` moves from \(−2\^(\d+), −2\^(\d+)\])", {'a', 's'}, true},
    {"README.md", "OptArcSinH", 64, R"(the −inf band of `OptArcSinH` moves from \(−2\^\d+, −2\^\d+\] to \(−2\^(\d+), −2\^(\d+)\))", {'a', 's'}, false},
    {"include/corvasa.h", "OptArcSinH", 53, R"(OptArcSinH\(double x\); /\* [^\n]*-inf for x <= -2\^(\d+) and some x in \(-2\^(\d+), -2\^(\d+)\])", {'a', 'a', 's'}, true},
    {"include/corvasa.h", "OptArcCosH", 53, R"(OptArcCosH\(double x\); /\* [^\n]*NaN for -2\^(\d+) <= x < 1, -inf for x <= -2\^(\d+))", {'s', 'a'}, false},
    {"docs/man/corvasa.3.in", "OptArcSinH", 53, R"(At 53-bit precision\n\.B OptArcSinH\nis \\-inf for x \\\(<= \\-2\^(\d+) and for some x in \(\\-2\^(\d+), \\-2\^(\d+)\])", {'a', 'a', 's'}, true},
    {"docs/man/corvasa.3.in", "OptArcCscH", 53, R"(\.B OptArcCscH\nfor \\-2\^\\-(\d+) \\\(<= x < 0 and for some x in \[\\-2\^\\-(\d+), \\-2\^\\-(\d+)\)\.)", {'a', 's', 'a'}, true},
    {"docs/man/corvasa.3.in", "OptArcCosH", 53, R"(\.B OptArcCosH\n\\-inf for x \\\(<= \\-2\^(\d+) \(NaN for \\-2\^(\d+) \\\(<= x < 1)", {'a', 's'}, false},
    {"docs/man/corvasa.3.in", "OptArcSecH", 53, R"(\.B OptArcSecH\n\\-inf for \\-2\^\\-(\d+) \\\(<= x < 0 \(NaN for \\-1 \\\(<= x \\\(<= \\-2\^\\-(\d+)\))", {'a', 's'}, false},
    {"docs/man/corvasa.3.in", "OptArcSinH", 64, R"(At 64-bit precision\n\.B OptArcSinH\nis \\-inf for x \\\(<= \\-2\^(\d+) and for some x in \(\\-2\^(\d+), \\-2\^(\d+)\))", {'a', 'a', 's'}, false},
    {"docs/man/corvasa.3.in", "OptArcCscH", 64, R"(\.B OptArcCscH\nfor \\-2\^\\-(\d+) \\\(<= x < 0 and for some x in \(\\-2\^\\-(\d+), \\-2\^\\-(\d+)\)\.\n)", {'a', 's', 'a'}, false},
    {"cmake/README-windows-x86.txt", "OptArcSinH", 53, R"(-inf band of OptArcSinH moves from \(-2\^(\d+), -2\^(\d+)\])", {'a', 's'}, true},
    {"cmake/README-windows-x86.txt", "OptArcSinH", 64, R"(-inf band of OptArcSinH moves from \(-2\^\d+, -2\^\d+\]\s+to \(-2\^(\d+), -2\^(\d+)\))", {'a', 's'}, false},
};

// The exponents a statement gives, as a band, or nothing if the text lacks it.
bool stated_band(const Statement &st, Band &stated) {
  std::smatch m;
  const std::string text = text_of(st.file);
  if (!std::regex_search(text, m, std::regex(st.pattern))) return false;
  std::vector<int> all, some;
  for (size_t i = 0; i < st.captures.size(); ++i) (st.captures[i] == 'a' ? all : some).push_back(std::stoi(m[i + 1]));
  for (int v : all)
    if (v != all.front()) return false;
  for (int v : some)
    if (v != some.front()) return false;
  stated = {some.front(), all.front(), st.at_edge};
  return true;
}

void expect_band_as_stated(const Statement &st) {
  Band stated;
  ASSERT_TRUE(stated_band(st, stated)) << st.file << " does not state the band of " << st.function << " at "
                                       << st.precision << "-bit precision as /" << st.pattern << "/";
  const Band &found = band(st.function, st.precision);
  EXPECT_TRUE(found.some == stated.some && found.all == stated.all && found.at_edge == stated.at_edge)
      << st.file << ": " << st.function << " at " << st.precision << "-bit precision: the text says -inf for some "
      << "magnitudes from 2^" << stated.some << (stated.at_edge ? " (included)" : " (excluded)") << " and for all from 2^"
      << stated.all << "; the library gives it for some from 2^" << found.some
      << (found.at_edge ? " (included)" : " (excluded)") << " and for all from 2^" << found.all;
}

TEST(CancellationBands, EveryTextStatesWhatTheLibraryDoes) {
  for (const Statement &st : kStatements) expect_band_as_stated(st);
}

// The scan itself: at 53-bit precision the square x*x + 1 rounds to x*x from
// |x| = 2^27 on, so that the sum is +0; at 64-bit precision from 2^33.
TEST(CancellationBands, FollowTheWidthOfTheSquare) {
  EXPECT_EQ(band("OptArcSinH", 53).all, 27);
  EXPECT_EQ(band("OptArcSinH", 64).all, 33);
  EXPECT_LT(band("OptArcSinH", 53).some, band("OptArcSinH", 53).all);
}

}  // namespace
