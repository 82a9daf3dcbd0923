// One test case and the run of them (src/solve.*): the layout found in a
// pair that a loop left, and runs one after another in one process.
#include "solve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "output.h"
#include "pair_loops/implementations.h"
#include "pair_loops/layouts.h"
#include "unit.h"

using namespace program;

namespace {

// ---------------------------------------------------------------------------
// The layout that solve finds in a pair that the loop of its layout left.

TEST(layout_of_pair, names_what_the_pair_has_beyond_the_plainest) {
  const struct {
    const char *text;
    unsigned layout;
  } cases[] = {
      {"1 2\n", plain},
      {"-1 -2\n", plain},
      {"0 0\n", plain},
      {" 1 2\n", whitespace_runs},
      {"1 \t2\n", whitespace_runs},
      {"+1 2\n", plus_signs},
      {"1 +2\n", plus_signs},
      {"01 2\n", leading_zeros},
      {"1 -02\n", leading_zeros},
      {"-0 2\n", leading_zeros},  // a signed zero
      {"2147483599 -2147483599\n", plain},
      {"2147483600 1\n", range_ends},
      {"1 -2147483648\n", range_ends},
      {"02147483647 1\n", leading_zeros | range_ends},
      {"21474836470 1\n", plain},  // eleven digits: read exactly
      {"  +007   2147483647\n",
       whitespace_runs | plus_signs | leading_zeros | range_ends},
      // The byte after the second token at pair_window or past it.
      {"                          12 34\n", whitespace_runs},
      {"                           12 34\n", whitespace_runs | wide_pairs},
      {"1 00000000000000000000000000002\n", leading_zeros},
      {"1 000000000000000000000000000002\n", leading_zeros | wide_pairs},
      // Only what comes before the first byte that is no part of a pair.
      {"1x +2\n", plain},
      {"1 2 +3\n", plain},
  };
  for (const auto &c : cases) {
    const auto text = unit::before_sentinels<64>(c.text);
    EXPECT_EQ(layout_of_pair(text.data()), c.layout) << "'" << c.text << "'";
  }
}

// ---------------------------------------------------------------------------
// Runs, one after another in one process, as the fuzzing harness makes
// them: reset_run sets every one back as a process starts.

// A run of input from a file, as main makes it.
void run_on(const std::string &text) {
  char path[] = "/tmp/program-unit-XXXXXX";
  const int file = mkstemp(path);
  unlink(path);
  if (file < 0 || write(file, text.data(), text.size()) !=
                      static_cast<ssize_t>(text.size()))
    _exit(3);
  lseek(file, 0, SEEK_SET);
  dup2(file, STDIN_FILENO);
  close(file);
  reset_run();
  use_implementation(choose_implementation());
  while (solve()) {
  }
  flush_output();
}

[[noreturn]] void run_twice(const std::string &first,
                            const std::string &second) {
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  run_on(first);
  run_on(second);
  _exit(0);
}

TEST(reset_run, a_second_run_counts_from_the_start) {
  EXPECT_EXIT(run_twice("2\n1 2\n3 4\n1\n5 6\n0\n", "x\n"),
              testing::ExitedWithCode(1),
              "^program: line 1, column 1: test case 1: expected the pair "
              "count, found 'x'\n$");
}

}  // namespace
