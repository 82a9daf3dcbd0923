// The program under test confines itself once its command line is handled:
// while it waits for its input, the kernel shows the filter in place. Runs
// against a program that is not confined (sanitized, or under an emulator)
// leave these out (label "confined").
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <fstream>
#include <string>

#include "reference.h"
#include "run.h"

namespace {

// The lines of /proc/PID/status that tell the process's confinement.
std::string confinement_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string lines;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("NoNewPrivs:") || line.starts_with("Seccomp:"))
      lines += line + "\n";
  return lines;
}

TEST(confinement, a_run_waits_for_its_input_under_the_filter) {
  run_options o;
  o.input = "1 4 9 0";
  std::string seen;
  o.before_input = [&seen](pid_t pid) {
    EXPECT_TRUE(wait_until_blocked_in(pid, {SYS_read}));
    seen = confinement_of(pid);
  };
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, reference::run(o.input).out);
  // Seccomp 2 is filter mode.
  EXPECT_EQ(seen, "NoNewPrivs:\t1\nSeccomp:\t2\n");
}

}  // namespace
