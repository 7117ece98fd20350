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
#include <gnu/libc-version.h>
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

// A double has 53 bits, so each argument converts exactly, and one rounding at 320 bits is about
// 2^-267 ulp of a normal double result. The reference can therefore be treated as exact when
// errors are measured.
constexpr mpfr_prec_t kExact = 320;

// The index into this array is what Env::rounding holds. Index 0 must stay round-to-nearest: the
// summary, the loss regions and the plots all read environments 0 and 4 as the nearest ones.
constexpr int kRoundings[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
const char *const kRoundingNames[4] = {"nearest", "down", "up", "zero"};

// Sets the rounding direction for both SSE and x87 through fesetround, then the x87 precision by
// hand, because the standard library has no call for it. Precision 53 selects double, anything
// else the full 64 bits. SSE arithmetic has no precision setting and follows the direction only.
void set_environment(int precision, int rounding = FE_TONEAREST) {
  std::fesetround(rounding);
  // The control word is read after fesetround so that the new rounding bits are in it and survive
  // the write back.
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  // Bits 8 and 9 are the precision control: 10 binary for 53 bits, 11 for 64. The exception masks
  // and the rounding bits are kept, so 0x037F becomes 0x027F for 53-bit precision.
  cw = static_cast<uint16_t>((cw & ~0x0300) | (precision == 53 ? 0x0200 : 0x0300));
  asm volatile("fldcw %0" : : "m"(cw));
}

// Owns one MPFR number of kExact bits for the length of a scope. Copying is deleted because an
// mpfr_t holds a pointer to its digits, and two owners would free them twice.
class Big {
 public:
  // MPFR initialises the number to NaN, so a value must be set before it is used as an operand.
  Big() { mpfr_init2(v_, kExact); }
  ~Big() { mpfr_clear(v_); }
  Big(const Big &) = delete;
  Big &operator=(const Big &) = delete;
  // Gives the raw pointer that MPFR calls take, for reading or writing. It is valid only while
  // this object lives.
  mpfr_ptr operator*() { return v_; }

 private:
  mpfr_t v_;
};

// The exact value of the function at (a, b), into r.
using Exact = std::function<void(mpfr_ptr r, double a, double b)>;

// Wraps a one-argument MPFR function in the two-argument Exact signature and ignores b. The
// argument converts without rounding, so the function's own rounding to the precision of r is the
// only one.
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
    // MPFR allows the result to be one of the operands. The reciprocal is kept at 320 bits here,
    // so an export that rounds 1/x to double shows that rounding as part of its error.
    mpfr_ui_div(*x, 1, *x, MPFR_RNDN);
    f(r, *x, MPFR_RNDN);
  };
}

// Both operands convert exactly, which leaves mpfr_pow's rounding as the only one.
void power(mpfr_ptr r, double a, double b) {
  Big x, y;
  mpfr_set_d(*x, a, MPFR_RNDN);
  mpfr_set_d(*y, b, MPFR_RNDN);
  mpfr_pow(r, *x, *y, MPFR_RNDN);
}

// The falling product x (x-1) (x-2) ... while the factor exceeds 1.
void falling_product(mpfr_ptr r, double a, double) {
  mpfr_set_ui(r, 1, MPFR_RNDN);
  // Written as a negated comparison so that NaN also takes this exit. For these arguments the
  // product is empty and the result is 1.
  if (!(a > 1)) return;
  Big f;
  mpfr_set_d(*f, a, MPFR_RNDN);
  // Multiplies before testing, which is right because the first factor is known to exceed 1. For
  // 4.5 the factors are 4.5, 3.5, 2.5 and 1.5, giving 59.0625, and 0.5 ends the loop; for 5 the
  // factor 1 ends it at 120.
  do {
    mpfr_mul(r, r, *f, MPFR_RNDN);
    mpfr_sub_ui(*f, *f, 1, MPFR_RNDN);
  } while (mpfr_cmp_ui(*f, 1) > 0);
}

// An interval to draw arguments from. A two-argument subject draws both of its arguments from the
// same range, apart from the exponent of OptPower, which samples replaces.
struct Range {
  double lo, hi;
  bool log_scale;  // log-uniform magnitudes between lo and hi (both > 0), both signs
};

// The value an export hands to the math runtime, computed as the export does
// (Extended arithmetic in the current environment, then rounded to double),
// the runtime function's pass-through export, and MPFR's function.
struct HandOver {
  // Must be called in the environment being measured, since its result depends on the rounding
  // direction and the precision.
  std::function<double(double)> value;
  // Null means that the export has no hand-over, and main then skips the other two members.
  double (*runtime)(double) = nullptr;
  int (*exact)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t) = nullptr;
};

// One row of the report: how to call an export, what to compare it with and where to sample it.
// Every call has the two-argument form, so the measuring loop needs no cases; one-argument exports
// ignore b.
struct Subject {
  const char *name;
  const char *stands_for;
  // Has to equal the key of an entry in kFamilies, or the export's section and panels are
  // collected but not printed. It is empty for the exactness checks, which go into a table of
  // their own.
  const char *family;
  std::function<double(double, double)> call;
  Exact exact;  // null for the exactness checks
  std::vector<Range> ranges;
  int arity = 1;
  const char *note = "";
  // Left empty in the table of subjects; main fills it in by name from hand_over_of.
  HandOver hand_over = {};
};

// The hand-overs of the exports' formulas.
double as_handed(long double v) {
  // The volatile store forces a real conversion to 64 bits at this point, under the rounding
  // direction now in force, and discards the extra Extended bits.
  volatile double d = static_cast<double>(v);  // the rounding to double for the call
  return d;
}
double itself(double x) { return x; }
// The long double constant makes the division an x87 one, so it is rounded first to the current
// precision and then again to double.
double reciprocal(double x) { return as_handed(1.0L / x); }
// Squaring in long double cannot overflow for a double argument: 2^1023 squared is 2^2046, far
// inside the Extended range. For a large negative x the two terms nearly cancel, and that loss is
// part of the formula being measured.
double arsinh_arg(double x) { const long double v = x; return as_handed(v + sqrtl(v * v + 1)); }
// For |x| below 1 the square root is of a negative number and the NaN passes through to the
// logarithm. For x at or below -1 the sum cancels towards 0 instead of becoming NaN.
double arcosh_arg(double x) { const long double v = x; return as_handed(v + sqrtl(v * v - 1)); }
double artanh_arg(double x) { const long double v = x; return as_handed((v + 1) / (1 - v)); }
double arcoth_arg(double x) { const long double r = 1.0L / x; return as_handed((1 + r) / (1 - r)); }
// The reciprocal stays in the Extended format here, unlike in reciprocal(), so even the smallest
// subnormal gives a finite r of 2^1074 and a finite square.
double arcsch_arg(double x) { const long double r = 1.0L / x; return as_handed(r + sqrtl(r * r + 1)); }
double arsech_arg(double x) { const long double r = 1.0L / x; return as_handed(r + sqrtl(r * r - 1)); }

