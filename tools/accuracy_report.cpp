// SPDX-License-Identifier: MIT
// The accuracy report: every export against the exact mathematical function
// it stands for, computed with MPFR at 320 bits, in ulps of the double
// result, over dense samples of its domain, in the eight environments (four
// rounding directions, 53- and 64-bit precision).  For the exports that call
// the math runtime, the runtime's own error at the value handed to it, so
// that what the export's formula adds shows.  The same samples run through
// the i386 build and Corvasa.dll (corvasa_dump, under Wine for the DLL) and
// are compared bit for bit.  Writes <docs dir>/accuracy.md and one PNG plot
// per family, drawn by gnuplot from data files it leaves in <data dir>.
//
//   corvasa-accuracy <docs dir> <data dir> [<i386 dump> [<wine-run> <prefix> <Windows dump>]]
#include <mpfr.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "corvasa.h"

namespace {

// Calls each export on random samples in eight floating-point environments, measures the error of
// each result and writes the tables, plots and comparison with other builds. The subjects table
// supplies the callable, the exact function and the ranges; samples draws the arguments; main
// switches to the measured environment for the calls and back to nearest at 64 bits before MPFR
// and ulp_error judge the result. The order from environments() is shared by the statistics, the
// stored result bits and the records that dump reads back, so builds can be compared index by
// index.
constexpr mpfr_prec_t kExact = 320;

// Env.rounding is an index into this array, not an FE_ value; index 0 must stay round-to-nearest
// because main takes environments 0 and 4 for the nearest tables.
constexpr int kRoundings[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
const char *const kRoundingNames[4] = {"nearest", "down", "up", "zero"};

// fesetround changes the direction for both SSE and x87 arithmetic, while the precision field
// exists only in the x87 control word and so affects only long double work here. The control word
// is read after fesetround so that the new direction survives the reload. Any precision other than
// 53 selects 64 bits.
void set_environment(int precision, int rounding = FE_TONEAREST) {
  std::fesetround(rounding);
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  // Only bits 8 and 9 are replaced: 0x037F becomes 0x027F for 53 bits and stays 0x037F for 64.
  cw = static_cast<uint16_t>((cw & ~0x0300) | (precision == 53 ? 0x0200 : 0x0300));
  asm volatile("fldcw %0" : : "m"(cw));
}

// Owns one MPFR number of kExact bits and frees it at the end of its scope. Copying is deleted
// because a copied mpfr_t would share the same significand, which would then be cleared twice. A
// new Big holds NaN until something is assigned to it.
class Big {
 public:
  Big() { mpfr_init2(v_, kExact); }
  ~Big() { mpfr_clear(v_); }
  Big(const Big &) = delete;
  Big &operator=(const Big &) = delete;
  mpfr_ptr operator*() { return v_; }

 private:
  mpfr_t v_;
};

// The exact value of the function at (a, b), into r.
using Exact = std::function<void(mpfr_ptr r, double a, double b)>;

// A double converts to 320 bits without rounding, so the call of f is the only inexact step. The
// second argument is ignored, which lets one-argument and two-argument functions share the Exact
// type.
Exact unary(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f](mpfr_ptr r, double a, double) {
    Big x;
    mpfr_set_d(*x, a, MPFR_RNDN);
    f(r, *x, MPFR_RNDN);
  };
}

// f(1/x), with 1/x exact to 320 bits.
Exact of_reciprocal(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  return [f](mpfr_ptr r, double a, double) {
    Big x;
    mpfr_set_d(*x, a, MPFR_RNDN);
    // MPFR allows the result to be one of the operands, so x is overwritten with its own
    // reciprocal. A zero becomes an infinity here.
    mpfr_ui_div(*x, 1, *x, MPFR_RNDN);
    f(r, *x, MPFR_RNDN);
  };
}

void power(mpfr_ptr r, double a, double b) {
  Big x, y;
  mpfr_set_d(*x, a, MPFR_RNDN);
  mpfr_set_d(*y, b, MPFR_RNDN);
  mpfr_pow(r, *x, *y, MPFR_RNDN);
}

// The falling product x (x-1) (x-2) ... while the factor exceeds 1.
void falling_product(mpfr_ptr r, double a, double) {
  // The product starts at 1, which is also the answer for an argument of 1 or less and for NaN,
  // since the test below is written as a negation. For 4.5 the factors are 4.5, 3.5, 2.5 and 1.5,
  // giving 59.0625; for 3 they are 3 and 2, as the factor 1 ends the loop. The argument must be
  // finite, because an infinite factor never falls to 1.
  mpfr_set_ui(r, 1, MPFR_RNDN);
  if (!(a > 1)) return;
  Big f;
  mpfr_set_d(*f, a, MPFR_RNDN);
  do {
    mpfr_mul(r, r, *f, MPFR_RNDN);
    mpfr_sub_ui(*f, *f, 1, MPFR_RNDN);
  } while (mpfr_cmp_ui(*f, 1) > 0);
}

struct Range {
  double lo, hi;
  bool log_scale;  // log-uniform magnitudes between lo and hi (both > 0), both signs
};

// The value an export hands to the math runtime, computed as the export does
// (Extended arithmetic in the current environment, then rounded to double),
// the runtime function's pass-through export, and MPFR's function.
struct HandOver {
  // The three members are set together or not at all: main tests runtime for null before it uses
  // value or exact. value has to run in the environment being measured, as its roundings depend on
  // it.
  std::function<double(double)> value;
  double (*runtime)(double) = nullptr;
  int (*exact)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t) = nullptr;
};

// The name is more than a label: it selects the hand-over, the ordinal and the special cases in
// samples and main, and it forms the data file names. Renaming an entry means changing those
// places too.
struct Subject {
  const char *name;
  const char *stands_for;
  const char *family;
  // Takes two arguments for every export; the wrappers of one-argument exports drop the second.
  std::function<double(double, double)> call;
  Exact exact;  // null for the exactness checks
  std::vector<Range> ranges;
  // With 2, samples draws a second argument; otherwise the second argument is 0 and uses no random
  // number.
  int arity = 1;
  const char *note = "";
  // Left empty in the table and filled in by main on its own copy of the entry.
  HandOver hand_over = {};
};

