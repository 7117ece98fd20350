// SPDX-License-Identifier: MIT
// Every export through the shared library, on arrays of realistic
// arguments at 64-bit (the Linux default) and 53-bit precision, throughput
// and latency, against: the bare glibc call (or, for the exports that call no
// runtime, the plain C function in a library of its own); the least an
// export calling glibc can cost (that call with errno kept, in a library of
// its own); the same export of the library built on the platform runtime
// (--platform_library=PATH) and of an earlier build (--baseline_library=
// PATH); and for the exports that pass one runtime call through, the
// runtime's integer and FMA fast paths called directly.  Also the factorial
// on arguments the
// plain loop would never finish, and a mixed workload on 1, 2, 4, ...
// threads.  After the run, a table of time per call and the ratios (medians
// when repeated).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include "corvasa.h"
#include "least_cost.h"
#include "runtime/fast_paths.h"
#include "runtime/runtime_paths.h"
#include "support/exports.h"

namespace {

constexpr size_t kArgs = 1024;

void set_precision(int bits) {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<uint16_t>((cw & ~0x0300) | (bits == 53 ? 0x0200 : 0x0300));
  asm volatile("fldcw %0" : : "m"(cw));
}

std::vector<double> uniform(double lo, double hi, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(kArgs);
  for (double &x : v) x = d(rng);
  return v;
}

std::vector<double> log_uniform(double lo, double hi, unsigned seed, bool both_signs = false) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> e(std::log(lo), std::log(hi));
  std::vector<double> v(kArgs);
  for (size_t i = 0; i < kArgs; ++i) v[i] = std::exp(e(rng)) * (both_signs && (i & 1) ? -1 : 1);
  return v;
}

// Realistic arguments for each kind of domain.
enum Domain { trig, unit, exponential, positive, hyperbolic, beyond_unit, wide, at_least_1, unit_positive, int_range,
              exponent, fact_160_170, trig_large };

const std::vector<double> &args(Domain d) {
  static const std::vector<std::vector<double>> all = [] {
    std::vector<double> fact;
    for (size_t i = 0; i < kArgs; ++i) fact.push_back(160 + static_cast<double>(i % 11));
    return std::vector<std::vector<double>>{
        uniform(-10, 10, 1),          uniform(-1, 1, 2),           uniform(-700, 700, 3),
        log_uniform(1e-3, 1e3, 4),    uniform(-20, 20, 5),         log_uniform(1, 1e3, 6, true),
        log_uniform(1e-3, 1e3, 7, true), log_uniform(1, 1e3, 8),   uniform(0.001, 1, 9),
        uniform(-1e6, 1e6, 10),       uniform(-5, 5, 11),          fact,
        log_uniform(1e3, 1e300, 12, true)};
  }();
  return all[d];
}

// Throughput: the calls over an array are independent.  Latency (chained):
// each argument waits for the previous result, x + r * 0 (every result in
// these domains is finite, so the argument is x itself).
template <class F>
void unary(benchmark::State &state, int precision, bool chained, Domain d, F f) {
  const std::vector<double> &v = args(d);
  set_precision(precision);
  if (chained) {
    double r = 0;
    for (auto _ : state)
      for (double x : v) r = f(x + r * 0.0);
    benchmark::DoNotOptimize(r);
  } else {
    for (auto _ : state)
      for (double x : v) benchmark::DoNotOptimize(f(x));
  }
  set_precision(64);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * v.size()));
}

template <class F>
void binary(benchmark::State &state, int precision, bool chained, Domain da, Domain db, F f) {
  const std::vector<double> &a = args(da), &b = args(db);
  set_precision(precision);
  if (chained) {
    double r = 0;
    for (auto _ : state)
      for (size_t i = 0; i < a.size(); ++i) r = f(a[i] + r * 0.0, b[i]);
    benchmark::DoNotOptimize(r);
  } else {
    for (auto _ : state)
      for (size_t i = 0; i < a.size(); ++i) benchmark::DoNotOptimize(f(a[i], b[i]));
  }
  set_precision(64);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * a.size()));
}

// Other builds of the library, opened beside the linked one from the paths
// given: the one built on the platform runtime (--platform_library=PATH),
// and a baseline, an earlier build to compare with (--baseline_library=PATH).
// Their exports, or null.
template <int Build>
struct other {
#define POINTER(E) static inline decltype(&::E) E = nullptr;
  CORVASA_TEST_EXPORTS(POINTER)
#undef POINTER

  static bool load(const char *path) {
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "corvasa_bench: %s\n", dlerror());
      return false;
    }
#define RESOLVE(E) E = reinterpret_cast<decltype(&::E)>(dlsym(library, #E));
    CORVASA_TEST_EXPORTS(RESOLVE)
#undef RESOLVE
    return true;
  }
};
using platform = other<0>;
using baseline = other<1>;

