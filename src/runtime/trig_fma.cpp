// SPDX-License-Identifier: MIT
// sin(x), cos(x) and tan(x) on the FMA path (trig_fma.h); what it does not
// decide, every argument outside [2^-30, 2^20) and those within 2^-30 of a
// multiple of pi/512 (near a multiple of pi/2 the remainder would need
// more) take the integer path.
#include "trig_fma.h"
#include "runtime.h"

namespace corvasa {
namespace runtime {
namespace {

// The kernel's value of x rounded in the x87 direction into *result, with
// inexact raised; false where the integer path must take x.
template <trig_fma::value (*Kernel)(const trig_fma::reduced &), double Bound>
CORVASA_FMA_INLINE bool fma_value(double x, double *result) {
  const uint64_t ax = dd::bits_of(x) & ~kSignBit;
  if (ax - 0x3e10000000000000ull >= 0x4130000000000000ull - 0x3e10000000000000ull) return false;  // [2^-30, 2^20)
  const trig_fma::reduced r = trig_fma::reduce(x);
  if (__builtin_fabs(r.h.hi) < trig_fma::kMinRemainder) return false;
  const trig_fma::value v = Kernel(r);
  // A named pair: a temporary one GCC builds in memory, as one vector store.
  const dd::pair magnitude = {v.hi, v.lo};
  if (!dd::round(magnitude, 0, dd::tolerance(Bound), v.neg, rounding_control(), result)) return false;
  raise_inexact();
  return true;
}

}  // namespace

namespace fma_path {

CORVASA_FMA_CODE double sin(double x) {
  double r;
  return fma_value<trig_fma::sine_kernel<0>, trig_fma::kSinCosFmaBound>(x, &r) ? r : CORVASA_INTEGER_PATH_OF(sin, x);
}

CORVASA_FMA_CODE double cos(double x) {
  double r;
  return fma_value<trig_fma::sine_kernel<1>, trig_fma::kSinCosFmaBound>(x, &r) ? r : CORVASA_INTEGER_PATH_OF(cos, x);
}

CORVASA_FMA_CODE double tan(double x) {
  double r;
  return fma_value<trig_fma::tan_kernel, trig_fma::kTanFmaBound>(x, &r) ? r : CORVASA_INTEGER_PATH_OF(tan, x);
}

}  // namespace fma_path
}  // namespace runtime
}  // namespace corvasa