// The hand-overs of the exports' formulas.
double as_handed(long double v) {
  // The rounding follows the direction in force, so the same x can hand over different doubles in
  // different environments.
  volatile double d = static_cast<double>(v);  // the rounding to double for the call
  return d;
}
double itself(double x) { return x; }
double reciprocal(double x) { return as_handed(1.0L / x); }
// Holding v as long double keeps the product, sum and root on the x87 unit, where the 53- or
// 64-bit setting applies; double arithmetic on x86-64 would ignore it. With x = -2^27 at 53 bits
// to nearest, v*v + 1 rounds to 2^54, the root is 2^27 and the sum is 0, whose logarithm is -inf.
double arsinh_arg(double x) { const long double v = x; return as_handed(v + sqrtl(v * v + 1)); }
double arcosh_arg(double x) { const long double v = x; return as_handed(v + sqrtl(v * v - 1)); }
// For x = 0.5 this is 1.5 / 0.5 = 3, and half of ln 3 is artanh 0.5. arcoth_arg reaches the same 3
// from x = 2.
double artanh_arg(double x) { const long double v = x; return as_handed((v + 1) / (1 - v)); }
double arcoth_arg(double x) { const long double r = 1.0L / x; return as_handed((1 + r) / (1 - r)); }
double arcsch_arg(double x) { const long double r = 1.0L / x; return as_handed(r + sqrtl(r * r + 1)); }
double arsech_arg(double x) { const long double r = 1.0L / x; return as_handed(r + sqrtl(r * r - 1)); }

std::vector<Range> trig_ranges() { return {{-10, 10, false}, {0x1p-40, 1e300, true}}; }
// The ranges overlap on purpose of density: 6000 samples over the 2097 binary exponents of the
// last one leave about 3 for each exponent, while the middle one puts about 50 on each of its 120.
std::vector<Range> wide_ranges() { return {{-10, 10, false}, {0x1p-60, 0x1p60, true}, {0x1p-1074, 0x1p1023, true}}; }

