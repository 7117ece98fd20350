// SPDX-License-Identifier: MIT
/*
 * A host built as MSVC builds it (Clang in MSVC mode, lld-link, which
 * links as link.exe does) against lib/Corvasa.lib, with no C runtime at all:
 * the entry point's return value is the exit status.  0: the calls gave
 * the documented values and the thread started at the control word 0x27F,
 * which a 64-bit MSVC program keeps (its C runtime does not touch the x87);
 * 1: a wrong value; 2: another control word.
 */
#include "corvasa.h"

int _fltused; /* the compiler's reference to the C runtime's floating point */

int corvasa_msvc_host(void) {
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  if (cw != 0x027F) return 2;
  volatile double two = 2, minus = -2.5, x171 = 171;
  /* Stored as doubles: on 32-bit x86 that is their one rounding. */
  volatile double sec = OptArcSec(two), fact = OptFact(x171);
  if (sec != 0x1.0c152382d7366p+0 || fact != 1 / 0.0 || OptFloor(minus) != -3 || OptMinI(-1, 1) != -1) return 1;
  return 0;
}
