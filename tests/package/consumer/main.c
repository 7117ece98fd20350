/* A host built against an installed Corvasa: it links, loads and answers. */
#include <stdio.h>

#include "corvasa.h"

int main(void) {
  const double sec = OptArcSec(2), fact = OptFact(5);
  const int floor = OptFloor(-2.5);
  printf("OptArcSec(2) = %.17g, OptFact(5) = %g, OptFloor(-2.5) = %d\n", sec, fact, floor);
  return sec > 1.0471975511965 && sec < 1.0471975511966 && fact == 120 && floor == -3 ? 0 : 1;
}
