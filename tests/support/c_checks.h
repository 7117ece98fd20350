// SPDX-License-Identifier: MIT
/* What the C test programs share: a failure count with CHECK, and the x87
 * and SSE registers read directly (not through the code under test). */
#ifndef CORVASA_TEST_C_CHECKS_H
#define CORVASA_TEST_C_CHECKS_H

#include <stdio.h>

static int failures;
#define CHECK(cond, ...)                          \
  do {                                            \
    if (!(cond)) {                                \
      ++failures;                                 \
      printf("FAIL %s:%d: ", __FILE__, __LINE__); \
      printf(__VA_ARGS__);                        \
      printf("\n");                               \
    }                                             \
  } while (0)

static inline unsigned short get_cw(void) {
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

static inline unsigned short get_sw(void) {
  unsigned short sw;
  __asm__ volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

static inline unsigned get_mxcsr(void) {
  unsigned v;
  __asm__ volatile("stmxcsr %0" : "=m"(v));
  return v;
}

#endif
