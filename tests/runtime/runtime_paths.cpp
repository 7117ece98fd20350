// SPDX-License-Identifier: MIT
#include "runtime_paths.h"

#include "runtime/runtime.h"

namespace corvasa_test {

// Maps a function to its directly callable fast paths, with one-argument and two-argument entries
// in separate slots. The caller picks the slot that is not null, and paths_of in the runtime test
// adds an FMA path only when one is present and the CPU runs it.
RuntimePaths runtime_paths(RuntimeFn fn) {
  namespace integer = corvasa::runtime::integer_path;
  namespace fma = corvasa::runtime::fma_path;
  switch (fn) {
    case RuntimeFn::exp: return {integer::exp, nullptr, fma::exp, nullptr};
    case RuntimeFn::log: return {integer::log, nullptr, fma::log, nullptr};
    case RuntimeFn::log10: return {integer::log10, nullptr, fma::log10, nullptr};
    // Takes two arguments, so the one-argument slots stay null.
    case RuntimeFn::pow: return {nullptr, integer::pow, nullptr, fma::pow};
    case RuntimeFn::sin: return {integer::sin, nullptr, nullptr, nullptr};
    case RuntimeFn::cos: return {integer::cos, nullptr, nullptr, nullptr};
    case RuntimeFn::tan: return {integer::tan, nullptr, fma::tan, nullptr};
    case RuntimeFn::asin: return {integer::asin, nullptr, fma::asin, nullptr};
    case RuntimeFn::acos: return {integer::acos, nullptr, fma::acos, nullptr};
    case RuntimeFn::atan: return {integer::atan, nullptr, fma::atan, nullptr};
    case RuntimeFn::sinh: return {integer::sinh, nullptr, nullptr, nullptr};
    case RuntimeFn::cosh: return {integer::cosh, nullptr, fma::cosh, nullptr};
    case RuntimeFn::tanh: return {integer::tanh, nullptr, fma::tanh, nullptr};
  }
  // Reached only by a value without a case; all four pointers are null.
  return {};
}

}  // namespace corvasa_test
