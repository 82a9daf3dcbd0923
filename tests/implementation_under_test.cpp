// Why the forced implementation under test cannot run here, from the program's
// own table of its implementations. Nothing here runs the program's code.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "pair_loops/implementations.h"
#include "processor.h"

std::string why_the_implementation_under_test_cannot_run() {
  const char *const name = std::getenv("PAIR_LOOPS_UNDER_TEST");
  if (name == nullptr || *name == '\0') return "";
  for (const program::pair_loop_implementation &implementation :
       program::pair_loop_implementations)
    if (implementation.name == name) {
      const std::string why =
          why_the_processor_may_lack(implementation.processor_flags);
      if (why.empty()) return "";
      return why + ", which the " + name + " pair loops need";
    }
  throw std::runtime_error(std::string("PAIR_LOOPS_UNDER_TEST=") + name +
                           " names no implementation of the program");
}
