// SPDX-License-Identifier: MIT
#include "tables.h"

#include <cstdlib>

namespace tables {

static_assert(sizeof(unsigned long) == 8, "built for a 64-bit host");

Real apply(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Real &x) {
  Real r;
  f(r.get(), x.get(), MPFR_RNDN);
  return r;
}

Real operator+(const Real &a, const Real &b) { Real r; mpfr_add(r.get(), a.get(), b.get(), MPFR_RNDN); return r; }
Real operator-(const Real &a, const Real &b) { Real r; mpfr_sub(r.get(), a.get(), b.get(), MPFR_RNDN); return r; }
Real operator*(const Real &a, const Real &b) { Real r; mpfr_mul(r.get(), a.get(), b.get(), MPFR_RNDN); return r; }
Real operator/(const Real &a, const Real &b) { Real r; mpfr_div(r.get(), a.get(), b.get(), MPFR_RNDN); return r; }
Real ldexp(const Real &a, long k) { Real r; mpfr_mul_2si(r.get(), a.get(), k, MPFR_RNDN); return r; }
Real pi() { Real r; mpfr_const_pi(r.get(), MPFR_RNDN); return r; }
Real ln2() { Real r; mpfr_const_log2(r.get(), MPFR_RNDN); return r; }

namespace {

// x * 2^k rounded to nearest, as an integer of up to 128 bits.
void to_integer(const Real &x, long k, mpz_t z) {
  Real s = ldexp(x, k);
  mpfr_get_z(z, s.get(), MPFR_RNDN);
}

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "runtime-tables: %s\n", what);
  std::exit(1);
}

}  // namespace

uint64_t to_u64(const Real &x, long k) {
  mpz_t z;
  mpz_init(z);
  to_integer(x, k, z);
  if (mpz_sgn(z) < 0 || mpz_sizeinbase(z, 2) > 64) fail("constant out of the u64 range");
  const uint64_t v = mpz_get_ui(z);
  mpz_clear(z);
  return v;
}

int64_t to_i64(const Real &x, long k) {
  const bool negative = mpfr_sgn(x.get()) < 0;
  const Real a = negative ? apply(mpfr_neg, x) : x;
  const uint64_t v = to_u64(a, k);
  if (v >> 63) fail("constant out of the i64 range");
  return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(v));
  return text;
}

Output::Output(const std::string &path, const std::string &what) : f_(std::fopen(path.c_str(), "w")) {
  if (!f_) fail(("cannot write " + path).c_str());
  line("// SPDX-License-Identifier: MIT");
  line("// " + what);
  line("// Written by tools/runtime-tables; do not edit.");
}

Output::~Output() { std::fclose(f_); }

void Output::line(const std::string &text) { std::fprintf(f_, "%s\n", text.c_str()); }

std::string Output::u128(const Real &x, long k) {
  mpz_t z, h, l;
  mpz_inits(z, h, l, nullptr);
  to_integer(x, k, z);
  if (mpz_sgn(z) < 0 || mpz_sizeinbase(z, 2) > 128) fail("constant out of the u128 range");
  mpz_fdiv_q_2exp(h, z, 64);
  mpz_fdiv_r_2exp(l, z, 64);
  const std::string s = "make_u128(" + hex(mpz_get_ui(h)) + ", " + hex(mpz_get_ui(l)) + ")";
  mpz_clears(z, h, l, nullptr);
  return s;
}

namespace {

// x = hi + lo, hi to nearest and lo the rest to nearest.
void split(const Real &x, double *hi, double *lo) {
  *hi = mpfr_get_d(x.get(), MPFR_RNDN);
  Real rest;
  mpfr_sub_d(rest.get(), x.get(), *hi, MPFR_RNDN);
  *lo = mpfr_get_d(rest.get(), MPFR_RNDN);
}

}  // namespace

std::string Output::pair(const Real &x) {
  double hi, lo;
  split(x, &hi, &lo);
  char text[80];
  std::snprintf(text, sizeof text, "{%a, %a}", hi, lo);
  return text;
}

void Output::pair_table(const std::string &name, const std::string &comment, const std::vector<Real> &values) {
  line("inline constexpr dd::pair_table<" + std::to_string(values.size()) + "> " + name + " = {  // " + comment);
  std::vector<double> his, los;
  for (const Real &x : values) {
    double hi, lo;
    split(x, &hi, &lo);
    his.push_back(hi);
    los.push_back(lo);
  }
  for (const std::vector<double> *part : {&his, &los}) {
    line(part == &his ? "    {  // high parts" : "    {  // low parts");
    for (size_t i = 0; i < part->size(); i += 4) {
      std::string text = "       ";
      for (size_t j = i; j < i + 4 && j < part->size(); ++j) {
        char number[32];
        std::snprintf(number, sizeof number, " %a,", (*part)[j]);
        text += number;
      }
      line(text);
    }
    line("    },");
  }
  line("};");
}

std::string Output::mp(const Real &x) {
  if (mpfr_sgn(x.get()) <= 0) fail("limbs of a non-positive constant");
  const long e = mpfr_get_exp(x.get());  // x = 0.c * 2^e, 0.c in [1/2, 1)
  Real c = ldexp(x, 64L * kMpLimbs - e);
  mpz_t z, t;
  mpz_inits(z, t, nullptr);
  mpfr_get_z(z, c.get(), MPFR_RNDZ);
  std::string s = "{{";
  for (int i = kMpLimbs - 1; i >= 0; --i) {
    mpz_fdiv_q_2exp(t, z, 64L * i);
    mpz_fdiv_r_2exp(t, t, 64);
    s += hex(mpz_get_ui(t)) + (i ? ", " : "}, ");
  }
  mpz_clears(z, t, nullptr);
  return s + std::to_string(e) + "}";
}

}  // namespace tables
