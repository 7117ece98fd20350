// SPDX-License-Identifier: MIT
// The runtime's fast paths of each function, called directly: the integer
// path, and the FMA path where the function has one (null otherwise).  The
// FMA path may be called only where corvasa::runtime::cpu_runs_fma().
#pragma once

#include "model/runtime_model.h"

namespace corvasa_test {

struct RuntimePaths {
  double (*integer1)(double);
  double (*integer2)(double, double);
  double (*fma1)(double);
  double (*fma2)(double, double);
};

RuntimePaths runtime_paths(RuntimeFn fn);

}  // namespace corvasa_test
