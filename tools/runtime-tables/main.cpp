// SPDX-License-Identifier: MIT
// Writes the runtime's constant tables into the folder given:
//   runtime-tables DIR    (the sources use src/runtime/tables)
#include <cstdio>

#include "families.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: runtime-tables DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  tables::write_mp_constants(dir);
  tables::write_exp_tables(dir);
  tables::write_exp_pair_tables(dir);
  tables::write_log_tables(dir);
  tables::write_mp_log_constants(dir);
  tables::write_log_pair_tables(dir);
  tables::write_hyperbolic_tables(dir);
  tables::write_hyperbolic_pair_tables(dir);
  tables::write_inverse_trig_tables(dir);
  tables::write_inverse_trig_pair_tables(dir);
  tables::write_trig_tables(dir);
  tables::write_reciprocal_table(dir);
  tables::write_trig_pair_tables(dir);
  return 0;
}