// The order of the entries sets the order of the report's rows and of the calls sent to the other
// builds. A null exact function makes main check the result against a definition instead of
// measuring ulps, and keeps the entry out of the plots. Each entry needs at least one range, since
// main takes the maximum of its errors.
std::vector<Subject> subjects() {
  auto d1 = [](double (*f)(double)) { return [f](double a, double) { return f(a); }; };
  return {
      {"OptSin", "sin x", "trigonometric", d1(OptSin), unary(mpfr_sin), trig_ranges()},
      {"OptCos", "cos x", "trigonometric", d1(OptCos), unary(mpfr_cos), trig_ranges()},
      {"OptTan", "tan x", "trigonometric", d1(OptTan), unary(mpfr_tan), trig_ranges()},
      {"OptCot", "cot x", "trigonometric", d1(OptCot), unary(mpfr_cot), trig_ranges()},
      {"OptCsc", "csc x", "trigonometric", d1(OptCsc), unary(mpfr_csc), trig_ranges()},
      {"OptSec", "sec x", "trigonometric", d1(OptSec), unary(mpfr_sec), trig_ranges()},
      {"OptArcSin", "arcsin x", "inverse-trigonometric", d1(OptArcSin), unary(mpfr_asin), {{-1, 1, false}, {0x1p-60, 1, true}}},
      {"OptArcCos", "arccos x", "inverse-trigonometric", d1(OptArcCos), unary(mpfr_acos), {{-1, 1, false}, {0x1p-60, 1, true}}},
      {"OptArcTan", "arctan x", "inverse-trigonometric", d1(OptArcTan), unary(mpfr_atan), wide_ranges()},
      {"OptArcCot", "arctan(1/x)", "inverse-trigonometric", d1(OptArcCot), of_reciprocal(mpfr_atan), wide_ranges(), 1,
       "The reciprocal is rounded to double before atan: beyond 2^1022 it is a subnormal, and the result is that "
       "subnormal, exact to the subnormal spacing but with few significant bits."},
      {"OptArcCsc", "arcsin(1/x)", "inverse-trigonometric", d1(OptArcCsc), of_reciprocal(mpfr_asin),
       {{1, 10, false}, {-10, -1, false}, {1, 0x1p60, true}}, 1,
       "Near |x| = 1 the rounding of 1/x to double is amplified by the slope of arcsin."},
      {"OptArcSec", "arccos(1/x)", "inverse-trigonometric", d1(OptArcSec), of_reciprocal(mpfr_acos),
       {{1, 10, false}, {-10, -1, false}, {1, 0x1p60, true}}, 1,
       "Near x = 1 arccos(1/x) is close to 0 and the rounding of 1/x to double is amplified by the slope of arccos."},
      {"OptSinH", "sinh x", "hyperbolic", d1(OptSinH), unary(mpfr_sinh), {{-720, 720, false}, {0x1p-60, 720, true}}},
      {"OptCosH", "cosh x", "hyperbolic", d1(OptCosH), unary(mpfr_cosh), {{-720, 720, false}, {0x1p-60, 720, true}}},
      {"OptTanH", "tanh x", "hyperbolic", d1(OptTanH), unary(mpfr_tanh), {{-25, 25, false}, {0x1p-60, 25, true}}},
      {"OptCotH", "coth x", "hyperbolic", d1(OptCotH), unary(mpfr_coth), {{-25, 25, false}, {0x1p-60, 25, true}}},
      {"OptCscH", "csch x", "hyperbolic", d1(OptCscH), unary(mpfr_csch), {{-720, 720, false}, {0x1p-60, 720, true}}, 1,
       "From |x| = 710.48 sinh overflows to infinity and the reciprocal is 0, while csch x is still a normal or "
       "subnormal number up to about 745."},
      {"OptSecH", "sech x", "hyperbolic", d1(OptSecH), unary(mpfr_sech), {{-720, 720, false}, {0x1p-60, 720, true}}, 1,
       "From |x| = 710.48 cosh overflows to infinity and the reciprocal is +0, while sech x is still a normal or "
       "subnormal number up to about 745."},
      {"OptExp", "e^x", "exp-log-power", d1(OptExp), unary(mpfr_exp), {{-750, 720, false}, {0x1p-60, 720, true}}},
      {"OptLN", "ln x", "exp-log-power", d1(OptLN), unary(mpfr_log), {{0, 10, false}, {0x1p-1074, 0x1p1023, true}}},
      {"OptLog10", "log10 x", "exp-log-power", d1(OptLog10), unary(mpfr_log10), {{0, 10, false}, {0x1p-1074, 0x1p1023, true}}},
      {"OptPower", "a^b", "exp-log-power", OptPower, power, {{0, 10, false}, {0x1p-20, 0x1p20, true}}, 2},
      {"OptArcSinH", "arsinh x", "inverse-hyperbolic", d1(OptArcSinH), unary(mpfr_asinh), wide_ranges(), 1,
       "For negative x the log argument x + sqrt(x*x + 1) cancels: relative accuracy falls as |x| grows, and from "
       "|x| = 2^27 (2^33 at 64-bit precision) the sum is +0 and the result -inf.  Near 0 the log argument is close "
       "to 1 and its rounding leaves only absolute accuracy (about 1.1e-16); below 2^-53 the result is +0."},
      {"OptArcCosH", "arcosh x", "inverse-hyperbolic", d1(OptArcCosH), unary(mpfr_acosh),
       {{1, 10, false}, {1, 0x1p60, true}, {0x1p20, 0x1p40, true}}, 1,
       "Near x = 1, x*x - 1 cancels.  For x <= -2^27 the result is -inf where the function is undefined (NaN)."},
      {"OptArcTanH", "artanh x", "inverse-hyperbolic", d1(OptArcTanH), unary(mpfr_atanh),
       {{-1, 1, false}, {0x1p-60, 1, true}}, 1,
       "Near 0 the quotient (x + 1) / (1 - x) is close to 1: absolute accuracy only, and +0 for |x| <= 2^-54."},
      {"OptArcCotH", "artanh(1/x)", "inverse-hyperbolic", d1(OptArcCotH), of_reciprocal(mpfr_atanh),
       {{1, 10, false}, {-10, -1, false}, {1, 0x1p60, true}}, 1,
       "For large |x| the quotient (1 + r) / (1 - r) is close to 1: absolute accuracy only, and +0 from |x| = 2^54."},
      {"OptArcCscH", "arsinh(1/x)", "inverse-hyperbolic", d1(OptArcCscH), of_reciprocal(mpfr_asinh), wide_ranges(), 1,
       "For negative x the sum r + sqrt(r*r + 1) cancels as |r| grows: -inf for -2^-27 <= x < 0.  For large |x| "
       "the log argument is close to 1: absolute accuracy only, and +0 from 2^53."},
      {"OptArcSecH", "arsech x", "inverse-hyperbolic", d1(OptArcSecH), of_reciprocal(mpfr_acosh),
       {{0, 1, false}, {0x1p-60, 1, true}, {0x1p-1074, 0x1p-1000, true}}, 1,
       "Near x = 1, r*r - 1 cancels.  For -2^-27 <= x < 0 the result is -inf where the function is undefined."},
      {"OptFact", "x (x-1) (x-2) ...", "factorial", d1(OptFact), falling_product, {{0, 180, false}}, 1,
       "Every product is rounded in turn: the error grows with the number of factors, more at 53-bit precision."},
      {"OptFloor", "floor x", "", [](double a, double) { return double(OptFloor(a)); }, nullptr,
       {{-0x1p32, 0x1p32, false}, {0x1p-60, 0x1p40, true}}},
      {"OptCeil", "ceil x", "", [](double a, double) { return double(OptCeil(a)); }, nullptr,
       {{-0x1p32, 0x1p32, false}, {0x1p-60, 0x1p40, true}}},
      {"OptMinD", "min(a, b)", "", OptMinD, nullptr, {{-10, 10, false}, {0x1p-1074, 0x1p1023, true}}, 2},
      {"OptMaxD", "max(a, b)", "", OptMaxD, nullptr, {{-10, 10, false}, {0x1p-1074, 0x1p1023, true}}, 2},
      {"OptMinI", "min(a, b)", "", [](double a, double b) { return double(OptMinI(int32_t(a), int32_t(b))); }, nullptr,
       {{-2147483648.0, 2147483647.0, false}}, 2},
      {"OptMaxI", "max(a, b)", "", [](double a, double b) { return double(OptMaxI(int32_t(a), int32_t(b))); }, nullptr,
       {{-2147483648.0, 2147483647.0, false}}, 2},
  };
}

