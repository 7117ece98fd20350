// SPDX-License-Identifier: MIT
// How often the runtime's functions leave their fast paths: on random
// arguments of the benchmark's ranges, on random bit patterns (log-uniform
// magnitudes) and on the published hard cases.  Each function through its
// integer fast path, and through its FMA fast path where it has one and the
// CPU runs it: the share of calls the FMA path hands to the integer path,
// and the share that reaches the accurate (multi-limb) path.  Built with a
// copy of the runtime that counts (CORVASA_RUNTIME_STATS); prints a Markdown
// table.
//
//   corvasa-runtime-stats HARD_CASES_DIR [CALLS]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "runtime/fast_paths.h"
#include "runtime/runtime_paths.h"

namespace corvasa {
namespace runtime {
unsigned long long accurate_path_calls = 0;
unsigned long long fma_path_leaves = 0;
}  // namespace runtime
}  // namespace corvasa

namespace {

namespace rt = corvasa::runtime;
using corvasa_test::RuntimeFn;

struct Function {
  const char *name;
  RuntimeFn fn;
  double lo, hi;  // the benchmark's range (for pow, of the base; the exponent in [-5, 5])
};

constexpr Function kFunctions[] = {
    {"exp", RuntimeFn::exp, -700, 700},   {"log", RuntimeFn::log, 1e-3, 1e3},     {"log10", RuntimeFn::log10, 1e-3, 1e3},
    {"pow", RuntimeFn::pow, 1e-3, 1e3},   {"sin", RuntimeFn::sin, -10, 10},       {"cos", RuntimeFn::cos, -10, 10},
    {"tan", RuntimeFn::tan, -10, 10},     {"asin", RuntimeFn::asin, -1, 1},       {"acos", RuntimeFn::acos, -1, 1},
    {"atan", RuntimeFn::atan, -10, 10},   {"sinh", RuntimeFn::sinh, -20, 20},     {"cosh", RuntimeFn::cosh, -20, 20},
    {"tanh", RuntimeFn::tanh, -20, 20},
};

// One path of a function, called on one or two arguments.
struct Path {
  double (*f1)(double);
  double (*f2)(double, double);
  double operator()(double x, double y) const { return f1 ? f1(x) : f2(x, y); }
};

double from_bits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// The shares in percent of the calls made by run: handed to the integer
// path, and reaching the accurate path.
struct Shares {
  double left, accurate;
  long calls;
};

template <class Run>
Shares shares(Run run) {
  const unsigned long long left = rt::fma_path_leaves, accurate = rt::accurate_path_calls;
  const long calls = run();
  return {100.0 * static_cast<double>(rt::fma_path_leaves - left) / static_cast<double>(calls),
          100.0 * static_cast<double>(rt::accurate_path_calls - accurate) / static_cast<double>(calls), calls};
}

// The three samples: the benchmark's range, random bit patterns, the hard cases.
std::vector<Shares> measure(const Function &f, const Path &path, const std::string &dir, long n) {
  volatile double sink = 0;
  const bool binary = path.f2 != nullptr;
  std::mt19937_64 g(20261222);
  std::uniform_real_distribution<double> in_range(f.lo, f.hi), exponent(-5, 5);
  std::vector<Shares> v;
  v.push_back(shares([&] {
    for (long i = 0; i < n; ++i) sink = path(in_range(g), exponent(g));
    return n;
  }));
  v.push_back(shares([&] {
    for (long i = 0; i < n; ++i) sink = path(from_bits(g()), from_bits(g()));
    return n;
  }));
  v.push_back(shares([&] {
    std::ifstream in(dir + "/" + f.name + ".txt");
    std::string line;
    long k = 0;
    while (std::getline(in, line)) {
      char *end = nullptr;
      const double x = std::strtod(line.c_str(), &end);
      const double y = binary ? std::strtod(end, nullptr) : 0;
      sink = path(x, y);
      ++k;
      if (!binary) {
        sink = path(-x, y);
        ++k;
      }
    }
    return k;
  }));
  (void)sink;
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvasa-runtime-stats HARD_CASES_DIR [CALLS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long n = argc > 2 ? std::strtol(argv[2], nullptr, 0) : 10000000;
  std::printf("| Function | fast path | to the integer path: benchmark's range | random bit patterns | hard cases | "
              "to the accurate path: benchmark's range | random bit patterns | hard cases (calls) |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Function &f : kFunctions) {
    const corvasa_test::RuntimePaths p = corvasa_test::runtime_paths(f.fn);
    std::vector<std::pair<const char *, Path>> paths = {{"integer", {p.integer1, p.integer2}}};
    if ((p.fma1 || p.fma2) && rt::cpu_runs_fma()) paths.push_back({"FMA", {p.fma1, p.fma2}});
    for (const auto &[name, path] : paths) {
      const std::vector<Shares> s = measure(f, path, dir, n);
      std::printf("| `%s` | %s |", f.name, name);
      for (const Shares &x : s) std::printf(path.f1 == p.integer1 && path.f2 == p.integer2 ? " — |" : " %.4f %% |", x.left);
      std::printf(" %.4f %% | %.4f %% | %.4f %% (%ld) |\n", s[0].accurate, s[1].accurate, s[2].accurate, s[2].calls);
    }
  }
  return 0;
}