// The linear range covers about three periods around 0 closely; the logarithmic one reaches
// arguments of 1e300, where the reduction by multiples of pi is hardest.
std::vector<Range> trig_ranges() { return {{-10, 10, false}, {0x1p-40, 1e300, true}}; }
// The ranges overlap on purpose in density: 6000 samples over the 120 binades of the middle range
// are about 50 in each, while the full double range of 2097 binades gets only about 3 in each.
std::vector<Range> wide_ranges() { return {{-10, 10, false}, {0x1p-60, 0x1p60, true}, {0x1p-1074, 0x1p1023, true}}; }

// The table that drives the whole report. Its order fixes the order of the sections, of the panels
// and of the calls sent to the other builds. A name is also the key in hand_over_of, platform_of,
// ordinal_of and large_by_design, each of which falls back quietly to a default when it does not
// find it, so a new or renamed export has to be carried into them too.
std::vector<Subject> subjects() {
  // Adapts a one-argument export to the two-argument call; the pointer is captured by value, so
  // the result outlives this function.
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
       "For negative x the log argument x + sqrt(x*x + 1) cancels: relative accuracy falls as |x| grows, and once "
       "the sum is +0 the result is -inf (the README's table gives the band).  Near 0 the log argument is close "
       "to 1 and its rounding leaves only absolute accuracy (about 1.1e-16); below 2^-53 the result is +0."},
      {"OptArcCosH", "arcosh x", "inverse-hyperbolic", d1(OptArcCosH), unary(mpfr_acosh),
       {{1, 10, false}, {1, 0x1p60, true}, {0x1p20, 0x1p40, true}}, 1,
       "Near x = 1, x*x - 1 cancels.  For large negative x the sum cancels to +0 and the result is -inf where the "
       "function is undefined (NaN)."},
      {"OptArcTanH", "artanh x", "inverse-hyperbolic", d1(OptArcTanH), unary(mpfr_atanh),
       {{-1, 1, false}, {0x1p-60, 1, true}}, 1,
       "Near 0 the quotient (x + 1) / (1 - x) is close to 1: absolute accuracy only, and +0 for |x| <= 2^-54."},
      {"OptArcCotH", "artanh(1/x)", "inverse-hyperbolic", d1(OptArcCotH), of_reciprocal(mpfr_atanh),
       {{1, 10, false}, {-10, -1, false}, {1, 0x1p60, true}}, 1,
       "For large |x| the quotient (1 + r) / (1 - r) is close to 1: absolute accuracy only, and +0 from |x| = 2^54."},
      {"OptArcCscH", "arsinh(1/x)", "inverse-hyperbolic", d1(OptArcCscH), of_reciprocal(mpfr_asinh), wide_ranges(), 1,
       "For negative x the sum r + sqrt(r*r + 1) cancels as |r| grows, to +0 (-inf) for small |x|.  For large |x| "
       "the log argument is close to 1: absolute accuracy only, and +0 from 2^53."},
      {"OptArcSecH", "arsech x", "inverse-hyperbolic", d1(OptArcSecH), of_reciprocal(mpfr_acosh),
       {{0, 1, false}, {0x1p-60, 1, true}, {0x1p-1074, 0x1p-1000, true}}, 1,
       "Near x = 1, r*r - 1 cancels.  For small negative x the sum cancels to +0 and the result is -inf where the "
       "function is undefined."},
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
  // Where an export divides 1 by a runtime result, the entry names the function below the
  // division: OptCot is listed with tan, since that is what receives the argument. OptPower is
  // absent because HandOver holds one-argument functions only, and main treats it separately.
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
  const auto it = table.find(name);
  // An unknown name gives an empty hand-over with a null runtime, which main reads as nothing to
  // measure.
  return it == table.end() ? HandOver{} : it->second;
}

// Applies to each range, so a subject with two ranges has 12000 arguments and, in eight
// environments, 96000 calls.
constexpr int kSamplesPerRange = 6000;