// The hand-over of each export that calls the runtime.
HandOver hand_over_of(const std::string &name) {
  // Exports that take a reciprocal of a runtime result name the function underneath: OptCot is
  // listed with OptTan and mpfr_tan. OptPower is absent because a hand-over carries one argument
  // only; main treats its own result as the runtime's.
  static const std::map<std::string, HandOver> table = {
      {"OptSin", {itself, OptSin, mpfr_sin}},       {"OptCos", {itself, OptCos, mpfr_cos}},
      {"OptTan", {itself, OptTan, mpfr_tan}},       {"OptCot", {itself, OptTan, mpfr_tan}},
      {"OptCsc", {itself, OptSin, mpfr_sin}},       {"OptSec", {itself, OptCos, mpfr_cos}},
      {"OptArcSin", {itself, OptArcSin, mpfr_asin}}, {"OptArcCos", {itself, OptArcCos, mpfr_acos}},
      {"OptArcTan", {itself, OptArcTan, mpfr_atan}}, {"OptArcCot", {reciprocal, OptArcTan, mpfr_atan}},
      {"OptArcCsc", {reciprocal, OptArcSin, mpfr_asin}}, {"OptArcSec", {reciprocal, OptArcCos, mpfr_acos}},
      {"OptSinH", {itself, OptSinH, mpfr_sinh}},     {"OptCosH", {itself, OptCosH, mpfr_cosh}},
      {"OptTanH", {itself, OptTanH, mpfr_tanh}},     {"OptCotH", {itself, OptTanH, mpfr_tanh}},
      {"OptCscH", {itself, OptSinH, mpfr_sinh}},     {"OptSecH", {itself, OptCosH, mpfr_cosh}},
      {"OptExp", {itself, OptExp, mpfr_exp}},        {"OptLN", {itself, OptLN, mpfr_log}},
      {"OptLog10", {itself, OptLog10, mpfr_log10}},  {"OptArcSinH", {arsinh_arg, OptLN, mpfr_log}},
      {"OptArcCosH", {arcosh_arg, OptLN, mpfr_log}}, {"OptArcTanH", {artanh_arg, OptLN, mpfr_log}},
      {"OptArcCotH", {arcoth_arg, OptLN, mpfr_log}}, {"OptArcCscH", {arcsch_arg, OptLN, mpfr_log}},
      {"OptArcSecH", {arsech_arg, OptLN, mpfr_log}},
  };
  // A name that is not in the table gives a null runtime, which main reads as an export without a
  // hand-over.
  const auto it = table.find(name);
  return it == table.end() ? HandOver{} : it->second;
}

// Counts per range, not per export: an entry with three ranges has 18000 samples and so 144000
// measured calls over the eight environments.
constexpr int kSamplesPerRange = 6000;

// The samples of one subject: uniform in linear ranges, log-uniform (both
// signs) in logarithmic ones; a second argument likewise for two-argument ones.
std::vector<std::pair<double, double>> samples(const Subject &s) {
  // Seeding from the name makes an export's samples independent of its place in the table, so
  // adding or moving entries leaves the others' samples unchanged.
  std::mt19937_64 rng(std::hash<std::string>{}(s.name));
  std::uniform_real_distribution<double> u(0, 1);
  auto draw = [&](const Range &r) {
    if (!r.log_scale) return r.lo + (r.hi - r.lo) * u(rng);
    // Uniform in the exponent: between 2^-60 and 2^60 a draw of 0.75 gives -60 + 0.75 * 120 = 30,
    // hence 2^30. The sign comes from one more number of the generator.
    const double v = std::exp2(std::log2(r.lo) + (std::log2(r.hi) - std::log2(r.lo)) * u(rng));
    return (rng() & 1) ? -v : v;
  };
  std::vector<std::pair<double, double>> out;
  for (const Range &r : s.ranges) {
    for (int i = 0; i < kSamplesPerRange; ++i) {
      double a = draw(r), b = s.arity == 2 ? draw(r) : 0;
      // The exponent drawn from the range is replaced by one in [-4, 4), while the base keeps its
      // magnitude from the range.
      if (std::string(s.name) == "OptPower") a = std::fabs(a), b = 8 * (u(rng) - 0.5);  // base > 0, moderate exponent
      // Whole numbers within the 32-bit range survive the conversion to int32_t unchanged, so main
      // can compare the result with the doubles a and b themselves.
      if (std::string(s.name) == "OptMinI" || std::string(s.name) == "OptMaxI") a = std::trunc(a), b = std::trunc(b);
      out.push_back({a, b});
    }
  }
  return out;
}

// |got - exact| in ulps of the double nearest the exact value; 0 when both
// are the same NaN class or the same infinity, +inf for a result of the
// wrong class (a NaN, an infinity or a finite value where the function has
// none of these).  Beyond the largest double the exact value lies between
// +-DBL_MAX and +-inf: the one of the two that is not its rounding to nearest
// is a directed rounding's result, one ulp off.
double ulp_error(double got, mpfr_ptr exact) {
  // The special classes are settled first because the ulp computation further down needs a finite,
  // nonzero exact value: mpfr_get_exp has no meaning for the others.
  if (mpfr_nan_p(exact)) return std::isnan(got) ? 0 : INFINITY;
  if (std::isnan(got)) return INFINITY;
  // This becomes infinity only from half an ulp above DBL_MAX; an exact value between DBL_MAX and
  // that point still rounds to DBL_MAX.
  const double rounded = mpfr_get_d(exact, MPFR_RNDN);
  Big max;
  mpfr_set_d(*max, DBL_MAX, MPFR_RNDN);
  const bool beyond = !mpfr_inf_p(exact) && mpfr_cmpabs(exact, *max) > 0;
  // For an exact value of 1e309, infinity is the nearest result and scores 0, while DBL_MAX, which
  // rounding down gives, scores 1. The signs must agree, so -inf does not pass here and gets an
  // infinite error on the next line.
  if (beyond && std::fabs(got) >= DBL_MAX && std::signbit(got) == (mpfr_sgn(exact) < 0)) return got == rounded ? 0 : 1;
  if (std::isinf(rounded) || std::isinf(got)) return got == rounded ? 0 : INFINITY;
  // A zero of either sign is accepted. An exact value that is merely too small for a double is not
  // zero in MPFR and goes on to the ulp computation, where a result of 0 can be well within one
  // ulp.
  if (mpfr_zero_p(exact)) return got == 0 ? 0 : INFINITY;
  // MPFR's exponent E means a magnitude in [2^(E-1), 2^E), so 1.0 has E = 1 and an ulp of 2^-52.
  // The lower bound of -1074 is the fixed spacing of subnormal numbers.
  const long e = std::max<long>(mpfr_get_exp(exact) - 53, -1074);  // ulp = 2^e near the exact value
  Big d;
  mpfr_set_d(*d, got, MPFR_RNDN);
  mpfr_sub(*d, *d, exact, MPFR_RNDN);
  mpfr_abs(*d, *d, MPFR_RNDN);
  // Scaling by a power of two is exact. For an exact 1 and a result of 1 + 2^-52, the difference
  // 2^-52 times 2^52 gives an error of 1.
  mpfr_mul_2si(*d, *d, -e, MPFR_RNDN);
  return mpfr_get_d(*d, MPFR_RNDN);
}

