/* SPDX-License-Identifier: MIT */
/* A plugin with Corvasa linked in: it exports its own function only. */
#include "corvasa.h"

__attribute__((visibility("default"))) double plugin_arcsec(double x) { return OptArcSec(x); }
