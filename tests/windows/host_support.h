// SPDX-License-Identifier: MIT
/* What the Windows host programs share: the export table's names in ordinal
 * order and the shape of each signature, probe arguments, the comparison of
 * results, and installing a control word. */
#ifndef CORVASA_TEST_HOST_SUPPORT_H
#define CORVASA_TEST_HOST_SUPPORT_H

#include <math.h>
#include <string.h>

/* Installs cw, clears the x87 and SSE flags, and gives SSE code (which a
 * runtime may use) the same rounding direction and masks. */
static void set_env(unsigned short cw) {
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
  unsigned mx = 0x1F80u | ((cw & 0x0C00u) << 3);
  __asm__ volatile("ldmxcsr %0" : : "m"(mx));
}

static const char *const names[35] = {
    "OptArcCos", "OptArcCosH", "OptArcCot", "OptArcCotH", "OptArcCsc", "OptArcCscH", "OptArcSec",
    "OptArcSecH", "OptArcSin", "OptArcSinH", "OptArcTan", "OptArcTanH", "OptCeil",   "OptCos",
    "OptCosH",   "OptCot",    "OptCotH",    "OptCsc",    "OptCscH",    "OptExp",    "OptFact",
    "OptFloor",  "OptLN",     "OptLog10",   "OptMaxD",   "OptMaxI",    "OptMinD",   "OptMinI",
    "OptPower",  "OptSec",    "OptSecH",    "OptSin",    "OptSinH",    "OptTan",    "OptTanH"};

enum shape { D1, D2, I1, I2 };
static enum shape shape_of(const char *name) {
  if (!strcmp(name, "OptPower") || !strcmp(name, "OptMinD") || !strcmp(name, "OptMaxD")) return D2;
  if (!strcmp(name, "OptMinI") || !strcmp(name, "OptMaxI")) return I2;
  if (!strcmp(name, "OptFloor") || !strcmp(name, "OptCeil")) return I1;
  return D1;
}

static int same(double a, double b) {
  if (isnan(a) && isnan(b)) return 1;
  return memcmp(&a, &b, sizeof a) == 0;
}

/* Probe arguments: ordinary values, special values, poles and overflows. */
static const double probes[] = {0.0, -0.0, 0.5, -0.5, 1, -1, 2.5, -2.5, 171, 1e10, -1e300, 1e300, 0x1p-1074,
                                INFINITY, -INFINITY, NAN};
#define NPROBES (sizeof probes / sizeof probes[0])

static double int_arg(double v) { return isnan(v) ? 0 : v > 2147483647.0 ? 2147483647.0 : v < -2147483648.0 ? -2147483648.0 : v; }

#endif