// Holds the first argument and its error, which may be infinite. For two-argument exports the
// second argument is not kept, so regions and plots are by the first alone.
struct Point {
  double a, err;
};

// Taken by value because nth_element reorders its input. For an even count it gives the upper of
// the two middle values: 3 for 1, 2, 3, 4. Infinite errors sort last, so the median is infinite
// only when they reach the middle.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// An error of exactly 0 prints as 0, while a tiny nonzero one prints as 0.00, so the table keeps
// them apart. From 10 upwards three significant digits are kept: 1234.5 becomes 1.23e+03.
std::string ulps(double e) {
  char t[32];
  if (std::isinf(e)) return "inf";
  if (e == 0) return "0";
  if (e < 10) std::snprintf(t, sizeof t, "%.2f", e);
  else std::snprintf(t, sizeof t, "%.3g", e);
  return t;
}

std::string magnitude(int sign, int exponent) {
  char t[32];
  std::snprintf(t, sizeof t, "%s2^%d", sign < 0 ? "-" : "", exponent);
  return t;
}

// Runs of binary exponents of x (per sign) where the error exceeds 3 ulps,
// unbroken by any sampled exponent where it does not: where a formula loses
// accuracy, rather than the scatter of a final rounding or two.
constexpr double kLoss = 3;

std::vector<std::string> regions(const std::vector<Point> &points) {
  // The map's order does the work: negative arguments come first, then positive ones, each by
  // rising exponent, so neighbouring bins are visited one after the other. Exponents without
  // samples have no bin and do not break a run.
  std::map<std::pair<int, int>, std::vector<double>> bins;  // (sign, exponent) -> errors
  for (const Point &p : points) {
    // Zero and non-finite arguments have no binary exponent to file them under.
    if (p.a == 0 || !std::isfinite(p.a)) continue;
    bins[{p.a < 0 ? -1 : 1, std::ilogb(p.a)}].push_back(p.err);
  }
  struct Run {
    int sign, lo, hi;
    double worst;
    std::vector<double> errs;
  };
  std::vector<Run> runs;
  bool open = false;
  for (const auto &[key, errs] : bins) {
    const double worst = *std::max_element(errs.begin(), errs.end());
    const auto [sign, exponent] = key;
    if (worst <= kLoss) {
      open = false;
      continue;
    }
    // The sign test keeps the last negative run from being continued by the first positive bin,
    // which follows it directly in the map.
    if (open && runs.back().sign == sign) {
      Run &r = runs.back();
      r.hi = exponent;
      r.worst = std::max(r.worst, worst);
      // All errors of the bin are added, including those of 3 ulps or less, so the median
      // describes the whole region and not just its bad samples.
      r.errs.insert(r.errs.end(), errs.begin(), errs.end());
    } else {
      runs.push_back({sign, exponent, exponent, worst, errs});
      open = true;
    }
  }
  std::vector<std::string> out;
  for (const Run &r : runs) {
    // |x| in [2^lo, 2^(hi+1)); negative runs are read from the larger magnitude.
    const std::string from = r.sign < 0 ? magnitude(-1, r.hi + 1) : magnitude(1, r.lo);
    // A bin with exponent e covers magnitudes from 2^e up to 2^(e+1), hence the added 1. A
    // negative run with lo = 27 and hi = 59 reads from -2^60 to -2^27.
    const std::string to = r.sign < 0 ? magnitude(-1, r.lo) : magnitude(1, r.hi + 1);
    out.push_back("x from " + from + " to " + to + ": max " + ulps(r.worst) + " ulps, median " + ulps(median(r.errs)));
  }
  return out;
}

// gnuplot x coordinate for samples whose magnitudes start at 10^lo:
// sign(x) * (log10|x| - lo + 1), logarithmic in |x| on each side of 0.
double plot_x(double a, double lo) {
  // Zero stays in the middle, and the shift puts 10^lo at 1, so the two signs never overlap as
  // long as lo is no larger than the smallest log10|x|. With lo = -19, x = -100 lands at -(2 + 19
  // + 1) = -22.
  if (a == 0) return 0;
  const double t = std::log10(std::fabs(a)) - lo + 1;
  return a < 0 ? -t : t;
}

// x tics for samples whose magnitudes span 10^lo .. 10^hi: decades at a
// round step, on both sides.
std::string x_tics(double lo, double hi) {
  // Takes the smallest step that divides the span into at most five parts. For lo = -19 and hi =
  // 19 the steps 1, 2 and 5 give 38, 19 and 7.6 parts, and 10 gives 3.8, so the tics stand at
  // 1e-10, 1 and 1e10 on each side.
  double step = 1;
  for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0})
    if ((hi - lo) / s <= 5) { step = s; break; } else step = s;
  std::string tics;
  for (double d = std::ceil(lo / step) * step; d <= hi; d += step) {
    char label[32];
    // Must stay the same formula as in plot_x, or the labels would no longer match the points.
    const double t = d - lo + 1;
    for (int sign : {-1, 1}) {
      if (d == 0) std::snprintf(label, sizeof label, "%s1", sign < 0 ? "-" : "");
      else std::snprintf(label, sizeof label, "%s1e%g", sign < 0 ? "-" : "", d);
      tics += std::string(tics.empty() ? "" : ", ") + "'" + label + "' " + std::to_string(sign * t);
    }
  }
  return "set xtics (" + tics + ")\n";
}

// A logarithmic axis has no place for 0 or infinity, so they are drawn at 1e-3 and 1e19, the
// positions that main labels '0' and 'inf'. Errors below 1e-3 are drawn at the bottom as well.
double plot_y(double err) { return std::isinf(err) ? 1e19 : std::max(err, 1e-3); }

