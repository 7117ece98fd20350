// SPDX-License-Identifier: MIT
#include "model/runtime_model.h"

#include <mpfr.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "corvasa.h"

namespace corvasa_test {

// One row per runtime function: its name, the export that passes straight through to it, and the
// platform's own function, each pointer in a one-argument or a two-argument slot with the other
// null. The casts to F select the double overload of the std functions.
const std::vector<RuntimeInfo> &runtime_functions() {
  using F = double (*)(double);
  static const std::vector<RuntimeInfo> fns = {
      {RuntimeFn::exp, "exp", "OptExp", OptExp, nullptr, F(std::exp), nullptr},
      {RuntimeFn::log, "log", "OptLN", OptLN, nullptr, F(std::log), nullptr},
      {RuntimeFn::log10, "log10", "OptLog10", OptLog10, nullptr, F(std::log10), nullptr},
      {RuntimeFn::pow, "pow", "OptPower", nullptr, OptPower, nullptr, static_cast<double (*)(double, double)>(std::pow)},
      {RuntimeFn::sin, "sin", "OptSin", OptSin, nullptr, F(std::sin), nullptr},
      {RuntimeFn::cos, "cos", "OptCos", OptCos, nullptr, F(std::cos), nullptr},
      {RuntimeFn::tan, "tan", "OptTan", OptTan, nullptr, F(std::tan), nullptr},
      {RuntimeFn::asin, "asin", "OptArcSin", OptArcSin, nullptr, F(std::asin), nullptr},
      {RuntimeFn::acos, "acos", "OptArcCos", OptArcCos, nullptr, F(std::acos), nullptr},
      {RuntimeFn::atan, "atan", "OptArcTan", OptArcTan, nullptr, F(std::atan), nullptr},
      {RuntimeFn::sinh, "sinh", "OptSinH", OptSinH, nullptr, F(std::sinh), nullptr},
      {RuntimeFn::cosh, "cosh", "OptCosH", OptCosH, nullptr, F(std::cosh), nullptr},
      {RuntimeFn::tanh, "tanh", "OptTanH", OptTanH, nullptr, F(std::tanh), nullptr},
  };
  return fns;
}

// Indexes by enumerator value, so the rows must stay in enumerator order: pow is row 3, and
// RuntimeFn::pow must equal 3.
const RuntimeInfo &runtime_info(RuntimeFn fn) { return runtime_functions()[static_cast<size_t>(fn)]; }

const RuntimeInfo &runtime_info(const std::string &name) {
  for (const RuntimeInfo &f : runtime_functions())
    if (name == f.name) return f;
  throw std::invalid_argument("no runtime function " + name);
}

// Pass-through exports are found in the table, the composed ones in the map. An export in neither,
// such as OptFloor, gives an empty string.
std::string runtime_function_of(const std::string &export_name) {
  static const std::map<std::string, std::string> calls = {
      {"OptCot", "tan"},      {"OptCsc", "sin"},       {"OptSec", "cos"},       {"OptCotH", "tanh"},
      {"OptCscH", "sinh"},    {"OptSecH", "cosh"},     {"OptArcCot", "atan"},   {"OptArcCsc", "asin"},
      {"OptArcSec", "acos"},  {"OptArcSinH", "log"},   {"OptArcCosH", "log"},   {"OptArcTanH", "log"},
      {"OptArcCotH", "log"},  {"OptArcCscH", "log"},   {"OptArcSecH", "log"}};
  for (const RuntimeInfo &f : runtime_functions())
    if (export_name == f.export_name) return f.name;
  const auto it = calls.find(export_name);
  return it == calls.end() ? "" : it->second;
}

bool runtime_is_builtin(const std::string &name) {
  // The padding spaces make the search match whole words: " sin " is not found in " asin sinh ".
  const std::string list = " " CORVASA_BUILTIN_FUNCTIONS " ";
  return list.find(" " + name + " ") != std::string::npos;
}

namespace {

mpfr_rnd_t mpfr_rounding(int fe) {
  switch (fe) {
    case FE_DOWNWARD: return MPFR_RNDD;
    case FE_UPWARD: return MPFR_RNDU;
    case FE_TOWARDZERO: return MPFR_RNDZ;
    default: return MPFR_RNDN;
  }
}

// Returns MPFR's ternary value: zero if y is exact, otherwise the sign of the rounding error. Only
// pow reads b.
int evaluate(RuntimeFn fn, mpfr_ptr y, mpfr_srcptr a, mpfr_srcptr b, mpfr_rnd_t r) {
  switch (fn) {
    case RuntimeFn::exp: return mpfr_exp(y, a, r);
    case RuntimeFn::log: return mpfr_log(y, a, r);
    case RuntimeFn::log10: return mpfr_log10(y, a, r);
    case RuntimeFn::pow: return mpfr_pow(y, a, b, r);
    case RuntimeFn::sin: return mpfr_sin(y, a, r);
    case RuntimeFn::cos: return mpfr_cos(y, a, r);
    case RuntimeFn::tan: return mpfr_tan(y, a, r);
    case RuntimeFn::asin: return mpfr_asin(y, a, r);
    case RuntimeFn::acos: return mpfr_acos(y, a, r);
    case RuntimeFn::atan: return mpfr_atan(y, a, r);
    case RuntimeFn::sinh: return mpfr_sinh(y, a, r);
    case RuntimeFn::cosh: return mpfr_cosh(y, a, r);
    case RuntimeFn::tanh: return mpfr_tanh(y, a, r);
  }
  return 0;
}

}  // namespace

// Rounds once to 53 bits with a practically unbounded exponent, then fits that result into the
// double range and derives the status flags from the ternary value and MPFR's own flags.
Rounded correctly_rounded(RuntimeFn fn, double x, double yarg, int fe_rounding) {
  const mpfr_rnd_t rnd = mpfr_rounding(fe_rounding);
  // The exponent range is MPFR-wide state that callers may have narrowed, as the reference model
  // does, so it is saved here and put back at the end.
  const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  mpfr_t a, b, y;
  mpfr_inits2(53, a, b, y, nullptr);
  mpfr_set_d(a, x, MPFR_RNDN);
  mpfr_set_d(b, yarg, MPFR_RNDN);
  // MPFR's flags are sticky; without this, the overflow, underflow and divide-by-zero tests below
  // could report an earlier operation.
  mpfr_clear_flags();
  // A signalling NaN is quieted on its way in (by the function, or for
  // pow by the export's widening), raising invalid.
  const auto signalling = [](double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    // Bit 51, the top fraction bit, is set in a quiet NaN: 0x7ff8000000000000 is quiet,
    // 0x7ff0000000000001 signalling.
    return std::isnan(d) && !(u & 0x0008000000000000ull);
  };
  const int quieted = signalling(x) || (fn == RuntimeFn::pow && signalling(yarg)) ? FE_INVALID : 0;
  int t = evaluate(fn, y, a, b, rnd);
  const bool nan = mpfr_nan_p(y), divby0 = mpfr_divby0_p();
  Rounded out{0, 0};
  if (nan) {
    out.value = NAN;
    // A NaN made from ordinary numbers, as by log(-1), is an invalid operation; a quiet NaN
    // argument passes through without a flag.
    if (!std::isnan(x) && !(fn == RuntimeFn::pow && std::isnan(yarg))) out.flags = FE_INVALID;
  } else {
    // Tiny after rounding to 53 bits with an unbounded exponent.
    // (Below MPFR's own exponent range, the value is 0 with underflow.)
    const bool tiny = mpfr_underflow_p() || (mpfr_regular_p(y) && mpfr_get_exp(y) < -1021);
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    // Overflow appears here: exp(1000) becomes infinity when rounding to nearest, but the largest
    // finite double when rounding toward zero.
    t = mpfr_check_range(y, t, rnd);
    const bool overflow = mpfr_overflow_p();
    t = mpfr_subnormalize(y, t, rnd);
    out.value = mpfr_get_d(y, rnd);
    if (t != 0) out.flags |= FE_INEXACT;
    // Tiny alone is not enough: pow(2, -1074) is subnormal but exact, so it raises nothing.
    if (t != 0 && tiny) out.flags |= FE_UNDERFLOW;
    if (overflow) out.flags |= FE_OVERFLOW | FE_INEXACT;
    if (divby0) out.flags |= FE_DIVBYZERO;
  }
  // Applies even when the result is a number, as in pow of a signalling NaN and 0, which gives 1.
  out.flags |= quieted;
  mpfr_clears(a, b, y, nullptr);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  return out;
}

std::string flag_names(int flags) {
  std::string s;
  for (auto [f, n] : {std::pair{FE_INVALID, "invalid"}, {FE_DIVBYZERO, "divide-by-zero"}, {FE_OVERFLOW, "overflow"},
                      {FE_UNDERFLOW, "underflow"}, {FE_INEXACT, "inexact"}})
    if (flags & f) s += s.empty() ? n : std::string(" ") + n;
  return s.empty() ? "none" : s;
}

}  // namespace corvasa_test
