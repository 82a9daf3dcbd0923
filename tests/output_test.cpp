// The output (src/output.*): the buffer, which grows once grow_after bytes
// have gone out, and the output pipe's size.
#include "output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input.h"
#include "pair_loops/implementations.h"
#include "pair_loops/layouts.h"
#include "reference.h"
#include "solve.h"
#include "unit.h"

using namespace program;
using unit::has_flags_of;

namespace {

// ---------------------------------------------------------------------------
// The output buffer, which grows once grow_after bytes have gone out.

// Standard output into a temporary file while a test writes, so that what
// flush_output writes can be read back.
class captured_output {
 public:
  captured_output() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    char path[] = "/tmp/program-unit-XXXXXX";
    file_ = mkstemp(path);
    unlink(path);
    dup2(file_, STDOUT_FILENO);
  }
  ~captured_output() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(file_);
  }
  std::string text() const {
    std::string all;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t got = pread(file_, chunk, sizeof chunk, at);
      if (got <= 0) return all;
      all.append(chunk, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  int saved_, file_;
};

std::size_t buffer_size() {
  return static_cast<std::size_t>(output.end - output.begin);
}

// The flush that takes the output to grow_after bytes grows the buffer, and
// no flush before it, wherever the writers stand: in a long sum tail that
// flushes as it goes, or between blocks of the exact path.
TEST(output_buffer, grows_at_the_flush_that_reaches_grow_after) {
  const struct {
    const char *what;
    int64_t before;  // bytes already written, from grow_after
    bool sum;        // a long sum tail, else exact blocks
    uint64_t count;  // terms or blocks
  } cases[] = {
      {"a sum tail ends a byte short", -4013 - 1, true, 1000},
      {"a sum tail ends exactly there", -4013, true, 1000},
      {"a sum tail grows it halfway", -1, true, 200000},
      {"blocks grow it on the way", -200000, false, 3000},
  };
  ASSERT_EQ(reference::sum(1000).size(), 4013U);
  for (const auto &c : cases) {
    std::string want;
    captured_output captured;
    reset_run();
    output.written =
        static_cast<uint64_t>(static_cast<int64_t>(grow_after) + c.before);
    if (c.sum) {
      write_sum(c.count);
      want = reference::sum(static_cast<int64_t>(c.count));
    } else {
      for (uint64_t i = 0; i < c.count; ++i) {
        if (output.pos > output.block_limit) flush_output();
        const auto value = static_cast<int32_t>(i * 2654435761u);
        write_block(value, -value);
        want += reference::block(value, -value);
      }
    }
    flush_output();
    const bool reached = c.before + static_cast<int64_t>(want.size()) >= 0;
    EXPECT_EQ(output.grown, reached) << c.what;
    EXPECT_EQ(buffer_size(), reached ? large_out_size : out_size) << c.what;
    EXPECT_EQ(output.pos, output.begin) << c.what;
    EXPECT_TRUE(captured.text() == want)
        << c.what << ": " << captured.text().size() << " of " << want.size();
  }
  reset_run();
}

// In the grown buffer a pair loop goes on until a block might not fit
// before the new end: it stops at the first block past the new limit.
TEST(output_buffer, pair_loops_fill_the_grown_buffer_to_its_limit) {
  std::string text;
  int32_t pairs = 0;
  for (; text.size() + 16 < in_size; ++pairs)
    text +=
        std::to_string(pairs % 100) + " " + std::to_string(pairs % 7) + "\n";
  text += "0\n";
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    reset_run();
    std::copy(text.begin(), text.end(), in_buf);
    in_buf[text.size()] = sentinel;
    input.end = in_buf + text.size();
    grow_output();
    ASSERT_EQ(buffer_size(), large_out_size);
    use_implementation(implementation);
    const case_run run =
        implementation.loops->for_layout[plain]({in_buf, pairs, 0});
    std::string want;
    int32_t fit = 0;
    while (want.size() <= large_out_size - block_room) {
      want += reference::block(fit % 100, fit % 7);
      ++fit;
    }
    ASSERT_LT(fit, pairs);  // the buffer stops the loop, not the input
    EXPECT_EQ(run.done, fit) << implementation.name;
    EXPECT_TRUE(std::string(output.begin, static_cast<std::size_t>(
                                              output.pos - output.begin)) ==
                want)
        << implementation.name;
    EXPECT_LE(output.pos, output.end) << implementation.name;
  }
  reset_run();
}

// Gives up root for nobody, whose pipes, which the kernel counts against a
// limit of each user's, are few; else, where nobody is not there (a user
// namespace that maps root alone), its capabilities.
bool give_up_root() {
  if (setgid(65534) == 0 && setuid(65534) == 0) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
  return syscall(SYS_capset, &header, none) == 0;
}

// A pipe size above what a user may ask for (pipe-max-size) is halved
// until it is allowed, however many halvings that takes: once for twice
// the limit, where a quarter would be allowed too. Root is not held to the
// limit (CAP_SYS_RESOURCE), so the child gives up root first.
[[noreturn]] void grow_pipe_as_a_user(std::size_t limit) {
  if (getuid() == 0 && !give_up_root()) _exit(2);
  for (const std::size_t asked : {2 * limit, 4 * limit}) {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0) _exit(3);
    grow_pipe(asked);
    if (fcntl(STDOUT_FILENO, F_GETPIPE_SZ) != static_cast<int>(limit)) _exit(1);
    close(fds[0]);
    close(fds[1]);
  }
  _exit(0);
}

TEST(grow_pipe, a_refused_size_is_halved_until_allowed) {
  std::size_t limit = 0;
  if (FILE *const file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(file, "%zu", &limit) != 1) limit = 0;
    std::fclose(file);
  }
  if (limit == 0 || !std::has_single_bit(limit))
    GTEST_SKIP() << "no power of two in /proc/sys/fs/pipe-max-size";
  EXPECT_EXIT(grow_pipe_as_a_user(limit), testing::ExitedWithCode(0), "");
}

}  // namespace