using Bench = void (*)(benchmark::State &, int, bool);

// The runtime's two fast paths of each function, called directly (through
// a pointer, alike for both): what the export's frame costs on top, and
// what the FMA path gains over the integer one, on the same arguments.
using corvasa_test::RuntimeFn;
corvasa_test::RuntimePaths g_paths[13];

template <RuntimeFn F>
double integer_path(double x) { return g_paths[static_cast<int>(F)].integer1(x); }
template <RuntimeFn F>
double fma_path(double x) { return g_paths[static_cast<int>(F)].fma1(x); }
double integer_pow(double a, double b) { return g_paths[static_cast<int>(RuntimeFn::pow)].integer2(a, b); }
double fma_pow(double a, double b) { return g_paths[static_cast<int>(RuntimeFn::pow)].fma2(a, b); }

// An export E in up to six forms: E itself, its reference (the bare glibc
// call, or for the exports that call no runtime the plain C function in
// the reference library), the least an export calling glibc can cost (null
// where there is no runtime call), E of the platform-runtime build, and for
// the exports that pass one runtime call through, the runtime's integer
// and FMA fast paths (fn: that function; -1 for the others).
struct Entry {
  const char *name;
  Bench own, ref, least, platform, baseline;
  int fn = -1;
  Bench integer = nullptr, fma = nullptr;
};

#define UNARY_BENCH(DOMAIN, CALL) [](benchmark::State &s, int pc, bool ch) { unary(s, pc, ch, DOMAIN, [](double x) { return CALL; }); }
#define BINARY_BENCH(DA, DB, CALL) \
  [](benchmark::State &s, int pc, bool ch) { binary(s, pc, ch, DA, DB, [](double a, double b) { return CALL; }); }
