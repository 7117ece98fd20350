// SPDX-License-Identifier: MIT
#include "exports.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvasa_test {

// Each constructor sets exactly one of the four pointers, so the first non-null one decides the
// shape. The one-argument shapes ignore b.
double Fn::operator()(double a, double b) const {
  if (d1_) return d1_(as_argument(a));
  if (d2_) return d2_(as_argument(a), as_argument(b));
  if (i1_) return i1_(as_argument(a));
  // The casts truncate and are undefined for NaN or values outside Int32, so callers must clamp
  // first.
  return i2_(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

std::string Fn::call_text(const std::vector<double> &args) const {
  std::string text = std::string(name_) + "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + show(args[i]);
  return text + ")";
}

const std::vector<double> &probe_args() {
  static const std::vector<double> args = {0.0, -0.0, 0.5, -0.5, 1, -1, 2.5, -2.5, 171, 1e10, -1e300,
                                           1e300, kMinSubnormal, kInf, -kInf, kNaN};
  return args;
}

void for_each_probe(const Fn &fn, const std::function<void(double, double)> &visit) {
  const bool ints = fn.name() == std::string("OptMinI") || fn.name() == std::string("OptMaxI");
  auto arg = [ints](double v) {
    // NaN becomes 0 and the rest is clamped, so 1e10 turns into 2147483647. Fractions survive here
    // and are truncated by Fn.
    return !ints ? v : std::isnan(v) ? 0 : std::fmax(-2147483648.0, std::fmin(2147483647.0, v));
  };
  for (double a : probe_args()) {
    if (fn.arity() == 1) {
      visit(a, 0.0);
    } else {
      for (double b : probe_args()) visit(arg(a), arg(b));
    }
  }
}

Observed observe(const Fn &fn, double a, double b, const FpEnv &env) {
  install(env);
  Observed o;
  o.before = controls();
  // Set just before the call, after install and controls, so that a changed value points to the
  // call itself.
  errno = kErrnoMark;
  o.result = fn(a, b);
  o.after = controls();
  o.errno_after = errno;
  install(kDefaultEnv);
  return o;
}

bool same_double(double got, double want) {
  // NaNs are settled first because their payloads may differ; the bit comparison below then keeps
  // +0 and -0 apart.
  if (std::isnan(got) && std::isnan(want)) return true;
  uint64_t g, w;
  std::memcpy(&g, &got, sizeof g);
  std::memcpy(&w, &want, sizeof w);
  return g == w;
}

std::string show(double v) {
  char text[64];
  // Stops at the first precision that reads back as v, so 0.1 prints with one digit. A NaN never
  // equals itself and leaves at once.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::isnan(v) || std::strtod(text, nullptr) == v) break;
  }
  char hex[40];
  std::snprintf(hex, sizeof hex, " [%a]", v);
  return std::string(text) + hex;
}

}  // namespace corvasa_test
