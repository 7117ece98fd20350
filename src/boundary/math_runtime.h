// SPDX-License-Identifier: MIT
// The math runtime the exports hand their values to.
//
// By default it is the library's own (src/runtime): correctly rounded, the
// same bits on every target, and it never touches errno.  Built with
// CORVASA_PLATFORM_RUNTIME it is the C library's, whose errno is the
// library's own and is left as the caller had it.
#pragma once

#include <errno.h>
#include <math.h>

#include "../runtime/runtime.h"

namespace corvasa {
namespace math {

// The restore is a volatile store: to the compiler, writing back the value
// just read looks dead.
class errno_kept {
 public:
  errno_kept() : where_(&errno), saved_(*where_) {}
  ~errno_kept() { *static_cast<volatile int *>(where_) = saved_; }
  errno_kept(const errno_kept &) = delete;
  errno_kept &operator=(const errno_kept &) = delete;

 private:
  int *where_;
  int saved_;
};

template <double (*F)(double)>
inline double platform(double x) {
  errno_kept kept;
  return F(x);
}

#if CORVASA_PLATFORM_RUNTIME
inline double exp(double x) { return platform<::exp>(x); }
inline double log(double x) { return platform<::log>(x); }
inline double log10(double x) { return platform<::log10>(x); }
inline double pow(double a, double b) {
  errno_kept kept;
  return ::pow(a, b);
}
inline double sin(double x) { return platform<::sin>(x); }
inline double cos(double x) { return platform<::cos>(x); }
inline double tan(double x) { return platform<::tan>(x); }
inline double asin(double x) { return platform<::asin>(x); }
inline double acos(double x) { return platform<::acos>(x); }
inline double atan(double x) { return platform<::atan>(x); }
inline double sinh(double x) { return platform<::sinh>(x); }
inline double cosh(double x) { return platform<::cosh>(x); }
inline double tanh(double x) { return platform<::tanh>(x); }
#else
using runtime::exp;
using runtime::log;
using runtime::log10;
using runtime::pow;
using runtime::sin;
using runtime::cos;
using runtime::tan;
using runtime::asin;
using runtime::acos;
using runtime::atan;
using runtime::sinh;
using runtime::cosh;
using runtime::tanh;
#endif

}  // namespace math
}  // namespace corvasa
