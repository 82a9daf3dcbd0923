// Confines itself through the program's confine unit, then reads its own
// status in /proc, which only an unconfined process may open, and prints
// its Seccomp line: confined, it ends with SIGSYS there. It also leaks a
// block and overflows an int, for a sanitizer linked in to report, and
// ends normally, for an instrumentation's runtime to write its data.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "confine.h"

int main(int argc, char **) {
  program::confine();
  std::FILE *const status = std::fopen("/proc/self/status", "r");
  char line[256];
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
    if (std::strncmp(line, "Seccomp:", 8) == 0) std::fputs(line, stdout);
  // A sanitizer that finds the leak ends the process without flushing.
  std::fflush(stdout);
  static void *volatile block;
  block = std::malloc(64 + static_cast<unsigned>(argc));
  block = nullptr;
  volatile int large = 2147483647;
  large = large + argc;
  return block == nullptr ? 0 : 1;
}
