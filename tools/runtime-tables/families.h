// SPDX-License-Identifier: MIT
// One writer per function family; each writes DIR/<family>.inc.
#pragma once

#include <string>

#include "tables.h"

namespace tables {

// Declares the table writers that main runs in turn on one folder, which must already exist
// because opening an output creates no directories.
void write_mp_constants(const std::string &dir);
void write_exp_tables(const std::string &dir);
void write_exp_pair_tables(const std::string &dir);
void write_log_tables(const std::string &dir);
void write_mp_log_constants(const std::string &dir);
// Exits with status 1, leaving log_pairs.inc incomplete, if a cell's checks fail.
void write_log_pair_tables(const std::string &dir);
void write_hyperbolic_tables(const std::string &dir);
void write_hyperbolic_pair_tables(const std::string &dir);
void write_inverse_trig_tables(const std::string &dir);
void write_inverse_trig_pair_tables(const std::string &dir);
void write_trig_tables(const std::string &dir);
// Exits likewise if rounding a 64-bit reciprocal to 16 bits misses the nearest one.
void write_reciprocal_table(const std::string &dir);
void write_trig_pair_tables(const std::string &dir);

}  // namespace tables
