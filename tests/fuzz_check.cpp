// Runs the program on each input file and reports every run that differs
// from the reference generator; used on what the fuzzer found.
//   fuzz_check PROGRAM FILE...
// A PROGRAM of "-" is the program under test (see run.h).
#include <fstream>
#include <iostream>
#include <sstream>

#include "differential.h"
#include "run.h"

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_check PROGRAM FILE...\n";
    return 2;
  }
  const std::string program =
      std::string(argv[1]) == "-" ? program_under_test() : argv[1];
  int findings = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::cerr << "fuzz_check: " << argv[i] << ": cannot open\n";
      return 2;
    }
    std::ostringstream input;
    input << file.rdbuf();
    const std::string finding = difference_from_reference(
        program, input.str(), static_cast<uint64_t>(i));
    if (!finding.empty()) {
      std::cout << argv[i] << ": " << finding << "\n";
      ++findings;
    }
  }
  std::cout << argc - 2 << " inputs checked, " << findings << " findings\n";
  return findings == 0 ? 0 : 1;
}
