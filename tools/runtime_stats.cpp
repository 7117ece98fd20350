// SPDX-License-Identifier: MIT
// How often the runtime's functions leave their fast path: on random
// arguments of the benchmark's ranges, on random bit patterns (log-uniform
// magnitudes) and on the published hard cases.  Built with a copy of the
// runtime that counts (CORVASA_RUNTIME_STATS); prints a Markdown table.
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

#include "runtime/runtime.h"

namespace corvasa {
namespace runtime {
unsigned long long accurate_path_calls = 0;
}  // namespace runtime
}  // namespace corvasa

namespace {

namespace rt = corvasa::runtime;

struct Function {
  const char *name;
  double (*f1)(double);
  double (*f2)(double, double);
  double lo, hi;  // the benchmark's range (for pow, of the base; the exponent in [-5, 5])
};

// The library's own functions, as the build has them.
std::vector<Function> functions() {
  std::vector<Function> fs = {
      {"exp", rt::exp, nullptr, -700, 700},
      {"log", rt::log, nullptr, 1e-3, 1e3},
      {"log10", rt::log10, nullptr, 1e-3, 1e3},
      {"pow", nullptr, rt::pow, 1e-3, 1e3},
      {"sin", rt::sin, nullptr, -10, 10},
      {"cos", rt::cos, nullptr, -10, 10},
      {"tan", rt::tan, nullptr, -10, 10},
      {"asin", rt::asin, nullptr, -1, 1},
      {"acos", rt::acos, nullptr, -1, 1},
      {"atan", rt::atan, nullptr, -10, 10},
      {"sinh", rt::sinh, nullptr, -20, 20},
      {"cosh", rt::cosh, nullptr, -20, 20},
      {"tanh", rt::tanh, nullptr, -20, 20},
  };
  return fs;
}

double call(const Function &f, double x, double y) { return f.f1 ? f.f1(x) : f.f2(x, y); }

double from_bits(uint64_t u) {
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// The share of calls in percent, for the calls made by run.
template <class Run>
double share(long *calls, Run run) {
  const unsigned long long before = rt::accurate_path_calls;
  *calls = run();
  return 100.0 * static_cast<double>(rt::accurate_path_calls - before) / static_cast<double>(*calls);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvasa-runtime-stats HARD_CASES_DIR [CALLS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const long n = argc > 2 ? std::strtol(argv[2], nullptr, 0) : 10000000;
  std::printf("| Function | random in the benchmark's range | random bit patterns | hard cases (calls) |\n");
  std::printf("|---|---:|---:|---:|\n");
  volatile double sink = 0;
  for (const Function &f : functions()) {
    std::mt19937_64 g(20261222);
    std::uniform_real_distribution<double> in_range(f.lo, f.hi), exponent(-5, 5);
    long calls;
    const double ranged = share(&calls, [&] {
      for (long i = 0; i < n; ++i) sink = call(f, in_range(g), exponent(g));
      return n;
    });
    const double bits = share(&calls, [&] {
      for (long i = 0; i < n; ++i) sink = call(f, from_bits(g()), from_bits(g()));
      return n;
    });
    long hard_calls;
    const double hard = share(&hard_calls, [&] {
      std::ifstream in(dir + "/" + f.name + ".txt");
      std::string line;
      long k = 0;
      while (std::getline(in, line)) {
        char *end = nullptr;
        const double x = std::strtod(line.c_str(), &end);
        const double y = f.f2 ? std::strtod(end, nullptr) : 0;
        sink = call(f, x, y);
        ++k;
        if (!f.f2) {
          sink = call(f, -x, y);
          ++k;
        }
      }
      return k;
    });
    std::printf("| `%s` | %.4f %% | %.4f %% | %.1f %% (%ld) |\n", f.name, ranged, bits, hard, hard_calls);
  }
  (void)sink;
  return 0;
}