#define CALLS_RUNTIME_ON(LABEL, E, DOMAIN, REF)                                                            \
  Entry{LABEL, UNARY_BENCH(DOMAIN, E(x)), UNARY_BENCH(DOMAIN, REF), UNARY_BENCH(DOMAIN, least_##E(x)), \
        UNARY_BENCH(DOMAIN, platform::E(x)), UNARY_BENCH(DOMAIN, baseline::E(x))}
#define CALLS_RUNTIME(E, DOMAIN, REF) CALLS_RUNTIME_ON(#E, E, DOMAIN, REF)
#define PASSES_THROUGH_ON(LABEL, E, DOMAIN, REF, FN)                                                    \
  Entry{LABEL, UNARY_BENCH(DOMAIN, E(x)), UNARY_BENCH(DOMAIN, REF), UNARY_BENCH(DOMAIN, least_##E(x)), \
        UNARY_BENCH(DOMAIN, platform::E(x)), UNARY_BENCH(DOMAIN, baseline::E(x)), static_cast<int>(RuntimeFn::FN), \
        UNARY_BENCH(DOMAIN, integer_path<RuntimeFn::FN>(x)), UNARY_BENCH(DOMAIN, fma_path<RuntimeFn::FN>(x))}
#define PASSES_THROUGH(E, DOMAIN, REF, FN) PASSES_THROUGH_ON(#E, E, DOMAIN, REF, FN)
#define NO_RUNTIME(E, DOMAIN) \
  Entry{#E, UNARY_BENCH(DOMAIN, E(x)), UNARY_BENCH(DOMAIN, ref_##E(x)), nullptr, UNARY_BENCH(DOMAIN, platform::E(x)), \
        UNARY_BENCH(DOMAIN, baseline::E(x))}
#define ORDERING(E, DA, DB, T)                                                                  \
  Entry{#E, BINARY_BENCH(DA, DB, E(T(a), T(b))), BINARY_BENCH(DA, DB, ref_##E(T(a), T(b))), nullptr, \
        BINARY_BENCH(DA, DB, platform::E(T(a), T(b))), BINARY_BENCH(DA, DB, baseline::E(T(a), T(b)))}

const Entry kEntries[] = {
    PASSES_THROUGH(OptExp, exponential, std::exp(x), exp),
    PASSES_THROUGH(OptLN, positive, std::log(x), log),
    PASSES_THROUGH(OptLog10, positive, std::log10(x), log10),
    Entry{"OptPower", BINARY_BENCH(positive, exponent, OptPower(a, b)), BINARY_BENCH(positive, exponent, std::pow(a, b)),
          BINARY_BENCH(positive, exponent, least_OptPower(a, b)),
          BINARY_BENCH(positive, exponent, platform::OptPower(a, b)),
          BINARY_BENCH(positive, exponent, baseline::OptPower(a, b)), static_cast<int>(RuntimeFn::pow),
          BINARY_BENCH(positive, exponent, integer_pow(a, b)), BINARY_BENCH(positive, exponent, fma_pow(a, b))},
    PASSES_THROUGH(OptSin, trig, std::sin(x), sin),
    PASSES_THROUGH(OptCos, trig, std::cos(x), cos),
    PASSES_THROUGH(OptTan, trig, std::tan(x), tan),
    PASSES_THROUGH(OptArcSin, unit, std::asin(x), asin),
    PASSES_THROUGH(OptArcCos, unit, std::acos(x), acos),
    PASSES_THROUGH(OptArcTan, trig, std::atan(x), atan),
    PASSES_THROUGH_ON("OptSin(large)", OptSin, trig_large, std::sin(x), sin),
    PASSES_THROUGH_ON("OptCos(large)", OptCos, trig_large, std::cos(x), cos),
    PASSES_THROUGH_ON("OptTan(large)", OptTan, trig_large, std::tan(x), tan),
    PASSES_THROUGH(OptSinH, hyperbolic, std::sinh(x), sinh),
    PASSES_THROUGH(OptCosH, hyperbolic, std::cosh(x), cosh),
    PASSES_THROUGH(OptTanH, hyperbolic, std::tanh(x), tanh),
    CALLS_RUNTIME(OptCot, trig, 1 / std::tan(x)),
    CALLS_RUNTIME(OptCsc, trig, 1 / std::sin(x)),
    CALLS_RUNTIME(OptSec, trig, 1 / std::cos(x)),
    CALLS_RUNTIME(OptCotH, hyperbolic, 1 / std::tanh(x)),
    CALLS_RUNTIME(OptCscH, hyperbolic, 1 / std::sinh(x)),
    CALLS_RUNTIME(OptSecH, hyperbolic, 1 / std::cosh(x)),
    CALLS_RUNTIME(OptArcCot, wide, std::atan(1 / x)),
    CALLS_RUNTIME(OptArcCsc, beyond_unit, std::asin(1 / x)),
    CALLS_RUNTIME(OptArcSec, beyond_unit, std::acos(1 / x)),
    CALLS_RUNTIME(OptArcSinH, wide, std::asinh(x)),
    CALLS_RUNTIME(OptArcCosH, at_least_1, std::acosh(x)),
    CALLS_RUNTIME(OptArcTanH, unit, std::atanh(x)),
    CALLS_RUNTIME(OptArcCotH, beyond_unit, std::atanh(1 / x)),
    CALLS_RUNTIME(OptArcCscH, wide, std::asinh(1 / x)),
    CALLS_RUNTIME(OptArcSecH, unit_positive, std::acosh(1 / x)),
    NO_RUNTIME(OptFloor, int_range),
    NO_RUNTIME(OptCeil, int_range),
    NO_RUNTIME(OptFact, fact_160_170),  // the dependent multiply chain is the limit
    ORDERING(OptMinD, wide, trig, double),
    ORDERING(OptMaxD, wide, trig, double),
    ORDERING(OptMinI, int_range, int_range, int32_t),
    ORDERING(OptMaxI, int_range, int_range, int32_t),
};

// OptFact where the literal loop would not end (inf, 2^53 + 4) or would run
// for ages (1e300); 1756 is the longest plain loop, 1757 the longest stopped one.
void fact_single(benchmark::State &state, double x) {
  set_precision(64);
  const volatile double arg = x;  // read afresh for every call
  for (auto _ : state) benchmark::DoNotOptimize(OptFact(arg));
  state.SetItemsProcessed(state.iterations());
}

// A mixed workload: one of each export per item, in turn.
void mixed(benchmark::State &state) {
  const std::vector<double> &t = args(trig), &u = args(unit), &p = args(positive);
  set_precision(64);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % kArgs;
    benchmark::DoNotOptimize(OptSin(t[k]) + OptCot(t[k]) + OptLN(p[k]) + OptArcSinH(t[k]) + OptArcTanH(u[k]) +
                             OptArcSec(p[k] + 1) + OptExp(t[k]) + OptPower(p[k], u[k]) + OptFloor(t[k]) +
                             OptMinD(t[k], u[k]));
  }
  state.SetItemsProcessed(state.iterations() * 10);
}

// The same workload on the plain C calls: how the machine itself scales.
void ref_mixed(benchmark::State &state) {
  const std::vector<double> &t = args(trig), &u = args(unit), &p = args(positive);
  set_precision(64);
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % kArgs;
    benchmark::DoNotOptimize(std::sin(t[k]) + 1 / std::tan(t[k]) + std::log(p[k]) + std::asinh(t[k]) +
                             std::atanh(u[k]) + std::acos(1 / (p[k] + 1)) + std::exp(t[k]) + std::pow(p[k], u[k]) +
                             static_cast<int32_t>(std::floor(t[k])) + (u[k] > t[k] ? t[k] : u[k]));
  }
  state.SetItemsProcessed(state.iterations() * 10);
}

