// SPDX-License-Identifier: MIT
#include "model/reference.h"

#include "model/runtime_model.h"

#include <mpfr.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace corvasa_model {
namespace {

using corvasa_test::FpEnv;
using corvasa_test::RuntimeFn;
using corvasa_test::RuntimeInfo;
using corvasa_test::correctly_rounded;
using corvasa_test::runtime_info;
using corvasa_test::runtime_is_builtin;

// The x87 Extended exponent range in MPFR's convention (x = m 2^e, 1/2 <= m < 1):
// the largest finite value is just below 2^16384, the smallest normal 2^-16382.
// No export can reach the Extended subnormal range from double arguments.
constexpr mpfr_exp_t kExtEmin = -16381, kExtEmax = 16384;
// The double format: 2^-1074 is 0.5 * 2^-1073.
constexpr mpfr_exp_t kDblEmin = -1073, kDblEmax = 1024;

mpfr_rnd_t mpfr_rounding(int fe) {
  switch (fe) {
    case FE_DOWNWARD: return MPFR_RNDD;
    case FE_UPWARD: return MPFR_RNDU;
    case FE_TOWARDZERO: return MPFR_RNDZ;
    default: return MPFR_RNDN;
  }
}

// One Extended-format value.
class Ext {
 public:
  explicit Ext(mpfr_prec_t prec) { mpfr_init2(v_, prec); }
  Ext(const Ext &o) {
    mpfr_init2(v_, mpfr_get_prec(o.v_));
    mpfr_set(v_, o.v_, MPFR_RNDN);
  }
  Ext &operator=(const Ext &o) {
    mpfr_set_prec(v_, mpfr_get_prec(o.v_));
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Ext() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// The evaluation context: precision, rounding, and the environment in which
// the math runtime is called.
class Model {
 public:
  explicit Model(const FpEnv &env) : env_(env), prec_(env.precision), rnd_(mpfr_rounding(env.rounding)) {
    mpfr_set_emin(kExtEmin);
    mpfr_set_emax(kExtEmax);
  }

  Ext widen(double d) const {  // exact: a load is not rounded to the precision setting
    Ext r(64);
    mpfr_set_d(r.get(), d, MPFR_RNDN);
    return r;
  }
  Ext constant(double d) const { return widen(d); }

  Ext add(const Ext &a, const Ext &b) const { return op(mpfr_add, a, b); }
  Ext sub(const Ext &a, const Ext &b) const { return op(mpfr_sub, a, b); }
  Ext mul(const Ext &a, const Ext &b) const { return op(mpfr_mul, a, b); }
  Ext div(const Ext &a, const Ext &b) const { return op(mpfr_div, a, b); }
  Ext sqrt(const Ext &a) const {
    Ext r(prec_);
    mpfr_sqrt(r.get(), a.get(), rnd_);
    return r;
  }
  // Ordered comparisons: false when either side is NaN.
  bool greater(const Ext &a, const Ext &b) const { return mpfr_greater_p(a.get(), b.get()); }

  // One rounding to double in the current direction, with the double's
  // subnormals and overflow: rounded to 53 bits in the Extended range, then
  // brought into the double range; mpfr_subnormalize uses the first
  // rounding's ternary value, so there is no double rounding.
  double to_double(const Ext &x) const {
    if (mpfr_nan_p(x.get())) return NAN;
    mpfr_t d;
    mpfr_init2(d, 53);
    int t = mpfr_set(d, x.get(), rnd_);
    mpfr_set_emin(kDblEmin);
    mpfr_set_emax(kDblEmax);
    t = mpfr_check_range(d, t, rnd_);
    mpfr_subnormalize(d, t, rnd_);
    const double r = mpfr_get_d(d, rnd_);  // exact now
    mpfr_clear(d);
    mpfr_set_emin(kExtEmin);
    mpfr_set_emax(kExtEmax);
    return r;
  }

  // The runtime function of the double the export hands over, its double
  // result taken back exactly: the library's own functions are correctly
  // rounded in the caller's direction; the platform's are called in the
  // caller's environment.
  Ext runtime(RuntimeFn fn, const Ext &arg) const { return runtime(fn, arg, widen(0)); }
  Ext runtime(RuntimeFn fn, const Ext &a, const Ext &b) const {
    const double x = to_double(a), y = to_double(b);
    const RuntimeInfo &info = runtime_info(fn);
    if (runtime_is_builtin(info.name)) return widen(correctly_rounded(fn, x, y, env_.rounding).value);
    corvasa_test::install(env_);
    const int saved = errno;
    volatile double r = info.platform1 ? info.platform1(x) : info.platform2(x, y);  // a 32-bit runtime's ST(0), stored
    errno = saved;
    corvasa_test::install(corvasa_test::kDefaultEnv);
    return widen(r);
  }

  // Int32 conversion of an Extended value, rounded in direction rnd; the
  // integer indefinite INT32_MIN when there is no Int32 value.
  double to_int32(const Ext &x, mpfr_rnd_t rnd) const {
    if (!mpfr_number_p(x.get())) return INT32_MIN;
    Ext i(80);
    mpfr_rint(i.get(), x.get(), rnd);
    if (mpfr_cmp_si(i.get(), INT32_MIN) < 0 || mpfr_cmp_si(i.get(), INT32_MAX) > 0) return INT32_MIN;
    return static_cast<double>(mpfr_get_si(i.get(), MPFR_RNDN));
  }

  // p * a, and whether it overflowed the Extended range.
  Ext mul_overflowed(const Ext &p, const Ext &a, bool *overflowed) const {
    mpfr_clear_overflow();
    Ext r = mul(p, a);
    *overflowed = mpfr_overflow_p();
    return r;
  }

 private:
  template <class F>
  Ext op(F f, const Ext &a, const Ext &b) const {
    Ext r(prec_);
    f(r.get(), a.get(), b.get(), rnd_);
    return r;
  }

  FpEnv env_;
  mpfr_prec_t prec_;
  mpfr_rnd_t rnd_;
};

using Eval = std::function<double(const Model &, double, double)>;

// Pass-through: the runtime's value of the argument, rounded to double at the
// boundary (a no-op for a double).
Eval pass(RuntimeFn f) {
  return [f](const Model &m, double x, double) { return m.to_double(m.runtime(f, m.widen(x))); };
}

// 1 / f(x), one Extended division with 1 as the dividend.
Eval reciprocal_of(RuntimeFn f) {
  return [f](const Model &m, double x, double) {
    return m.to_double(m.div(m.constant(1), m.runtime(f, m.widen(x))));
  };
}

// f(1 / x): the quotient is rounded to double for the call.
Eval of_reciprocal(RuntimeFn f) {
  return [f](const Model &m, double x, double) {
    return m.to_double(m.runtime(f, m.div(m.constant(1), m.widen(x))));
  };
}

double arc_sinh(const Model &m, double xd, double) {  // log(x + sqrt(x*x + 1))
  const Ext x = m.widen(xd);
  Ext s = m.mul(x, x);
  s = m.add(s, m.constant(1));
  s = m.sqrt(s);
  return m.to_double(m.runtime(RuntimeFn::log, m.add(x, s)));
}

double arc_cosh(const Model &m, double xd, double) {  // log(x + sqrt(x*x - 1))
  const Ext x = m.widen(xd);
  Ext s = m.mul(x, x);
  s = m.sub(s, m.constant(1));
  s = m.sqrt(s);
  return m.to_double(m.runtime(RuntimeFn::log, m.add(x, s)));
}

double arc_csch(const Model &m, double xd, double) {  // r = 1/x: log(r + sqrt(r*r + 1))
  const Ext r = m.div(m.constant(1), m.widen(xd));
  Ext s = m.mul(r, r);
  s = m.add(s, m.constant(1));
  s = m.sqrt(s);
  return m.to_double(m.runtime(RuntimeFn::log, m.add(r, s)));
}

double arc_sech(const Model &m, double xd, double) {  // r = 1/x: log(r + sqrt(r*r - 1))
  const Ext r = m.div(m.constant(1), m.widen(xd));
  Ext s = m.mul(r, r);
  s = m.sub(s, m.constant(1));
  s = m.sqrt(s);
  return m.to_double(m.runtime(RuntimeFn::log, m.add(r, s)));
}

double arc_tanh(const Model &m, double xd, double) {  // log((x + 1) / (1 - x)) * 0.5
  const Ext x = m.widen(xd);
  const Ext n = m.add(x, m.constant(1));
  const Ext d = m.sub(m.constant(1), x);
  return m.to_double(m.mul(m.runtime(RuntimeFn::log, m.div(n, d)), m.constant(0.5)));
}

double arc_coth(const Model &m, double xd, double) {  // r = 1/x: log((1 + r) / (1 - r)) * 0.5
  const Ext r = m.div(m.constant(1), m.widen(xd));
  const Ext n = m.add(m.constant(1), r);
  const Ext d = m.sub(m.constant(1), r);
  return m.to_double(m.mul(m.runtime(RuntimeFn::log, m.div(n, d)), m.constant(0.5)));
}

double floor_int(const Model &m, double x, double) { return m.to_int32(m.widen(x), MPFR_RNDD); }

double ceil_int(const Model &m, double x, double) { return m.to_int32(m.widen(x), MPFR_RNDU); }

double min_double(const Model &m, double a, double b) {  // a if b > a, else b
  return m.to_double(m.greater(m.widen(b), m.widen(a)) ? m.widen(a) : m.widen(b));
}

double max_double(const Model &m, double a, double b) {  // a if b < a, else b
  return m.to_double(m.greater(m.widen(a), m.widen(b)) ? m.widen(a) : m.widen(b));
}

double min_int(const Model &, double a, double b) {
  const auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
  return x < y ? x : y;
}

double max_int(const Model &, double a, double b) {
  const auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
  return x >= y ? x : y;
}

// The falling product.  Once a product overflows the Extended range (+inf,
// or the largest finite value when rounding toward zero or down), every later
// factor exceeds 1 and leaves it unchanged: the loop's result is known.  An
// infinite factor makes the product infinite at once.
double factorial(const Model &m, double xd, double) {
  Ext p = m.constant(1);
  Ext a = m.widen(xd);
  if (!m.greater(a, m.constant(1))) return m.to_double(p);
  do {
    bool overflowed = false;
    p = m.mul_overflowed(p, a, &overflowed);
    if (overflowed || mpfr_inf_p(p.get())) break;
    a = m.sub(a, m.constant(1));
  } while (m.greater(a, m.constant(1)));
  return m.to_double(p);
}

const std::map<std::string, Eval> &models() {
  static const std::map<std::string, Eval> table = {
      {"OptExp", pass(RuntimeFn::exp)},
      {"OptLN", pass(RuntimeFn::log)},
      {"OptLog10", pass(RuntimeFn::log10)},
      {"OptSin", pass(RuntimeFn::sin)},
      {"OptCos", pass(RuntimeFn::cos)},
      {"OptTan", pass(RuntimeFn::tan)},
      {"OptArcSin", pass(RuntimeFn::asin)},
      {"OptArcCos", pass(RuntimeFn::acos)},
      {"OptArcTan", pass(RuntimeFn::atan)},
      {"OptSinH", pass(RuntimeFn::sinh)},
      {"OptCosH", pass(RuntimeFn::cosh)},
      {"OptTanH", pass(RuntimeFn::tanh)},
      {"OptPower",
       [](const Model &m, double a, double b) {
         return m.to_double(m.runtime(RuntimeFn::pow, m.widen(a), m.widen(b)));
       }},
      {"OptCot", reciprocal_of(RuntimeFn::tan)},
      {"OptCsc", reciprocal_of(RuntimeFn::sin)},
      {"OptSec", reciprocal_of(RuntimeFn::cos)},
      {"OptCotH", reciprocal_of(RuntimeFn::tanh)},
      {"OptCscH", reciprocal_of(RuntimeFn::sinh)},
      {"OptSecH", reciprocal_of(RuntimeFn::cosh)},
      {"OptArcCot", of_reciprocal(RuntimeFn::atan)},
      {"OptArcCsc", of_reciprocal(RuntimeFn::asin)},
      {"OptArcSec", of_reciprocal(RuntimeFn::acos)},
      {"OptArcSinH", arc_sinh},
      {"OptArcCosH", arc_cosh},
      {"OptArcTanH", arc_tanh},
      {"OptArcCotH", arc_coth},
      {"OptArcCscH", arc_csch},
      {"OptArcSecH", arc_sech},
      {"OptFloor", floor_int},
      {"OptCeil", ceil_int},
      {"OptMinD", min_double},
      {"OptMaxD", max_double},
      {"OptMinI", min_int},
      {"OptMaxI", max_int},
      {"OptFact", factorial},
  };
  return table;
}

}  // namespace

bool knows(const std::string &name) { return models().count(name) != 0; }

double evaluate(const std::string &name, double a, double b, const FpEnv &env) {
  corvasa_test::install(corvasa_test::kDefaultEnv);
  const Model m(env);
  return models().at(name)(m, a, b);
}

}  // namespace corvasa_model