// The ordinal of an export (1..35, byte order of the names).
int ordinal_of(const std::string &name) {
  // The position in this list is the number sent to the other builds, so the order must not
  // change. An unknown name gives 0.
  static const char *const names[35] = {
      "OptArcCos", "OptArcCosH", "OptArcCot", "OptArcCotH", "OptArcCsc", "OptArcCscH", "OptArcSec",
      "OptArcSecH", "OptArcSin", "OptArcSinH", "OptArcTan", "OptArcTanH", "OptCeil",   "OptCos",
      "OptCosH",   "OptCot",    "OptCotH",    "OptCsc",    "OptCscH",    "OptExp",    "OptFact",
      "OptFloor",  "OptLN",     "OptLog10",   "OptMaxD",   "OptMaxI",    "OptMinD",   "OptMinI",
      "OptPower",  "OptSec",    "OptSecH",    "OptSin",    "OptSinH",    "OptTan",    "OptTanH"};
  for (int i = 0; i < 35; ++i)
    if (name == names[i]) return i + 1;
  return 0;
}

// Runs a corvasa_dump command on calls in all eight environments (53-bit
// precision first, as the dump orders them); the result bits, or nothing if
// it fails.
std::vector<uint64_t> dump(const std::string &command, const std::string &work,
                           const std::vector<std::pair<int, std::pair<double, double>>> &calls) {
  const std::string in = work + "/dump.in", out = work + "/dump.out";
  FILE *f = std::fopen(in.c_str(), "wb");
  for (const auto &[ordinal, ab] : calls) {
    // A call is a fixed record of 24 bytes: the ordinal in byte 0, the two arguments as raw
    // doubles at offsets 8 and 16, and zeros in the unused bytes. The arguments travel as bits, so
    // no sample is altered by printing and parsing.
    unsigned char rec[24] = {};
    rec[0] = static_cast<unsigned char>(ordinal);
    rec[1] = 0xff;
    std::memcpy(rec + 8, &ab.first, 8);
    std::memcpy(rec + 16, &ab.second, 8);
    std::fwrite(rec, sizeof rec, 1, f);
  }
  std::fclose(f);
  std::vector<uint64_t> bits;
  // A nonzero exit status returns an empty list, which main recognises by its size. The quotes let
  // the paths contain spaces.
  if (std::system((command + " '" + in + "' '" + out + "'").c_str()) != 0) return bits;
  f = std::fopen(out.c_str(), "rb");
  unsigned char res[16];
  // Only the first 8 bytes of each 16-byte record are kept. A missing file or a cut-off last
  // record simply ends the loop, leaving fewer results than main expects.
  while (f && std::fread(res, sizeof res, 1, f) == 1) {
    uint64_t b;
    std::memcpy(&b, res, 8);
    bits.push_back(b);
  }
  if (f) std::fclose(f);
  return bits;
}

