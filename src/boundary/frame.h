// The call frame every export follows.
//
//   widen      each Double argument goes into the Extended format (exact);
//   (formula)  all arithmetic on ext values, nothing rounded to double;
//   hand_over  the one value for the math runtime is rounded to double right
//              before the call; its double result comes back exactly; errno
//              is the library's own and is left as the caller had it;
//   boundary   the result is rounded to double once, at the boundary.
#pragma once

#include <errno.h>

#include "x87.h"

// 32-bit x86 returns a double in ST(0): the export leaves the Extended result
// there and the caller's store to double is the one rounding.  Elsewhere the
// result leaves in double width and the export rounds it as its last step.
#if defined(__i386__)
#  define CORVASA_X87_RESULT 1
#else
#  define CORVASA_X87_RESULT 0
// Here the definitions have exactly the public prototypes; let the compiler check them.
#  include "corvasa.h"
#endif

#if defined(_WIN32)
#  define CORVASA_EXPORT extern "C"  // the .def file names the exports
#else
#  define CORVASA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace corvasa {

#if CORVASA_X87_RESULT
using dresult = long double;
inline dresult boundary(ext v) { return v; }
#else
using dresult = double;
inline dresult boundary(ext v) { return store(v); }
#endif

inline ext widen(double x) { return load(x); }

// The runtime's errno is the library's own.  The restore is a volatile store:
// to the compiler, writing back the value just read looks dead.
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
inline ext hand_over(ext v) {
  const double d = store(v);
  errno_kept kept;
  return load(F(d));
}

template <double (*F)(double, double)>
inline ext hand_over(ext a, ext b) {
  const double base = store(a), exponent = store(b);
  errno_kept kept;
  return load(F(base, exponent));
}

}  // namespace corvasa
