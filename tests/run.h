// Runs the built executable as a child process with a time limit, feeding
// its standard input and collecting what it writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The program under test: PROGRAM_UNDER_TEST when set (another build, or
// a wrapper), else the one built here. With PAIR_LOOPS_UNDER_TEST set to an
// implementation of the pair loops, or EXACT_PAIRS_UNDER_TEST set, the twin
// beside it (program-unconfined for program), which reads the variables too and
// forces that implementation, or takes every pair through the exact path.
std::string program_under_test();

// The command that runs it: the program alone, or, with PROGRAM_EMULATOR
// set to an emulator's path (qemu-user), the emulator then the program.
// The emulator is started directly, since a wrapper script costs a shell
// on every run.
std::vector<std::string> command_under_test();

// The factor that every time limit of the tests is scaled by (see
// tests/CMakeLists.txt): TIME_FACTOR_VARIABLE from the environment, which
// ctest sets, or TIME_FACTOR_DEFAULT where it is unset. Throws unless it is
// a whole number from 1 up.
int time_factor();

// How much of the heavy tests of the reference comparison (the stress
// shards, the layouts' byte sweep) a run takes: natively, all of it. Under an
// emulator (PROGRAM_EMULATOR), where a run of the program costs five to ten
// times a native one, mostly in starting, a fixed sample that still holds every
// kind of case the sweep has, with fewer repetitions of each; the tests say
// what they took.
struct sample {
  // The first so many of each stress shard's inputs: 50 from each of the
  // eight shards still take, between them, every seed, piece and edit that
  // mangle has.
  int stress_inputs;
  // Every byte value goes where the next count stands once in each of the
  // contexts around it; or, where false, once over all of them, byte c in
  // context c modulo their number only.
  bool every_byte_in_every_context;
};
inline constexpr sample whole_sample{200, true};
const sample &sample_under_test();

struct run_options {
  std::vector<std::string> command = command_under_test();
  std::vector<std::string> args;  // after the command
  // NAME=VALUE over the test's environment, or NAME alone to leave it out.
  std::vector<std::string> env;
  std::string input;
  std::string input_forever;  // written again and again after input
  std::size_t chunk = 0;      // when set, each read sees at most this much
  uint64_t chunk_seed = 0;    // when set, chunks of 1..chunk bytes at random
  int stdin_fd = -1;          // given to the child instead of a pipe
  int stdout_fd = -1;         // given to the child instead of a pipe
  bool close_stdin = false;
  bool close_stdout = false;
  bool ignore_sigpipe = false;
  bool nonblocking = false;    // the child's standard input and output
  std::size_t read_limit = 0;  // when set, stop reading stdout after this
  // When set, the child may map at most this many bytes more (RLIMIT_AS)
  // than it has mapped once it first waits for its input.
  std::size_t address_space_left = 0;
  // A hang detector at a factor of 1, scaled by time_factor().
  double timeout_seconds = 30;
  // When set, called with the child's pid once it is started, before any
  // input is written: meanwhile the child waits for its input.
  std::function<void(pid_t)> before_input;
};

struct run_result {
  int status = -1;  // the exit status, or -1
  int signal = 0;   // the signal that ended the child, or 0
  bool timed_out = false;
  std::string out, err;
};

run_result run_program(const run_options &options);

// The child's whole standard output and status for this input.
run_result run_program(const std::string &input);

// Waits, up to seconds (scaled by time_factor()), until process pid is
// blocked in one of these system calls (numbers of this machine, as
// /proc/PID/syscall gives them; under an emulator, the emulator's own
// calls), a read only on the standard input; false if it never was.
bool wait_until_blocked_in(pid_t pid, const std::vector<long> &calls,
                           double seconds = 10);
