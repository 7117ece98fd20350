// SPDX-License-Identifier: MIT
/* A host built against an installed Corvasa: it links, loads and answers,
 * and its header's version macros agree with each other. */
#include <stdio.h>
#include <string.h>

#include "corvasa.h"

int main(void) {
  const double sec = OptArcSec(2), fact = OptFact(5);
  const int floor = OptFloor(-2.5);
  char version[32];
  snprintf(version, sizeof version, "%d.%d.%d", CORVASA_VERSION_MAJOR, CORVASA_VERSION_MINOR, CORVASA_VERSION_PATCH);
  printf("corvasa.h %s: OptArcSec(2) = %.17g, OptFact(5) = %g, OptFloor(-2.5) = %d\n", CORVASA_VERSION_STRING, sec,
         fact, floor);
  return sec > 1.0471975511965 && sec < 1.0471975511966 && fact == 120 && floor == -3 &&
                 strcmp(version, CORVASA_VERSION_STRING) == 0
             ? 0
             : 1;
}
