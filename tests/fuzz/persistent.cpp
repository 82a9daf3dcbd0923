// The program for AFL++'s persistent mode: many inputs in one process,
// since a fork costs about a millisecond on the machines we fuzz on. The
// program's own units are linked in unchanged; its exits are caught (the
// link wraps _Exit) and its state is set back before each input.
#include <unistd.h>

#include <csetjmp>

#include "command_line.h"
#include "solve.h"

namespace {

std::jmp_buf next_input;

}  // namespace

extern "C" [[noreturn]] void __wrap__Exit(int status) {
  std::longjmp(next_input, 1 + status);
}

#ifndef __AFL_LOOP
#define __AFL_LOOP(n) (run_once = !run_once)  // a single run outside AFL++
#endif

// AFL++'s loop is a GNU statement expression.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

int main() {
  [[maybe_unused]] bool run_once = false;
  char name[] = "program";
  char *argv[] = {name, nullptr};
  while (__AFL_LOOP(10000)) {
    lseek(STDIN_FILENO, 0, SEEK_SET);
    program::reset_run();
    if (setjmp(next_input) == 0) {
      program::parse_arguments(1, argv);
      program::run_on_standard_streams();
    }
  }
  return 0;
}
