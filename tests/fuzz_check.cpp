// Runs the program on each input file and reports every run that differs
// from the reference generator; used on what the fuzzer found.
//   fuzz_check PROGRAM FILE...
//   fuzz_check PROGRAM < NAMES     the files named one a line
// A PROGRAM of "-" is the program under test (see run.h). With --progress
// first, it counts the inputs checked on standard error, a tenth at a time.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "differential.h"
#include "processor.h"
#include "run.h"

int main(int argc, char **argv) {
  const bool progress = argc > 1 && std::string(argv[1]) == "--progress";
  if (progress) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::cerr << "usage: fuzz_check [--progress] PROGRAM [FILE...]\n";
    return 2;
  }
  const bool under_test = std::string(argv[1]) == "-";
  if (const std::string reason =
          under_test ? why_the_implementation_under_test_cannot_run() : "";
      !reason.empty()) {
    std::cout << reason << "\n";  // ctest's sign of a skip
    return 0;
  }
  const std::vector<std::string> command =
      under_test ? command_under_test() : std::vector<std::string>{argv[1]};
  std::vector<std::string> files(argv + 2, argv + argc);
  if (files.empty())
    for (std::string name; std::getline(std::cin, name);) files.push_back(name);
  int findings = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream file(files[i], std::ios::binary);
    if (!file) {
      std::cerr << "fuzz_check: " << files[i] << ": cannot open\n";
      return 2;
    }
    std::ostringstream input;
    input << file.rdbuf();
    const std::string finding =
        difference_from_reference(command, input.str(), i + 2);
    if (!finding.empty()) {
      std::cout << files[i] << ": " << finding << "\n";
      ++findings;
    }
    const std::size_t done = i + 1;
    if (progress && done * 10 / files.size() != i * 10 / files.size())
      std::cerr << argv[1] << ": " << done << " of " << files.size()
                << " inputs checked\n";
  }
  std::cout << files.size() << " inputs checked, " << findings << " findings\n";
  return findings == 0 ? 0 : 1;
}
