#include "exports.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corvasa.h"

namespace corvasa_test {

double Fn::operator()(double a, double b) const {
  if (d1_) return d1_(as_argument(a));
  if (d2_) return d2_(as_argument(a), as_argument(b));
  if (i1_) return i1_(as_argument(a));
  return i2_(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

std::string Fn::call_text(const std::vector<double> &args) const {
  std::string text = std::string(name_) + "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + show(args[i]);
  return text + ")";
}

const std::vector<Fn> &all_exports() {
  static const std::vector<Fn> fns = {
      FN(OptArcCos), FN(OptArcCosH), FN(OptArcCot),  FN(OptArcCotH), FN(OptArcCsc), FN(OptArcCscH), FN(OptArcSec),
      FN(OptArcSecH), FN(OptArcSin), FN(OptArcSinH), FN(OptArcTan),  FN(OptArcTanH), FN(OptCeil),  FN(OptCos),
      FN(OptCosH),   FN(OptCot),    FN(OptCotH),    FN(OptCsc),     FN(OptCscH),    FN(OptExp),    FN(OptFact),
      FN(OptFloor),  FN(OptLN),     FN(OptLog10),   FN(OptMaxD),    FN(OptMaxI),    FN(OptMinD),   FN(OptMinI),
      FN(OptPower),  FN(OptSec),    FN(OptSecH),    FN(OptSin),     FN(OptSinH),    FN(OptTan),    FN(OptTanH)};
  return fns;
}

Observed observe(const Fn &fn, double a, double b, const FpEnv &env) {
  install(env);
  Observed o;
  o.before = controls();
  errno = kErrnoMark;
  o.result = fn(a, b);
  o.after = controls();
  o.errno_after = errno;
  install(kDefaultEnv);
  return o;
}

bool same_double(double got, double want) {
  if (std::isnan(got) && std::isnan(want)) return true;
  uint64_t g, w;
  std::memcpy(&g, &got, sizeof g);
  std::memcpy(&w, &want, sizeof w);
  return g == w;
}

std::string show(double v) {
  char text[64];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::isnan(v) || std::strtod(text, nullptr) == v) break;
  }
  char hex[40];
  std::snprintf(hex, sizeof hex, " [%a]", v);
  return std::string(text) + hex;
}

}  // namespace corvasa_test
