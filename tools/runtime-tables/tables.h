// SPDX-License-Identifier: MIT
// Helpers for the programs that write the runtime's constant tables: each
// constant is computed with MPFR far beyond the precision it is stored with,
// then rounded once as stated where it is written.
#pragma once

#include <mpfr.h>
#include <stdint.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tables {

constexpr mpfr_prec_t kWorkingPrecision = 2048;
constexpr int kMpLimbs = 8;  // the accurate paths' widest numbers

// An MPFR value at the working precision.
class Real {
 public:
  Real() { mpfr_init2(v_, kWorkingPrecision); mpfr_set_ui(v_, 0, MPFR_RNDN); }
  Real(long n) : Real() { mpfr_set_si(v_, n, MPFR_RNDN); }  // NOLINT
  Real(const Real &o) : Real() { mpfr_set(v_, o.v_, MPFR_RNDN); }
  Real &operator=(const Real &o) { mpfr_set(v_, o.v_, MPFR_RNDN); return *this; }
  ~Real() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

Real apply(int (*f)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), const Real &x);
Real operator+(const Real &a, const Real &b);
Real operator-(const Real &a, const Real &b);
Real operator*(const Real &a, const Real &b);
Real operator/(const Real &a, const Real &b);
Real ldexp(const Real &a, long k);
Real pi();
Real ln2();

// x * 2^k rounded to the nearest integer, which must fit in the type.
uint64_t to_u64(const Real &x, long k);
int64_t to_i64(const Real &x, long k);

// The output file: a C++ include of constant tables.
class Output {
 public:
  Output(const std::string &path, const std::string &what);
  ~Output();
  void line(const std::string &text);
  // x * 2^k rounded to nearest as a u128 literal: make_u128(hi, lo).
  std::string u128(const Real &x, long k);
  // x > 0 as an mp_limbs initialiser {{c...}, e}: x = 0.c * 2^e with
  // kMpLimbs limbs, most significant first, truncated.
  std::string mp(const Real &x);
  // x as a double-double initialiser {hi, lo}: hi = x to nearest, lo = x -
  // hi to nearest, both as hexadecimal floating constants.
  std::string pair(const Real &x);
  // values as a dd::pair_table<n> named name: the pairs' high parts in one
  // array, their low parts in the other, each as pair() rounds them.
  void pair_table(const std::string &name, const std::string &comment, const std::vector<Real> &values);

 private:
  std::FILE *f_;
};

std::string hex(uint64_t v);

}  // namespace tables
