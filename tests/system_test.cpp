// The system calls of the executable (src/system.*): waits on standard
// input and output that a parent left non-blocking.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <string>

#include "reference.h"
#include "run.h"

namespace {

// A parent may leave standard input and output non-blocking: the program
// waits for them instead of failing, and loses nothing.
TEST(io_nonblocking, waits_and_loses_nothing) {
  std::string input = "30000";
  for (int i = 0; i < 30000; ++i) input += " 2147483647 -2147483648";
  input += " 0";
  run_options o;
  o.input = input;
  const std::string expected = run_program(o).out;
  o.nonblocking = true;
  o.chunk = 1000;
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out == expected) << r.out.size() << " of " << expected.size();
}

// A run stopped and continued while it waits in poll goes on as before:
// the kernel resumes the wait with restart_syscall, which the confined
// program must be allowed to make.
TEST(io_nonblocking, a_stop_during_a_wait_loses_nothing) {
  run_options o;
  o.input = "2 1 5 3 7 0";
  o.nonblocking = true;
  o.before_input = [](pid_t pid) {
    EXPECT_TRUE(wait_until_blocked_in(pid, {SYS_poll, SYS_ppoll}));
    int status = 0;
    kill(pid, SIGSTOP);
    EXPECT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status));
    kill(pid, SIGCONT);
  };
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 0) << r.err << " signal " << r.signal;
  EXPECT_EQ(r.out, reference::run(o.input).out);
}

}  // namespace