// The eight environments in the dump's order: 53-bit precision in the four
// directions, then 64-bit.
struct Env {
  int precision, rounding;
};
// Indices 0 to 3 are the 53-bit environments and 4 to 7 the 64-bit ones, each group starting with
// nearest. main relies on these numbers when it picks 0 and 4 for one table and the other six for
// the second.
std::vector<Env> environments() {
  std::vector<Env> v;
  for (int precision : {53, 64})
    for (int r = 0; r < 4; ++r) v.push_back({precision, r});
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  // The last three arguments belong together, so counts that would give only some of them are
  // refused.
  if (argc != 3 && argc != 4 && argc != 7) {
    std::fprintf(stderr,
                 "usage: corvasa-accuracy <docs dir> <data dir> [<i386 dump> [<wine-run> <prefix> <Windows dump>]]\n");
    return 2;
  }
  const std::string docs = argv[1], data = argv[2];
  // Only the data directory is created; the docs directory has to exist already.
  if (std::system(("mkdir -p '" + data + "'").c_str()) != 0) return 1;
  std::vector<std::pair<std::string, std::string>> others;  // name, command
  if (argc >= 4) others.push_back({"i386", std::string("'") + argv[3] + "'"});
  if (argc == 7) others.push_back({"Corvasa.dll", std::string("'") + argv[4] + "' --prefix '" + argv[5] + "' '" + argv[6] + "'"});

  const std::vector<Env> envs = environments();
  std::string nearest, directed, detail;
  std::map<std::string, std::vector<std::string>> families;  // family -> subjects
  std::map<std::string, std::pair<double, double>> extent;   // subject -> decades of |x| sampled
  // Grows across all exports, in step with x64_bits, which receives eight results for each call
  // added here.
  std::vector<std::pair<int, std::pair<double, double>>> all_calls;
  std::vector<uint64_t> x64_bits;
  for (const Subject &subject : subjects()) {
    Subject s = subject;
    s.hand_over = hand_over_of(s.name);
    const auto args = samples(s);
    // Both start outside the log10 of any double, which runs from about -323.3 to 308.3, so the
    // first nonzero sample replaces them.
    double lo = 400, hi = -400;
    for (const auto &ab : args)
      if (ab.first != 0) lo = std::min(lo, std::log10(std::fabs(ab.first))), hi = std::max(hi, std::log10(std::fabs(ab.first)));
    // Rounding outwards to whole decades ensures that plot_x places every nonzero sample at a
    // distance of at least 1 from the middle.
    extent[s.name] = {std::floor(lo), std::ceil(hi)};
    for (const auto &ab : args) all_calls.push_back({ordinal_of(s.name), ab});
    struct Stats {
      double worst = 0, median = 0, above_one = 0, runtime = 0;
    };
    std::vector<Stats> stats(envs.size());
    std::vector<std::vector<Point>> points(envs.size());
    std::vector<size_t> wrong(envs.size());
    std::vector<std::vector<uint64_t>> results(envs.size());
    Big exact;
    for (size_t k = 0; k < envs.size(); ++k) {
      const Env &env = envs[k];
      const int rounding = kRoundings[env.rounding];
      double runtime_worst = 0;
      size_t above_one = 0;
      for (const auto &[a, b] : args) {
        // Set again for each sample, because the judging of the previous one ended at nearest and
        // 64 bits.
        set_environment(env.precision, rounding);
        // The volatile store makes the call happen between the two changes of environment instead
        // of being moved past one of them.
        volatile double got = s.call(a, b);
        double handed = 0, rt = 0;
        if (s.hand_over.runtime) {
          handed = s.hand_over.value(a);
          rt = s.hand_over.runtime(handed);
        } else if (std::string(s.name) == "OptPower") {
          rt = got;
        }
        // MPFR conversions, the error computation and the next export's sampling all expect the
        // default environment, so it is restored as soon as the measured calls are done.
        set_environment(64);
        uint64_t u;
        const double g = got;
        // Bits are kept rather than values, so the comparison with other builds also tells +0 from
        // -0 and one NaN from another.
        std::memcpy(&u, &g, 8);
        results[k].push_back(u);
        double err = 0;
        if (s.exact) {
          s.exact(*exact, a, b);
          err = ulp_error(got, *exact);
          if (s.hand_over.runtime) {
            Big x, fx;
            mpfr_set_d(*x, handed, MPFR_RNDN);
            // The runtime is judged at the double it was handed, not at the original argument, so
            // roundings made before the call count against the export's formula and not against
            // the runtime.
            s.hand_over.exact(*fx, *x, MPFR_RNDN);
            runtime_worst = std::max(runtime_worst, ulp_error(rt, *fx));
          } else if (std::string(s.name) == "OptPower") {
            runtime_worst = std::max(runtime_worst, err);
          }
        } else {
          // Exactness: floor, ceiling, minimum, maximum against their definitions.
          const std::string n = s.name;
          // A floor or ceiling outside the 32-bit range is expected to come back as -2147483648:
          // for a = 3e9 that is the wanted value, for a = 2.5 the floor is 2. Minimum and maximum
          // return b on a tie, which the comparison with == cannot tell from a.
          const double want = n == "OptFloor"  ? (std::floor(a) >= -2147483648.0 && std::floor(a) <= 2147483647.0 ? std::floor(a) : -2147483648.0)
                              : n == "OptCeil" ? (std::ceil(a) >= -2147483648.0 && std::ceil(a) <= 2147483647.0 ? std::ceil(a) : -2147483648.0)
                              : n.find("Min") != std::string::npos ? (b > a ? a : b)
                                                                     : (b < a ? a : b);
          err = got == want ? 0 : INFINITY;
        }
        // For the exactness checks this is the number of mismatches, as their error is either 0 or
        // infinite.
        wrong[k] += std::isinf(err);
        above_one += err > 1;
        points[k].push_back({a, err});
      }
      std::vector<double> errs;
      for (const Point &p : points[k]) errs.push_back(p.err);
      // The values follow the order of the members of Stats. The share above one ulp is a
      // percentage: 60 of 12000 samples give 0.50.
      stats[k] = {*std::max_element(errs.begin(), errs.end()), median(errs), 100.0 * above_one / errs.size(), runtime_worst};
    }
    // The dump's record order: for each argument, the eight environments.
    for (size_t i = 0; i < args.size(); ++i)
      for (size_t k = 0; k < envs.size(); ++k) x64_bits.push_back(results[k][i]);

    const bool calls_runtime = s.hand_over.runtime || std::string(s.name) == "OptPower";
    // Gives the worst runtime error over the chosen environments, or a dash for an export that
    // calls no runtime function.
    auto runtime_cell = [&](std::initializer_list<size_t> ks) {
      if (!calls_runtime) return std::string("—");
      double w = 0;
      for (size_t k : ks) w = std::max(w, stats[k].runtime);
      return ulps(w);
    };
    char cells[400];
    std::snprintf(cells, sizeof cells, "| `%s` | %s | %s | %s | %.2f%% | %s | %s | %.2f%% | %s |\n", s.name,
                  s.stands_for, ulps(stats[0].worst).c_str(), ulps(stats[0].median).c_str(), stats[0].above_one,
                  ulps(stats[4].worst).c_str(), ulps(stats[4].median).c_str(), stats[4].above_one,
                  runtime_cell({0, 4}).c_str());
    nearest += cells;
    std::snprintf(cells, sizeof cells, "| `%s` | %s | %s | %s | %s | %s | %s | %s |\n", s.name, ulps(stats[1].worst).c_str(),
                  ulps(stats[2].worst).c_str(), ulps(stats[3].worst).c_str(), ulps(stats[5].worst).c_str(),
                  ulps(stats[6].worst).c_str(), ulps(stats[7].worst).c_str(), runtime_cell({1, 2, 3, 5, 6, 7}).c_str());
    directed += cells;

    std::string where;
    for (size_t k : {size_t(0), size_t(4)}) {
      const int precision = envs[k].precision;
      if (s.exact) {
        const auto rs = regions(points[k]);
        if (!rs.empty()) {
          where += "  - " + std::to_string(precision) + "-bit precision:\n";
          for (const std::string &r : rs) where += "    - " + r + "\n";
        }
        // The name of the file and its precision suffix are repeated in the gnuplot script further
        // down and must match it.
        FILE *f = std::fopen((data + "/" + s.name + "-" + std::to_string(precision) + ".dat").c_str(), "w");
        for (const Point &p : points[k]) std::fprintf(f, "%.6g %.6g\n", plot_x(p.a, extent[s.name].first), plot_y(p.err));
        std::fclose(f);
      } else if (wrong[k]) {
        where += "  - " + std::to_string(precision) + "-bit precision: " + std::to_string(wrong[k]) + " results differ\n";
      }
    }
    if (s.exact) families[s.family].push_back(s.name);
    // An export without a note and without a lossy region gets no entry in this section.
    if (!where.empty() || *s.note) {
      detail += std::string("- `") + s.name + "`" + (*s.note ? ": " + std::string(s.note) : "") + "\n";
      if (!where.empty()) detail += "  Where the error exceeds 3 ulps to nearest (by binary exponent of x):\n" + where;
    }
  }

  // The other builds on the same calls.
  std::string targets = "Measured on x86-64.";
  for (const auto &[name, command] : others) {
    const std::vector<uint64_t> bits = dump(command, data, all_calls);
    // Also catches a failed run, whose list is empty. Equal sizes are needed before the loop below
    // may index both lists together.
    if (bits.size() != x64_bits.size()) {
      std::fprintf(stderr, "corvasa-accuracy: the %s build did not run\n", name.c_str());
      return 1;
    }
    size_t differ = 0;
    for (size_t i = 0; i < bits.size(); ++i) differ += bits[i] != x64_bits[i];
    char t[200];
    std::snprintf(t, sizeof t, " %s: the same %zu calls, %zu results differ from x86-64's.", name.c_str(), bits.size(),
                  differ);
    targets += t;
  }
  if (others.empty()) targets += " (Pass the other builds' corvasa_dump to compare them.)";

  // One plot per family, a panel per function, both precisions.
  std::string plots;
  for (const auto &[family, names] : families) {
    const std::string png = "accuracy-" + family + ".png";
    // Up to three functions share one row and more take two rows of three, so a family can hold
    // six panels at most; a larger one needs another layout here.
    std::string gp = "set terminal pngcairo size 1500," + std::to_string(names.size() > 3 ? 800 : 420) +
                     " font ',9'\nset output '" + docs + "/" + png + "'\nset logscale y\nset yrange [5e-4:1e20]\n"
                     "set ytics ('0' 1e-3, '0.5' 0.5, '1' 1, '1e3' 1e3, '1e6' 1e6, '1e9' 1e9, '1e12' 1e12, "
                     "'1e15' 1e15, 'inf' 1e19)\nset grid\nset key tmargin horizontal\n"
                     "set ylabel 'error (ulps)'\nset multiplot layout " +
                     std::to_string(names.size() > 3 ? 2 : 1) + ",3 title 'Error against the exact function, " +
                     family + "'\n";
    for (const std::string &n : names) {
      gp += x_tics(extent[n].first, extent[n].second);
      // The 64-bit points are drawn first, so the 53-bit ones lie on top where both fall together.
      gp += "set title '" + n + "'\nplot '" + data + "/" + n + "-64.dat' using 1:2 with dots lc rgb '#2060b0' title " +
            "'64-bit', '" + data + "/" + n + "-53.dat' using 1:2 with dots lc rgb '#d07020' title '53-bit'\n";
    }
    gp += "unset multiplot\n";
    FILE *p = popen("gnuplot", "w");
    // pclose waits for gnuplot and returns its exit status, so an error in the script is noticed
    // and the picture is complete before the next family starts.
    if (!p || std::fputs(gp.c_str(), p) < 0 || pclose(p) != 0) {
      std::fprintf(stderr, "corvasa-accuracy: gnuplot failed for %s\n", family.c_str());
      return 1;
    }
    plots += "![" + family + "](" + png + ")\n\n";
  }

  // Opened only after the other builds and gnuplot have succeeded, so a failure there leaves the
  // previous page as it was.
  FILE *md = std::fopen((docs + "/accuracy.md").c_str(), "w");
  // The arguments at the end must keep the order of the placeholders: precision, sample count,
  // targets, the two tables, the details and the plots. The percent signs inside the table rows
  // are harmless to printf because the rows are passed as arguments, not as part of the format.
  std::fprintf(md,
               "# Accuracy\n\n"
               "Every export against the exact mathematical function it stands for (computed with MPFR at %d bits), "
               "as the error of its double result in units in the last place of the double nearest the exact "
               "value, %d samples per range, in the eight environments: the four rounding directions at 53- and "
               "64-bit precision. %s A result of the wrong kind (NaN, an infinity or a finite value where the "
               "function has none of these) counts as an infinite error; beyond the largest double, where the exact "
               "value lies between DBL_MAX and infinity, the one of the two that is not the nearest counts as one ulp "
               "(it is the result of rounding down or toward zero). `OptArcCot(x)` is arctan(1/x); "
               "`OptFact(x)` is the falling product. `OptFloor`, `OptCeil`, `OptMinD`, `OptMaxD`, `OptMinI` and "
               "`OptMaxI` are checked for exactness: their error is 0 or infinite.\n\n"
               "The math runtime is the library's own: its thirteen functions are correctly rounded in every "
               "direction, so their error at the value an export hands them is below half an ulp to nearest and "
               "below one ulp in the directed roundings (the column *runtime*, measured). Where an export's error "
               "is larger, its formula decides it: the reciprocal of a rounded result, the rounding of a reciprocal "
               "or of a log argument to double before the call, the cancellations of the inverse hyperbolic "
               "functions.\n\n"
               "Regenerate with `cmake --build --preset linux-x64 --target accuracy-report` (after "
               "`tools/setup`); this page and the plots are that command's output.\n\n"
               "## Rounding to nearest\n\n"
               "| Export | Exact function | 53: max ulps | median | > 1 ulp | 64: max ulps | median | > 1 ulp | runtime: max |\n"
               "|---|---|---:|---:|---:|---:|---:|---:|---:|\n%s\n"
               "## The directed roundings: maximum error in ulps\n\n"
               "| Export | 53: down | up | toward zero | 64: down | up | toward zero | runtime: max |\n"
               "|---|---:|---:|---:|---:|---:|---:|---:|\n%s\n"
               "## Where the formulas lose accuracy\n\n%s\n## Plots\n\n"
               "Error in ulps to nearest (log scale; 0 at the bottom, infinite at the top) against the argument x, "
               "on a scale logarithmic in |x| on each side of 0 (negative x to the left); 53-bit precision in "
               "orange over 64-bit in blue.\n\n%s",
               static_cast<int>(kExact), kSamplesPerRange, targets.c_str(), nearest.c_str(), directed.c_str(),
               detail.c_str(), plots.c_str());
  std::fclose(md);
  std::printf("wrote %s/accuracy.md and %zu plots\n", docs.c_str(), families.size());
  return 0;
}
