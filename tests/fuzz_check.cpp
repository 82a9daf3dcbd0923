// Runs the program on each input file and reports every run that breaks
// the robustness checks; used on what the fuzzer found.
//   fuzz_check PROGRAM FILE...
#include <fstream>
#include <iostream>
#include <sstream>

#include "robustness.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_check PROGRAM FILE...\n";
    return 2;
  }
  int findings = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::cerr << "fuzz_check: " << argv[i] << ": cannot open\n";
      return 2;
    }
    std::ostringstream input;
    input << file.rdbuf();
    const std::string finding = robustness_finding(argv[1], input.str());
    if (!finding.empty()) {
      std::cout << argv[i] << ": " << finding << "\n";
      ++findings;
    }
  }
  std::cout << argc - 2 << " inputs checked, " << findings << " findings\n";
  return findings == 0 ? 0 : 1;
}
