// program: reads integer mappings and writes, for each, a stack-machine
// listing that looks up a machine input modulo a prime and leaves the sum
// of the matching output values. src/README.md maps the files.
#include <cstdlib>

#include "command_line.h"
#include "confine.h"
#include "solve.h"

int main(int argc, char **argv) {
  const program::run_choices choices = program::parse_arguments(argc, argv);
  // The program's own build confines it; its twin, for Valgrind and for
  // the tests' forced implementations, does not (see CMakeLists.txt).
#if defined(PROGRAM_CONFINE)
  if (choices.confined) program::confine();
#else
  (void)choices;
#endif
#if defined(PROGRAM_PAIR_LOOPS_FORCIBLE)
  // The tests and the counts take every pair through the exact path so.
  const char *const exact = std::getenv("EXACT_PAIRS_UNDER_TEST");
  program::every_pair_exactly = exact != nullptr && *exact != '\0';
#endif
  program::run_on_standard_streams();
  return 0;
}