// The samples of one subject: uniform in linear ranges, log-uniform (both
// signs) in logarithmic ones; a second argument likewise for two-argument ones.
std::vector<std::pair<double, double>> samples(const Subject &s) {
  // Seeding from the name gives an export the same samples on every run with the same standard
  // library, whatever its place in the table. Reordering the subjects therefore leaves its figures
  // alone.
  std::mt19937_64 rng(std::hash<std::string>{}(s.name));
  std::uniform_real_distribution<double> u(0, 1);
  auto draw = [&](const Range &r) {
    if (!r.log_scale) return r.lo + (r.hi - r.lo) * u(rng);
    // Uniform in the exponent: in [2^-60, 2^60] a draw of 0.75 gives 2^30. Without this nearly all
    // samples would fall in the top few binades.
    const double v = std::exp2(std::log2(r.lo) + (std::log2(r.hi) - std::log2(r.lo)) * u(rng));
    // The sign takes one more number from the generator. Functions undefined for negative x are
    // sampled there as well, and ulp_error then expects a NaN from them.
    return (rng() & 1) ? -v : v;
  };
  std::vector<std::pair<double, double>> out;
  for (const Range &r : s.ranges) {
    for (int i = 0; i < kSamplesPerRange; ++i) {
      // a is drawn before b, since the declarators of one declaration are evaluated in order.
      // One-argument subjects get b = 0 and use up no random number for it.
      double a = draw(r), b = s.arity == 2 ? draw(r) : 0;
      // The second value drawn above is dropped and replaced by one in [-4, 4): a draw of 0.75
      // gives 2. The text for this range in main states the same limits and has to be changed with
      // them.
      if (std::string(s.name) == "OptPower") a = std::fabs(a), b = 8 * (u(rng) - 0.5);  // base > 0, moderate exponent
      // Truncating here makes the conversion to int32_t inside the call exact, so that main can
      // compare the result with the minimum or maximum of the doubles themselves.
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
  if (mpfr_nan_p(exact)) return std::isnan(got) ? 0 : INFINITY;
  if (std::isnan(got)) return INFINITY;
  // MPFR rounds straight from 320 bits to the nearest double, subnormals included, and returns an
  // infinity when the value is too large.
  const double rounded = mpfr_get_d(exact, MPFR_RNDN);
  Big max;
  mpfr_set_d(*max, DBL_MAX, MPFR_RNDN);
  // True only for a finite exact value past the double range. An exact value that is itself
  // infinite goes on to the infinity test below and has to be matched exactly.
  const bool beyond = !mpfr_inf_p(exact) && mpfr_cmpabs(exact, *max) > 0;
  // For an exact value of 1.5 * 2^1024 the nearest result is infinity and scores 0, while DBL_MAX,
  // which rounding down gives, scores 1. A result of the wrong sign or a smaller finite one falls
  // through and counts as wrong.
  if (beyond && std::fabs(got) >= DBL_MAX && std::signbit(got) == (mpfr_sgn(exact) < 0)) return got == rounded ? 0 : 1;
  // With the overflow case settled, an infinity on either side is right only if both are the same
  // infinity.
  if (std::isinf(rounded) || std::isinf(got)) return got == rounded ? 0 : INFINITY;
  // Must come before the exponent is read, as zero has none in MPFR. Either sign of zero is
  // accepted.
  if (mpfr_zero_p(exact)) return got == 0 ? 0 : INFINITY;
  // MPFR's exponent puts the significand in [1/2, 1), so 1.0 has exponent 1 and an ulp of 2^-52.
  // The lower limit of -1074 is the fixed spacing of subnormals.
  const long e = std::max<long>(mpfr_get_exp(exact) - 53, -1074);  // ulp = 2^e near the exact value
  Big d;
  mpfr_set_d(*d, got, MPFR_RNDN);
  mpfr_sub(*d, *d, exact, MPFR_RNDN);
  mpfr_abs(*d, *d, MPFR_RNDN);
  // Scaling by a power of two is exact, so the quotient needs no division. A result of 0 where the
  // exact value is 2^-60 comes out as 2^52, about 4.5e15 ulps: large but finite, and not counted
  // as the wrong kind.
  mpfr_mul_2si(*d, *d, -e, MPFR_RNDN);
  return mpfr_get_d(*d, MPFR_RNDN);
}

// One measured argument (the first one for two-argument exports) with the error in ulps, which is
// infinite for a result of the wrong kind.
struct Point {
  double a, err;
};

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle values: 3 for 1, 2, 3, 4. No errors at all give 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

std::string ulps(double e) {
  char t[32];
  if (std::isinf(e)) return "inf";
  // An error of exactly zero is printed without decimals, to tell it from a small one that rounds
  // to 0.00. Below 10 two decimals are kept, above that three significant digits: 12.34 gives
  // 12.3.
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
  // The map sorts by sign and then by exponent, which is what lets one pass find the runs: all
  // negative bins come first, each side from small to large magnitude. Exponents without a sample
  // have no bin and so do not end a run.
  std::map<std::pair<int, int>, std::vector<double>> bins;  // (sign, exponent) -> errors
  for (const Point &p : points) {
    // Zero and the infinities have no binary exponent to be filed under.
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
    // A bin is judged by its largest error, so a single bad sample is enough to put its exponent
    // into a run. Bins are created only by adding an error and are never empty here.
    const double worst = *std::max_element(errs.begin(), errs.end());
    const auto [sign, exponent] = key;
    if (worst <= kLoss) {
      open = false;
      continue;
    }
    // The sign test keeps the last negative bin from joining the first positive one, as these are
    // neighbours in the map but lie at opposite ends of the axis.
    if (open && runs.back().sign == sign) {
      Run &r = runs.back();
      r.hi = exponent;
      r.worst = std::max(r.worst, worst);
      // All errors of the run are kept, since its median cannot be derived from the medians of its
      // bins.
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
    // The bounds run from left to right on the number line. Exponents 3 to 5 read as 2^3 to 2^6
    // for positive x and as -2^6 to -2^3 for negative x.
    const std::string to = r.sign < 0 ? magnitude(-1, r.lo) : magnitude(1, r.hi + 1);
    out.push_back("x from " + from + " to " + to + ": max " + ulps(r.worst) + " ulps, median " + ulps(median(r.errs)));
  }
  return out;
}

// gnuplot x coordinate for samples whose magnitudes start at 10^lo:
// sign(x) * (log10|x| - lo + 1), logarithmic in |x| on each side of 0.
double plot_x(double a, double lo) {
  if (a == 0) return 0;
  // The added 1 keeps the two sides apart: with lo = -3, the value 0.001 lands at 1, 0.01 at 2 and
  // -0.01 at -2. As main rounds lo down to a whole decade, no nonzero sample comes closer to 0
  // than 1.
  const double t = std::log10(std::fabs(a)) - lo + 1;
  return a < 0 ? -t : t;
}

// x tics for samples whose magnitudes span 10^lo .. 10^hi: decades at a
// round step, on both sides.
std::string x_tics(double lo, double hi) {
  // Takes the smallest step that fits the span at most five times. From -18 to 19 the span is 37,
  // so the step is 10 and the tics stand at decades -10, 0 and 10.
  double step = 1;
  for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0})
    if ((hi - lo) / s <= 5) { step = s; break; } else step = s;
  std::string tics;
  // Starts at the first multiple of the step inside the span, so the labels are round powers of
  // ten even when lo is not.
  for (double d = std::ceil(lo / step) * step; d <= hi; d += step) {
    char label[32];
    // Has to be the same mapping as in plot_x, or the labels would drift away from the points.
    const double t = d - lo + 1;
    for (int sign : {-1, 1}) {
      // The comparison also holds for a negative zero, which ceil can return, so the label is 1
      // and not 1e-0.
      if (d == 0) std::snprintf(label, sizeof label, "%s1", sign < 0 ? "-" : "");
      else std::snprintf(label, sizeof label, "%s1e%g", sign < 0 ? "-" : "", d);
      tics += std::string(tics.empty() ? "" : ", ") + "'" + label + "' " + std::to_string(sign * t);
    }
  }
  return "set xtics (" + tics + ")\n";
}

// A logarithmic axis cannot show 0 or infinity, so exact results are drawn at 1e-3 and wrong ones
// at 1e19. panel_script labels these two heights as 0 and wrong and must agree with them.
double plot_y(double err) { return std::isinf(err) ? 1e19 : std::max(err, 1e-3); }

// The ordinal of an export (1..35, byte order of the names).
int ordinal_of(const std::string &name) {
  // The position in this list is the number that dump writes to select an export, so the order is
  // part of the record format. An unlisted name gives 0.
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
  // The names are fixed, so each build that is compared overwrites the files of the one before.
  const std::string in = work + "/dump.in", out = work + "/dump.out";
  FILE *f = std::fopen(in.c_str(), "wb");
  for (const auto &[ordinal, ab] : calls) {
    // A record is 24 bytes: the ordinal in byte 0, the two arguments as raw doubles at offsets 8
    // and 16. Clearing it first keeps the bytes between them zero.
    unsigned char rec[24] = {};
    rec[0] = static_cast<unsigned char>(ordinal);
    rec[1] = 0xff;
    std::memcpy(rec + 8, &ab.first, 8);
    std::memcpy(rec + 16, &ab.second, 8);
    std::fwrite(rec, sizeof rec, 1, f);
  }
  // Closing flushes the records to disk, which has to happen before the command below reads them.
  std::fclose(f);
  std::vector<uint64_t> bits;
  // The command arrives already quoted for the shell; only the two file names are quoted here. A
  // nonzero status gives an empty vector, which main notices because the number of results does
  // not match.
  if (std::system((command + " '" + in + "' '" + out + "'").c_str()) != 0) return bits;
  f = std::fopen(out.c_str(), "rb");
  unsigned char res[16];
  // Results are read in records of 16 bytes, of which the first 8 are the bits of the double. An
  // output file that cannot be opened gives no results instead of a crash.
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
  // The rounding member is an index into kRoundings, not an FE_ constant.
  int precision, rounding;
};
std::vector<Env> environments() {
  std::vector<Env> v;
  // Puts environment r of 53-bit precision at index r and that of 64-bit precision at 4 + r. main
  // relies on this when it reads entries 0, 4 and 4 + r directly.
  for (int precision : {53, 64})
    for (int r = 0; r < 4; ++r) v.push_back({precision, r});
  return v;
}


// glibc's function for an export that has one, called under the same
// rounding direction (x86-64: SSE, the x87 precision does not apply).
struct Platform {
  // Null when glibc has no counterpart; main tests it to decide whether to print the extra columns
  // and draw the third series.
  const char *name = nullptr;
  std::function<double(double, double)> call;
};
Platform platform_of(const std::string &export_name) {
  using F = double (*)(double);
  // The pointer type F selects the double version of each function where the name is overloaded.
  static const std::map<std::string, std::pair<const char *, F>> unary = {
      {"OptSin", {"sin", ::sin}},       {"OptCos", {"cos", ::cos}},       {"OptTan", {"tan", ::tan}},
      {"OptArcSin", {"asin", ::asin}},  {"OptArcCos", {"acos", ::acos}},  {"OptArcTan", {"atan", ::atan}},
      {"OptSinH", {"sinh", ::sinh}},    {"OptCosH", {"cosh", ::cosh}},    {"OptTanH", {"tanh", ::tanh}},
      {"OptExp", {"exp", ::exp}},       {"OptLN", {"log", ::log}},        {"OptLog10", {"log10", ::log10}},
      {"OptArcSinH", {"asinh", ::asinh}}, {"OptArcCosH", {"acosh", ::acosh}}, {"OptArcTanH", {"atanh", ::atanh}}};
  // Kept out of the table, whose entries take one argument.
  if (export_name == "OptPower") return {"pow", [](double a, double b) { return ::pow(a, b); }};
  const auto it = unary.find(export_name);
  if (it == unary.end()) return {};
  const F f = it->second.second;
  return {it->second.first, [f](double a, double) { return f(a); }};
}

// Exports whose error is large by design somewhere in their domain: drawn
// on a logarithmic axis, apart from the others.
bool large_by_design(const std::string &name) {
  // Decides only which figure an export is drawn in and on which kind of axis; the measured
  // numbers do not depend on it.
  static const char *const names[] = {"OptArcSec", "OptCscH", "OptSecH", "OptArcSinH", "OptArcCosH",
                                      "OptArcTanH", "OptArcCotH", "OptArcCscH", "OptArcSecH"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The families in the order of the page, each with where its formulas lose
// on purpose and why that is what the library promises.
struct Family {
  // key is matched against Subject::family, title heads the section and the figure, and why
  // becomes the section's first paragraph.
  const char *key, *title, *why;
};
const Family kFamilies[] = {
    {"trigonometric", "Trigonometric functions",
     "`OptSin`, `OptCos` and `OptTan` pass the argument to the runtime and are correctly rounded; `OptCot`, `OptCsc` "
     "and `OptSec` divide 1 by the runtime's correctly rounded tan, sin or cos in the Extended format, so the rounding "
     "of that value and the final rounding add up to about 1.5 ulps (2 in the directed roundings): they are defined "
     "as that quotient, the same bits on every target, not as correctly rounded reciprocal functions."},
    {"inverse-trigonometric", "Inverse trigonometric functions",
     "`OptArcCot`, `OptArcCsc` and `OptArcSec` hand 1/x, rounded to double as the frame rounds every value handed to "
     "the runtime, to atan, asin or acos: near |x| = 1 the slope of arcsin and arccos magnifies that rounding (tens of "
     "ulps for `OptArcSec` just above 1), and beyond 2^1022 `OptArcCot` returns the subnormal reciprocal; that "
     "rounding is the frame's, the same on every target."},
    {"hyperbolic", "Hyperbolic functions",
     "`OptCotH`, `OptCscH` and `OptSecH` are 1 divided by the runtime's tanh, sinh or cosh of x: beyond |x| = 710.48 "
     "sinh and cosh overflow to infinity and the reciprocal is 0, although csch and sech are still normal or "
     "subnormal numbers up to about 745 (the error of 1e15 ulps there); the frame takes the reciprocal of the "
     "runtime's double result and does not evaluate the reciprocal function itself."},
    {"exp-log-power", "Exponential, logarithms and power",
     "Pass-through: the library's runtime is correctly rounded, so the error stays below half an ulp to nearest and "
     "one ulp in the directed roundings, at either precision; nothing is lost on purpose."},
    {"inverse-hyperbolic", "Inverse hyperbolic functions",
     "Each is its logarithm formula evaluated straight through in the Extended format with one log call and no "
     "special cases: for negative arguments `OptArcSinH` and `OptArcCscH` cancel until the sum is +0 and the result "
     "-inf, `OptArcCosH` and `OptArcSecH` give -inf there instead of NaN, and near a zero of the function the log "
     "argument is close to 1, so results have absolute rather than relative accuracy (1e15 ulps and more for small "
     "results); the formulas are the contract, the same bits on every target, not approximations to the functions."},
    {"factorial", "Factorial",
     "`OptFact` multiplies the factors from the largest down, each product rounded to the caller's precision: at "
     "53-bit precision the errors of up to 170 roundings add up (about 16 ulps near 170), at 64-bit precision they "
     "stay below the final rounding; the falling product in the caller's precision is the definition."},
};

// A sampled range, for the page.
std::string describe(const Range &r) {
  char t[200];
  // Writes a power of two as such when its exponent is above 16 or below -4, and any other number
  // in the usual decimal form: 4294967296 becomes 2^32, while 720 and 1 stay as they are. Zero
  // fails the first test and is printed as 0.
  auto bound = [](double v) {
    char b[40];
    const int e = std::ilogb(v);
    if (v > 0 && v == std::ldexp(1, e) && (e > 16 || e < -4)) std::snprintf(b, sizeof b, "2^%d", e);
    else std::snprintf(b, sizeof b, "%g", v);
    return std::string(b);
  };
  // A negative lower bound of a linear range is formatted by its magnitude with a minus in front,
  // so that -2^32 also appears as a power. The temporary strings live until snprintf returns,
  // which keeps the pointers passed to it valid.
  if (r.log_scale)
    std::snprintf(t, sizeof t, "|x| log-uniform in [%s, %s], both signs", bound(r.lo).c_str(), bound(r.hi).c_str());
  else
    std::snprintf(t, sizeof t, "x uniform in [%s, %s]", r.lo < 0 ? ("-" + bound(-r.lo)).c_str() : bound(r.lo).c_str(),
                  bound(r.hi).c_str());
  return t;
}

// The plot of one series: the largest error in each of kBins bins of the
// plotted x, as steps, and the points themselves.
constexpr int kBins = 150;
// Writes two files for one series: all points to the given name, and the largest error per bin to
// the same name with .max added. panel_script builds the second name in the same way.
void write_series(const std::string &file, const std::vector<std::pair<double, double>> &xy, double x_lo, double x_hi) {
  FILE *f = std::fopen(file.c_str(), "w");
  // Errors are never negative, so -1 marks a bin without a sample.
  std::vector<double> worst(kBins, -1);
  for (const auto &[x, y] : xy) {
    std::fprintf(f, "%.6g %.6g\n", x, y);
    // Needs x_hi above x_lo, which main ensures. On an axis from -10 to 10, x = 0 falls in bin 75.
    int b = static_cast<int>((x - x_lo) / (x_hi - x_lo) * kBins);
    // The largest x gives kBins itself, one past the end, and is moved into the last bin.
    b = std::clamp(b, 0, kBins - 1);
    worst[b] = std::max(worst[b], y);
  }
  std::fclose(f);
  f = std::fopen((file + ".max").c_str(), "w");
  for (int b = 0; b < kBins; ++b) {
    if (worst[b] < 0) {
      // gnuplot breaks a line at an empty record, so no segment is drawn across an interval that
      // was not sampled.
      std::fprintf(f, "\n");  // no sample: a gap
      continue;
    }
    // Two points at the same height span the bin; since neighbouring bins share an edge, joining
    // the points gives a staircase.
    std::fprintf(f, "%.6g %.6g\n%.6g %.6g\n", x_lo + (x_hi - x_lo) * b / kBins, worst[b],
                 x_lo + (x_hi - x_lo) * (b + 1) / kBins, worst[b]);
  }
  std::fclose(f);
}

// One panel: its title, the x axis, and the series files (53-bit, 64-bit,
// glibc; empty where there is none).
struct Panel {
  // The series order is fixed: kColours, the dash pattern and the suffixes of the data files all
  // go by the same index. y_max is used only on a linear axis.
  std::string title, xlabel, xtics, series[3];
  double x_lo, x_hi, y_max;
  bool log_y;
};

// The faint dots in panel_script and in the legend repeat these colours with a transparency byte
// in front, so a change here belongs there too.
const char *const kColours[3] = {"#d07020", "#2060b0", "#20a040"};

// Returns the commands for one plot inside a multiplot. gnuplot keeps its settings from one plot
// to the next, so every panel sets its own title, ranges, scale and tics and relies on nothing
// from the panel before.
std::string panel_script(const Panel &p) {
  std::string gp = "set title \"" + p.title + "\" font ',11'\nset xlabel \"" + p.xlabel + "\"\nset ylabel 'error (ulps)'\n";
  char range[160];
  std::snprintf(range, sizeof range, "set xrange [%.6g:%.6g]\n", p.x_lo, p.x_hi);
  gp += range + p.xtics;
  // A fixed margin keeps the plot areas lined up in columns, however wide the labels of the y axis
  // are.
  gp += "set lmargin 10\n";
  if (p.log_y) {
    // The range reaches a little past 1e-3 and 1e19, the heights plot_y gives to exact and wrong
    // results, so neither is drawn on the frame.
    gp += "set logscale y\nset yrange [5e-4:1e20]\nset ytics ('0' 1e-3, '1' 1, '1e3' 1e3, '1e6' 1e6, '1e9' 1e9, '1e12' 1e12, "
          "'1e15' 1e15, 'wrong' 1e19)\n";
  } else {
    // The space of 12 percent above the largest finite error keeps the highest step off the upper
    // edge.
    std::snprintf(range, sizeof range, "unset logscale y\nset yrange [0:%.3g]\nset ytics autofreq\n", p.y_max * 1.12);
    gp += range;
  }
  std::string plot = "plot ";
  bool first = true;
  // Joins the items with commas into a single plot command, because a second plot command would
  // start a new panel of the multiplot.
  auto add = [&](const std::string &item) {
    plot += (first ? "" : ", ") + item;
    first = false;
  };
  // Points, faint, under the largest error per bin.
  if (!p.series[0].empty()) add("'" + p.series[0] + "' using 1:2 with dots lc rgb '#a0d07020' notitle");
  if (!p.series[2].empty()) add("'" + p.series[2] + "' using 1:2 with dots lc rgb '#a020a040' notitle");
  // Later items are drawn on top, so the dashed 64-bit line goes last: where it coincides with the
  // solid 53-bit line, both can still be seen.
  for (int k : {2, 0, 1}) {
    if (p.series[k].empty()) continue;
    add("'" + p.series[k] + ".max' using 1:2 with lines lw 2 " + (k == 1 ? "dt (6,4) " : "") + "lc rgb '" +
        kColours[k] + "' notitle");
  }
  return gp + plot + "\n";
}

// Draws the panels into one PNG: a title, one legend, three panels a row.
bool draw_figure(const std::string &png, const std::string &title, const std::vector<Panel> &panels, bool with_platform,
                 const std::string &glibc) {
  // Rounds the number of rows up: 7 panels take 3 rows, which makes the image 80 + 3 * 360 = 1160
  // pixels high.
  const int columns = 3, rows = (static_cast<int>(panels.size()) + columns - 1) / columns;
  const int head = 80, row_height = 360, width = 1500, height = head + rows * row_height;
  // gnuplot places panels by fractions of the image, measured from the bottom left. This is the
  // height at which the heading strip begins: about 0.93 for three rows.
  const double top = 1.0 - static_cast<double>(head) / height;
  char t[400];
  std::snprintf(t, sizeof t, "set terminal pngcairo size %d,%d font ',10'\nset output '%s'\nset multiplot\n", width, height,
                png.c_str());
  std::string gp = t;
  // The title and the one legend, in a panel of their own.
  std::snprintf(t, sizeof t, "set origin 0,%.4f\nset size 1,%.4f\n", top, 1 - top);
  gp += t;
  // The legend is a plot of its own. The constant 2 lies outside the y range of 0 to 1, so no
  // curve shows and only the entries of the key remain.
  gp += "unset border\nunset xtics\nunset ytics\nset xrange [0:1]\nset yrange [0:1]\nset title \"" + title +
        "\" font ',14'\nset key center center horizontal font ',11' samplen 5 spacing 1.2 width 2\n"
        "plot 2 with lines lw 3 lc rgb '" + kColours[0] + "' title 'Corvasa, 53-bit precision: largest error', "
        "2 with lines lw 3 dt (6,4) lc rgb '" + kColours[1] + "' title 'Corvasa, 64-bit precision: largest error'" +
        (with_platform ? ", 2 with lines lw 3 lc rgb '" + std::string(kColours[2]) + "' title '" + glibc + ": largest error'" : "") +
        ", 2 with points pt 7 ps 1.5 lc rgb '#60d07020' title 'each argument, 53-bit'\n";
  // Restores the frame and the tics that the legend went without, and turns the key off so that it
  // is not repeated in each panel.
  gp += "set border\nset xtics\nset ytics\nunset key\nset grid\n";
  for (size_t i = 0; i < panels.size(); ++i) {
    const int row = static_cast<int>(i) / columns, column = static_cast<int>(i) % columns;
    // Row 0 is the uppermost one, while the origin is a panel's lower left corner, hence row + 1
    // steps down from the heading.
    std::snprintf(t, sizeof t, "set origin %.4f,%.4f\nset size %.4f,%.4f\n", column / 3.0, top - (row + 1) * (top / rows),
                  1 / 3.0, top / rows);
    gp += t + panel_script(panels[i]);
  }
  gp += "unset multiplot\n";
  FILE *p = popen("gnuplot", "w");
  // pclose waits for gnuplot to finish, so the image has been written when this returns, and
  // gnuplot's exit status decides the result.
  return p && std::fputs(gp.c_str(), p) >= 0 && pclose(p) == 0;
}

}  // namespace

// Measures every subject in this process, replays the same calls in the other builds, draws the
// figures and writes the page last. A build that does not run or a figure that fails ends the
// program with status 1 before the page is opened, so an earlier page stays as it was.
int main(int argc, char **argv) {
  if (argc != 3 && argc != 4 && argc != 7) {
    std::fprintf(stderr,
                 "usage: corvasa-accuracy <docs dir> <data dir> [<i386 dump> [<wine-run> <prefix> <Windows dump>]]\n");
    return 2;
  }
  const std::string docs = argv[1], data = argv[2];
  if (std::system(("mkdir -p '" + data + "'").c_str()) != 0) return 1;
  std::vector<std::pair<std::string, std::string>> others;  // name, command
  // Each path is put in single quotes because dump hands the command to the shell.
  if (argc >= 4) others.push_back({"i386", std::string("'") + argv[3] + "'"});
  if (argc == 7) others.push_back({"Corvasa.dll", std::string("'") + argv[4] + "' --prefix '" + argv[5] + "' '" + argv[6] + "'"});
  const std::string glibc = std::string("glibc ") + gnu_get_libc_version();

  const std::vector<Env> envs = environments();
  std::string summary, exact_rows;
  std::map<std::string, std::string> sections;             // family -> per-export text
  std::map<std::string, std::vector<Panel>> linear, large;  // family -> panels
  std::map<std::string, bool> family_has_platform;
  // Runs parallel to x64_bits, which holds eight results for each entry here in the order of
  // environments(). Result 13 is therefore call 1 in environment 5, 64-bit precision rounding
  // down.
  std::vector<std::pair<int, std::pair<double, double>>> all_calls;
  std::vector<uint64_t> x64_bits;
  size_t total_arguments = 0;
  for (const Subject &subject : subjects()) {
    Subject s = subject;
    s.hand_over = hand_over_of(s.name);
    const Platform platform = platform_of(s.name);
    const std::string name = s.name;
    const auto args = samples(s);
    total_arguments += args.size();
    // These starting values lie outside the range of log10 for doubles, about -323 to 308, so the
    // first nonzero argument replaces both.
    double lo = 400, hi = -400;
    for (const auto &ab : args)
      if (ab.first != 0) lo = std::min(lo, std::log10(std::fabs(ab.first))), hi = std::max(hi, std::log10(std::fabs(ab.first)));
    lo = std::floor(lo), hi = std::ceil(hi);
    for (const auto &ab : args) all_calls.push_back({ordinal_of(name), ab});

    struct Stats {
      // runtime is the largest error of the runtime function alone, at the value it was handed;
      // wrong counts the results with an infinite error.
      double worst = 0, median = 0, runtime = 0;
      size_t wrong = 0;
    };
    // glibc has only four entries, one for each rounding direction, because its double functions
    // do not depend on the x87 precision.
    std::vector<Stats> ours(envs.size()), theirs(4);
    std::vector<std::vector<Point>> points(envs.size()), platform_points(4);
    std::vector<std::vector<uint64_t>> results(envs.size());
    Big exact;
    for (const auto &[a, b] : args) {
      // The reference is computed once per argument, to nearest and at full precision, and then
      // serves all environments. No setting left from an earlier call may influence it.
      set_environment(64);
      if (s.exact) s.exact(*exact, a, b);
      for (size_t k = 0; k < envs.size(); ++k) {
        set_environment(envs[k].precision, kRoundings[envs[k].rounding]);
        // The compiler does not treat the control registers as an input of floating-point code.
        // The volatile store pins the result between the two changes of environment.
        volatile double got = s.call(a, b);
        double handed = 0, rt = 0;
        if (s.hand_over.runtime) {
          // Repeated in the same environment as the call above, so that the value is the one the
          // export itself would have passed on.
          handed = s.hand_over.value(a);
          rt = s.hand_over.runtime(handed);
        }
        // Back to nearest before anything is measured; in a directed mode the conversions and
        // comparisons below would themselves be rounded that way.
        set_environment(64);
        const double g = got;
        uint64_t u;
        // The bits are kept rather than the value, so the comparison with other builds also tells
        // -0 from +0 and one NaN from another.
        std::memcpy(&u, &g, 8);
        results[k].push_back(u);
        double err;
        if (s.exact) {
          err = ulp_error(g, *exact);
          if (s.hand_over.runtime) {
            Big x, fx;
            mpfr_set_d(*x, handed, MPFR_RNDN);
            // The reference here is the function at the value already rounded, not at the original
            // argument. The rounding of the hand-over is thus left out, and what remains is the
            // runtime's own error.
            s.hand_over.exact(*fx, *x, MPFR_RNDN);
            ours[k].runtime = std::max(ours[k].runtime, ulp_error(rt, *fx));
          } else if (name == "OptPower") {
            // OptPower passes its arguments straight on, so its own error is that of the runtime.
            ours[k].runtime = std::max(ours[k].runtime, err);
          }
        } else {
          // Exactness: floor, ceiling, minimum, maximum against their definitions.
          const double want = name == "OptFloor"  ? (std::floor(a) >= -2147483648.0 && std::floor(a) <= 2147483647.0 ? std::floor(a) : -2147483648.0)
                              : name == "OptCeil" ? (std::ceil(a) >= -2147483648.0 && std::ceil(a) <= 2147483647.0 ? std::ceil(a) : -2147483648.0)
                              : name.find("Min") != std::string::npos ? (b > a ? a : b)
                                                                      : (b < a ? a : b);
          // Scoring a mismatch as infinite lets the counter below serve these exports as well. For
          // example, OptFloor of 3e9 has to be -2147483648, and for equal arguments the minimum is
          // the second one; +0 and -0 compare as equal.
          err = g == want ? 0 : INFINITY;
        }
        ours[k].wrong += std::isinf(err);
        points[k].push_back({a, err});
      }
      if (platform.call && s.exact) {
        for (int r = 0; r < 4; ++r) {
          // Only the direction is changed; the 64-bit precision set above stays in force.
          std::fesetround(kRoundings[r]);
          volatile double got = platform.call(a, b);
          // Restored before ulp_error runs, for the same reason as after the export's call.
          std::fesetround(FE_TONEAREST);
          platform_points[r].push_back({a, ulp_error(got, *exact)});
        }
      }
    }
    // Fills in the maximum and the median, leaving runtime and wrong as the loop counted them.
    // With no points both become 0; that happens for exports without a glibc counterpart, whose
    // figures are then not printed.
    auto finish = [](Stats &st, const std::vector<Point> &pts) {
      std::vector<double> errs;
      for (const Point &p : pts) errs.push_back(p.err);
      st.worst = errs.empty() ? 0 : *std::max_element(errs.begin(), errs.end());
      st.median = median(errs);
    };
    for (size_t k = 0; k < envs.size(); ++k) finish(ours[k], points[k]);
    for (int r = 0; r < 4; ++r) finish(theirs[r], platform_points[r]);
    // The dump's record order: for each argument, the eight environments.
    for (size_t i = 0; i < args.size(); ++i)
      for (size_t k = 0; k < envs.size(); ++k) x64_bits.push_back(results[k][i]);

    std::string ranges;
    for (const Range &r : s.ranges) ranges += (ranges.empty() ? "" : "; ") + describe(r);
    if (name == "OptPower") ranges = "base a: " + ranges + " (a > 0); exponent b uniform in [-4, 4]";
    if (name == "OptMinI" || name == "OptMaxI") ranges = "a, b: " + ranges + ", truncated to integers";
    if (s.arity == 2 && name != "OptPower" && name != "OptMinI" && name != "OptMaxI") ranges = "a, b: " + ranges;
    char line[600];
    if (!s.exact) {
      size_t wrong = 0;
      // Counts results, not arguments: one argument that fails in all eight environments adds 8.
      for (const Stats &st : ours) wrong += st.wrong;
      std::snprintf(line, sizeof line, "| `%s` | %s | %s | %zu | %zu |\n", s.name, s.stands_for, ranges.c_str(),
                    args.size(), wrong);
      exact_rows += line;
      // The exactness checks get no section and no panel. Their calls and result bits were stored
      // above, so they still take part in the comparison with the other builds.
      continue;
    }
    // Entries 0 and 4 are the nearest direction at 53 and at 64 bits.
    std::snprintf(line, sizeof line, "| `%s` | %s | %s | %s | %s |\n", s.name, s.stands_for, ulps(ours[0].worst).c_str(),
                  ulps(ours[4].worst).c_str(),
                  platform.name ? (ulps(theirs[0].worst) + " (`" + platform.name + "`)").c_str() : "—");
    summary += line;

    // The export's section: ranges, a table of the four roundings, regions.
    std::string text = std::string("### `") + s.name + "`: " + s.stands_for + "\n\nSampled: " + ranges + "; " +
                       std::to_string(kSamplesPerRange) + " arguments each, " + std::to_string(args.size()) +
                       " in all.\n\n| Rounding | Corvasa 53-bit: max | median | Corvasa 64-bit: max | median |" +
                       (platform.name ? std::string(" ") + glibc + " `" + platform.name + "`: max | median |" : "") +
                       " runtime at the value handed: max |\n|---|---:|---:|---:|---:|" +
                       (platform.name ? "---:|---:|" : "") + "---:|\n";
    const char *const rounding_names[4] = {"to nearest", "down", "up", "toward zero"};
    for (int r = 0; r < 4; ++r) {
      std::string row = std::string("| ") + rounding_names[r] + " | " + ulps(ours[r].worst) + " | " +
                        ulps(ours[r].median) + " | " + ulps(ours[4 + r].worst) + " | " + ulps(ours[4 + r].median) + " | ";
      // These two cells depend on the same test as the matching columns of the header; otherwise
      // the row would not line up with the table.
      if (platform.name) row += ulps(theirs[r].worst) + " | " + ulps(theirs[r].median) + " | ";
      const bool calls_runtime = s.hand_over.runtime || name == "OptPower";
      // One column covers both precisions and shows the larger of the two errors.
      row += (calls_runtime ? ulps(std::max(ours[r].runtime, ours[4 + r].runtime)) : std::string("—")) + " |\n";
      text += row;
    }
    std::string where;
    // Only the two environments that round to nearest are searched for regions.
    for (size_t k : {size_t(0), size_t(4)}) {
      const auto rs = regions(points[k]);
      if (rs.empty()) continue;
      where += "  - " + std::to_string(envs[k].precision) + "-bit precision:\n";
      for (const std::string &r : rs) where += "    - " + r + "\n";
    }
    if (*s.note) text += std::string("\n") + s.note + "\n";
    if (!where.empty()) text += "\nWhere the error exceeds 3 ulps to nearest (by binary exponent of x):\n\n" + where;
    // Appending keeps the exports of a family in the order of subjects().
    sections[s.family] += text + "\n";

    // Its panels: the error against x (for OptPower against the base and
    // against the exponent), 53-bit, 64-bit and glibc, to nearest.
    const bool log_x = std::any_of(s.ranges.begin(), s.ranges.end(), [](const Range &r) { return r.log_scale; });
    const bool log_y = large_by_design(name);
    struct Axis {
      std::string label, suffix;
      bool second_argument;
    };
    std::vector<Axis> axes = {{log_x ? "x (a log scale of |x| on each side of 0)" : "x", "", false}};
    if (name == "OptPower")
      axes = {{"base a (log scale; exponent b uniform in [-4, 4])", "-base", false}, {"exponent b", "-exponent", true}};
    for (const Axis &axis : axes) {
      Panel panel;
      panel.title = name + (axis.suffix == "-exponent" ? " against the exponent" : "");
      panel.xlabel = axis.label;
      panel.log_y = log_y;
      const bool logarithmic = log_x && !axis.second_argument;
      // Maps argument i to its place on the axis. The points were stored in the order of args, one
      // for each argument, so the same index finds the error belonging to it.
      auto x_of = [&](size_t i) {
        return axis.second_argument ? args[i].second : logarithmic ? plot_x(args[i].first, lo) : args[i].first;
      };
      panel.x_lo = 1e300, panel.x_hi = -1e300;
      for (size_t i = 0; i < args.size(); ++i) panel.x_lo = std::min(panel.x_lo, x_of(i)), panel.x_hi = std::max(panel.x_hi, x_of(i));
      // Keeps the width of the axis above zero, since write_series divides by it.
      if (panel.x_hi <= panel.x_lo) panel.x_hi = panel.x_lo + 1;
      panel.xtics = logarithmic ? x_tics(lo, hi) : "set xtics autofreq\n";
      panel.y_max = 0;
      // Follows the order of Panel::series; a null pointer leaves the file name empty, and
      // panel_script then skips that series.
      const std::vector<Point> *series[3] = {&points[0], &points[4], platform.name ? &platform_points[0] : nullptr};
      for (int k = 0; k < 3; ++k) {
        if (!series[k]) continue;
        std::vector<std::pair<double, double>> xy;
        for (size_t i = 0; i < series[k]->size(); ++i) {
          const double e = (*series[k])[i].err;
          xy.push_back({x_of(i), log_y ? plot_y(e) : e});
          // Infinite errors are left out of the scale, as a single one would make the y range
          // useless.
          if (std::isfinite(e)) panel.y_max = std::max(panel.y_max, e);
        }
        panel.series[k] = data + "/" + name + axis.suffix + (k == 0 ? "-53" : k == 1 ? "-64" : "-glibc") + ".dat";
        write_series(panel.series[k], xy, panel.x_lo, panel.x_hi);
      }
      // If every result was exact, the range would be from 0 to 0, which cannot be drawn.
      if (panel.y_max == 0) panel.y_max = 1;
      (log_y ? large : linear)[s.family].push_back(panel);
      // Kept separately for the two figures of a family, so that glibc appears in a legend only if
      // at least one panel of that figure has it.
      family_has_platform[std::string(s.family) + (log_y ? "/large" : "/linear")] |= platform.name != nullptr;
    }
  }

  // The other builds on the same calls.
  std::string targets = "Measured on x86-64.";
  for (const auto &[other, command] : others) {
    const std::vector<uint64_t> bits = dump(command, data, all_calls);
    // Covers a command that failed as well as one that stopped early; comparing position by
    // position needs the full set of results.
    if (bits.size() != x64_bits.size()) {
      std::fprintf(stderr, "corvasa-accuracy: the %s build did not run\n", other.c_str());
      return 1;
    }
    size_t differ = 0;
    // Compares bit patterns, so results that are numerically equal but differ in the sign of zero
    // count as different.
    for (size_t i = 0; i < bits.size(); ++i) differ += bits[i] != x64_bits[i];
    char t[200];
    std::snprintf(t, sizeof t, " %s: the same %zu calls, %zu results differ from x86-64's.", other.c_str(), bits.size(),
                  differ);
    targets += t;
  }
  if (others.empty()) targets += " (Pass the other builds' corvasa_dump to compare them.)";

  // One section per family: why, the figures, the exports.
  std::string body;
  for (const Family &family : kFamilies) {
    body += std::string("## ") + family.title + "\n\n" + family.why + "\n\n";
    // The linear figure comes first, then the logarithmic one. Families usually have one of them,
    // and a missing one is passed over.
    for (auto *figures : {&linear, &large}) {
      const auto it = figures->find(family.key);
      if (it == figures->end()) continue;
      const bool is_large = figures == &large;
      // The second file name gets its suffix only when a family has both figures. The inverse
      // hyperbolic functions are all large by design, so their only figure has the plain name.
      const bool both = linear.count(family.key) && large.count(family.key);
      const std::string png = std::string("accuracy-") + family.key + (both && is_large ? "-large-errors" : "") + ".png";
      const std::string title = std::string(family.title) + ": error to nearest against the exact function" +
                                (is_large ? " (logarithmic axis; large by design)" : "");
      // The image goes into the same directory as the page, which refers to it by its bare file
      // name.
      if (!draw_figure(docs + "/" + png, title, it->second,
                       family_has_platform[std::string(family.key) + (is_large ? "/large" : "/linear")], glibc + " (x86-64)")) {
        std::fprintf(stderr, "corvasa-accuracy: gnuplot failed for %s\n", png.c_str());
        return 1;
      }
      body += "![" + std::string(family.title) + (is_large ? ", large errors" : "") + "](" + png + ")\n\n";
    }
    body += sections[family.key];
  }

  FILE *md = std::fopen((docs + "/accuracy.md").c_str(), "w");
  // The arguments after the text follow the placeholders in order, so moving a sentence that has
  // one means moving its argument too. The prepared tables and sections go in through %s, so
  // percent signs in them are not taken as format directives.
  std::fprintf(md,
               "# Accuracy\n\n"
               "Every export against the exact mathematical function it stands for (computed with MPFR at %d bits), "
               "as the error of its double result in units in the last place of the double nearest the exact value, "
               "on %zu arguments (%d per sampled range; each export lists its ranges), in the eight environments: the "
               "four rounding directions at 53- and 64-bit precision. %s Beside it, where the C library has the same "
               "function, %s's on the same arguments in the same rounding direction (x86-64, SSE: the x87 precision "
               "does not apply to it), the baseline a program has without the library.\n\n"
               "A result of the wrong kind (NaN, an infinity or a finite value where the function has none of these) "
               "counts as an infinite error (*inf*; *wrong* at the top of the plots); beyond the largest double, where the "
               "exact value lies between DBL_MAX and infinity, the one of the two that is not the nearest counts as one "
               "ulp. `OptArcCot(x)` is arctan(1/x); `OptFact(x)` is the falling product.\n\n"
               "The math runtime is the library's own: its thirteen functions are correctly rounded in every direction, "
               "so their error at the value an export hands them is below half an ulp to nearest and below one ulp in "
               "the directed roundings (the column *runtime at the value handed*, measured). Where an export's error "
               "is larger, its formula decides it, as each family's first paragraph says: what the formula loses there "
               "it loses on purpose, the same on every target.\n\n"
               "The plots show, for each export, the largest error to nearest in each of %d slices of the x axis, as "
               "a line per precision (and for %s, drawn under them: where it does not show, its errors are Corvasa's), "
               "over the error of every argument at 53-bit precision as a dot. "
               "Functions that are correctly rounded or nearly so have a linear axis from 0; those whose error is large "
               "by design somewhere are drawn apart, on a logarithmic axis with 0 at the bottom and the wrong kind at "
               "the top.\n\n"
               "Regenerate with `cmake --build --preset linux-x64 --target accuracy-report` (after building the "
               "`linux-x86` and `win32` presets, whose builds it compares); this page and the plots are that command's "
               "output.\n\n"
               "## Summary: maximum error to nearest, in ulps\n\n"
               "| Export | Exact function | Corvasa 53-bit | Corvasa 64-bit | %s |\n|---|---|---:|---:|---:|\n%s\n"
               "%s"
               "## Integer rounding and ordering\n\n"
               "`OptFloor`, `OptCeil`, `OptMinD`, `OptMaxD`, `OptMinI` and `OptMaxI` are exact: each result is compared "
               "for equality with its definition in all eight environments (the floor and the ceiling as an Int32, "
               "-2147483648 outside its range; the second argument for equal and unordered pairs).\n\n"
               "| Export | Definition | Sampled | Arguments | Results that differ |\n|---|---|---|---:|---:|\n%s",
               static_cast<int>(kExact), total_arguments, kSamplesPerRange, targets.c_str(), glibc.c_str(), kBins,
               glibc.c_str(), glibc.c_str(), summary.c_str(), body.c_str(), exact_rows.c_str());
  std::fclose(md);
  std::printf("wrote %s/accuracy.md and its plots\n", docs.c_str());
  return 0;
}
