// SPDX-License-Identifier: MIT
// Constants shared by the accurate paths (8 limbs each, from
// tools/runtime-tables).
#pragma once

#include "mp.h"

namespace corvasa {
namespace runtime {

#include "tables/mp_constants.inc"  // NOLINT: the constants belong to this namespace

}  // namespace runtime
}  // namespace corvasa
