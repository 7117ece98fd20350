// SPDX-License-Identifier: MIT
// The exports as linked: apart from the rest of the support code, which a
// test that loads the library with dlopen uses too.
#include "corvasa.h"
#include "exports.h"

namespace corvasa_test {

const std::vector<Fn> &all_exports() {
#define LINKED_FN(f) FN(f),
  static const std::vector<Fn> fns = {CORVASA_TEST_EXPORTS(LINKED_FN)};
#undef LINKED_FN
  return fns;
}

}  // namespace corvasa_test
