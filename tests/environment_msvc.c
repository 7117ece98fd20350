// SPDX-License-Identifier: MIT
/* Compiled, not run: the MSVC branches of corvasa_env.h, by Clang in MSVC
 * mode, every function used: for 32-bit Windows its __asm blocks, for x64
 * its intrinsics (which the environment checks run, compiled by GCC). */
#include "corvasa_env.h"

unsigned corvasa_env_msvc_probe(void) {
  corvasa_environment saved;
  corvasa_save_environment(&saved);
  corvasa_set_environment(64, CORVASA_ROUND_UP, CORVASA_EXCEPT_ALL);
  corvasa_set_precision(24);
  corvasa_set_rounding(CORVASA_ROUND_ZERO);
  corvasa_set_exception_masks(CORVASA_EXCEPT_ALL & ~CORVASA_EXCEPT_INVALID);
  unsigned seen = (unsigned)corvasa_get_precision() + (unsigned)corvasa_get_rounding() + corvasa_get_exception_masks();
  corvasa_restore_environment(&saved);
  corvasa_use_default_environment();
  corvasa_reset_x87(0x027F);
  return seen;
}
