// SPDX-License-Identifier: MIT
// The published hard-to-round arguments, one file per function in
// tests/data/hard-cases/: a decimal argument per line, two for pow.
#include <cstdlib>
#include <fstream>

#include "model/runtime_model.h"

namespace corvasa_test {

std::vector<std::pair<double, double>> hard_cases(const std::string &name) {
  std::ifstream in(std::string(CORVASA_HARD_CASES_DIR) + "/" + name + ".txt");
  std::vector<std::pair<double, double>> cases;
  std::string line;
  while (std::getline(in, line)) {
    char *end = nullptr;
    const double x = std::strtod(line.c_str(), &end);
    if (name == "pow") {
      cases.push_back({x, std::strtod(end, nullptr)});
    } else {
      cases.push_back({x, 0});
      cases.push_back({-x, 0});
    }
  }
  return cases;
}

}  // namespace corvasa_test