// "E/<precision>" is the export's throughput, "lat:E/<precision>" its
// latency; "ref:", "least:", "platform:", "baseline:", "integer:" and
// "fma:" prefix the other forms'.
void register_all(bool with_platform, bool with_baseline) {
  for (int pc : {64, 53}) {
    for (const Entry &e : kEntries) {
      for (bool chained : {false, true}) {
        const std::string suffix = "/" + std::to_string(pc), lat = chained ? "lat:" : "";
        const bool has_fma = e.fn >= 0 && (g_paths[e.fn].fma1 || g_paths[e.fn].fma2) && corvasa::runtime::cpu_runs_fma();
        for (auto [prefix, fn] : {std::pair{"", e.own}, {"ref:", e.ref}, {"least:", e.least},
                                  {"platform:", with_platform ? e.platform : nullptr},
                                  {"baseline:", with_baseline ? e.baseline : nullptr}, {"integer:", e.integer},
                                  {"fma:", has_fma ? e.fma : nullptr}})
          if (fn)
            benchmark::RegisterBenchmark((lat + prefix + e.name + suffix).c_str(), fn, pc, chained);
      }
    }
  }
  for (auto [label, x] : {std::pair<const char *, double>{"OptFact(1756)", 1756.0}, {"OptFact(1757)", 1757.0}, {"OptFact(inf)", HUGE_VAL},
                          {"OptFact(1e300)", 1e300}, {"OptFact(2^53+4)", 0x1p53 + 4}})
    benchmark::RegisterBenchmark(label, fact_single, x);
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (auto [name, fn] : {std::pair<const char *, void (*)(benchmark::State &)>{"mixed", mixed}, {"ref:mixed", ref_mixed}}) {
    auto *threads = benchmark::RegisterBenchmark(name, fn)->UseRealTime();
    for (int n = 1; n < cores; n *= 2) threads->Threads(n);
    threads->Threads(cores);
  }
}

// Collects the runs (medians where repeated) and prints the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      const double items = r.counters.count("items_per_second") ? double(r.counters.at("items_per_second")) : 0;
      if (items > 0) ns_per_item_[r.run_name.str()] = 1e9 / items;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char *lat : {"", "lat:"}) {
      std::printf("\n%s (ratios to the reference but for the platform build's and least's, to the export)\n"
                  "%-14s %4s %9s %9s %7s %9s %7s %9s %7s %9s %7s %9s %7s %9s %7s\n",
                  *lat ? "latency" : "throughput", "export", "bits", "ns/call", "reference", "ratio", "integer", "ratio",
                  "fma", "ratio", "platform", "ratio", "least", "ratio", "baseline", "ratio");
      for (int pc : {64, 53}) {
        for (const Entry &e : kEntries) {
          const std::string name = lat + (e.name + ("/" + std::to_string(pc)));
          if (!ns_per_item_.count(name)) continue;
          const double t = ns_per_item_[name];
          std::printf("%-14s %4d %9.2f", e.name, pc, t);
          const std::string ref = lat + ("ref:" + (e.name + ("/" + std::to_string(pc))));
          const double ref_ns = ns_per_item_.count(ref) ? ns_per_item_[ref] : 0;
          std::printf(" %9.2f %7.3f", ref_ns, ref_ns ? t / ref_ns : 0);
          for (const char *form : {"integer:", "fma:", "platform:", "least:", "baseline:"}) {
            const std::string other = lat + (form + (e.name + ("/" + std::to_string(pc))));
            const bool to_ref = *form == 'i' || *form == 'f';
            if (ns_per_item_.count(other) && (!to_ref || ref_ns))
              std::printf(" %9.2f %7.3f", ns_per_item_[other], to_ref ? ns_per_item_[other] / ref_ns : t / ns_per_item_[other]);
            else
              std::printf(" %9s %7s", "-", "-");
          }
          std::printf("\n");
        }
      }
    }
    for (const auto &[name, ns] : ns_per_item_)
      if (name.find("mixed") != std::string::npos)
        std::printf("%-32s %8.2f ns per call (all threads)\n", name.c_str(), ns);
  }

 private:
  std::map<std::string, double> ns_per_item_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const char *platform_library = nullptr, *baseline_library = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--platform_library=", 19) == 0)
      platform_library = argv[i] + 19;
    else if (std::strncmp(argv[i], "--baseline_library=", 19) == 0)
      baseline_library = argv[i] + 19;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (platform_library && !platform::load(platform_library)) return 1;
  if (baseline_library && !baseline::load(baseline_library)) return 1;
  for (int f = 0; f < 13; ++f) g_paths[f] = corvasa_test::runtime_paths(static_cast<RuntimeFn>(f));
  register_all(platform_library != nullptr, baseline_library != nullptr);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
