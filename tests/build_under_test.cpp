// The program's own table of its builds, reached as unit_test.cpp reaches
// it: the source compiled here with its main renamed (to a name of this
// file's own, since unit_tests has a copy of its own too). Nothing here
// runs the program's code.
#define main program_main_beside_the_table
#include "../program.cpp"  // NOLINT(bugprone-suspicious-include): the table
#undef main

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "processor.h"

std::string why_the_build_under_test_cannot_run() {
  const char *const name = std::getenv("PAIR_LOOPS_UNDER_TEST");
  if (name == nullptr || *name == '\0') return "";
  for (const pair_loop_build &build : pair_loop_builds)
    if (build.name == name) {
      const std::string why = why_the_processor_may_lack(build.processor_flags);
      if (why.empty()) return "";
      return why + ", which the " + name + " pair loops need";
    }
  throw std::runtime_error(std::string("PAIR_LOOPS_UNDER_TEST=") + name +
                           " names no build of the program");
}
