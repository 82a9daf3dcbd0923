// The input and the output of the executable: long and endless tokens,
// failing reads and writes, and input from files, pipes and terminals,
// output into pipes and sockets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "reference.h"
#include "run.h"

namespace {

using reference::block;
using reference::listing_4_9;

TEST(long_tokens, leading_zeros_of_any_length_are_read_exactly) {
  const run_result r = run_program("1 " + std::string(200000, '0') + "4 -" +
                                   std::string(100000, '0') + "9 0");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, block(4, -9) + "DUP\nSUB\nADD\nEND\n\n");
}

// A token that can no longer become a number is reported at once, even
// when it never ends; leading zeros alone may still, so they are read on.
TEST(endless_input, bad_token_is_reported_at_once) {
  std::string nuls;
  for (int i = 0; i < 32; ++i) nuls += "\\x00";
  {
    run_options o;
    o.stdin_fd = open("/dev/zero", O_RDONLY);
    o.timeout_seconds = 10;
    const run_result r = run_program(o);
    close(o.stdin_fd);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "program: line 1, column 1: test case 1: expected the pair "
              "count, found '" +
                  nuls + "...'\n");
  }
  const struct {
    std::string input, forever, message;
  } cases[] = {
      {"1 4 12", "x",
       "line 1, column 5: test case 1, pair 1: expected the output value, "
       "found '12" +
           std::string(30, 'x') + "...'"},
  };
  for (const auto &c : cases) {
    run_options o;
    o.input = c.input;
    o.input_forever = c.forever;
    o.timeout_seconds = 10;
    const run_result r = run_program(o);
    EXPECT_FALSE(r.timed_out) << c.message;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "program: " + c.message + "\n");
  }
}

int open_or_fail(const char *path, int flags) {
  const int fd = open(path, flags);
  if (fd < 0) ADD_FAILURE() << path << ": " << std::strerror(errno);
  return fd;
}

// The input never ends: the program must stop at the first failed write.
TEST(io_errors, full_disk_is_a_write_error) {
  run_options o;
  o.input = "2147483647";
  o.input_forever = " 1 2";
  o.timeout_seconds = 20;
  o.stdout_fd = open_or_fail("/dev/full", O_WRONLY);
  const run_result r = run_program(o);
  close(o.stdout_fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "program: write error: No space left on device\n");
}

TEST(io_errors, closed_output_is_a_write_error) {
  run_options o;
  o.input = "1 4 9 0";
  o.close_stdout = true;
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "program: write error: Bad file descriptor\n");
}

TEST(io_errors, directory_as_input_is_a_read_error) {
  run_options o;
  o.stdin_fd = open_or_fail("/", O_RDONLY);
  const run_result r = run_program(o);
  close(o.stdin_fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "program: read error: Is a directory\n");
  EXPECT_EQ(r.out, "");
}

TEST(io_errors, closed_input_is_a_read_error) {
  run_options o;
  o.close_stdin = true;
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "program: read error: Bad file descriptor\n");
}

// A reader that goes away: with SIGPIPE ignored the program reports it;
// with SIGPIPE at its default it is ended by it, like any filter.
TEST(io_errors, reader_gone) {
  for (const bool ignore : {true, false}) {
    run_options o;
    o.input = "2147483647";
    o.input_forever = " 1 2";
    o.read_limit = 4096;
    o.ignore_sigpipe = ignore;
    o.timeout_seconds = 20;
    const run_result r = run_program(o);
    EXPECT_FALSE(r.timed_out);
    if (ignore) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "program: write error: Broken pipe\n");
    } else {
      EXPECT_EQ(r.signal, SIGPIPE);
    }
  }
}

// Wide pairs whose listing passes the few MiB after which the program
// moves to its larger output buffer.
std::string large_input() {
  reference::pairs many;
  for (long long i = 0; i < 25000; ++i)
    many.emplace_back(i * 2654435761 % 4294967296 - 2147483648, i);
  return reference::input_of({many});
}

// The largest pipe, up to 1 MiB, that the program may make: one of
// /proc/sys/fs/pipe-max-size bytes, unless the kernel holds it to no limit
// there (CAP_SYS_RESOURCE, which root has where no container took it). The
// program runs with this process's privileges, so a pipe of twice the limit
// tells.
int largest_pipe_up_to_a_mib() {
  const int mib = 1024 * 1024;
  long long most = 0;
  if (FILE *const limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(limit, "%lld", &most) != 1) most = 0;
    std::fclose(limit);
  }
  EXPECT_GT(most, 0) << "/proc/sys/fs/pipe-max-size";
  if (most <= 0 || most >= mib) return mib;
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const bool held = fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(2 * most)) < 0;
  close(fds[0]);
  close(fds[1]);
  return held ? static_cast<int>(most) : mib;
}

// The program grows a small output pipe but never shrinks one that its
// caller made larger; once the output has passed a few MiB, it grows one
// smaller than 1 MiB to that, and the listing through it is the
// reference's. Where a size is refused (above pipe-max-size, for a user),
// it takes the largest half, quarter... of it that is allowed: for the
// sizes here, all powers of two, the largest power of two allowed.
// Where the larger output buffer cannot be mapped (an address space too
// small for it), writes stay as they were, and so does the pipe.
TEST(output_pipe, is_grown_but_never_shrunk) {
  const std::string small = "1 4 9 0";
  const std::string large = large_input();
  const int kib = 1024, mib = 1024 * kib;
  const int largest = static_cast<int>(
      std::bit_floor(static_cast<unsigned>(largest_pipe_up_to_a_mib())));
  const auto grown = [&](int size, int asked) {
    return std::max(size, std::min(asked, largest));
  };
  std::cout << "pipes allowed up to " << largest / kib << " KiB\n";
  const struct {
    int size;
    const std::string &input;
    int after;
    std::size_t address_space_left = 0;
  } cases[] = {
      {64 * kib, small, grown(64 * kib, 128 * kib)},
      {mib, small, mib},
      {64 * kib, large, grown(64 * kib, mib)},
      {512 * kib, large, grown(512 * kib, mib)},
      {mib, large, mib},
      {64 * kib, large, grown(64 * kib, 128 * kib), mib},
  };
  for (const auto &c : cases) {
    // A pipe larger than this process may make is left out.
    if (c.size > largest) continue;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, c.size), c.size);
    std::string out;
    std::thread reader([&] {
      char chunk[65536];
      for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<std::size_t>(got));
    });
    run_options o;
    o.input = c.input;
    o.stdout_fd = fds[1];
    o.address_space_left = c.address_space_left;
    // A sanitized build's leak check at exit maps a stack of its own, which
    // the limit would refuse; the program allocates nothing to leak.
    if (c.address_space_left > 0) o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    const run_result r = run_program(o);
    const int after = fcntl(fds[0], F_GETPIPE_SZ);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(after, c.after)
        << c.size << ", " << c.input.size() << ", " << c.address_space_left;
    EXPECT_TRUE(out == reference::run(c.input).out) << out.size();
  }
}

// A datagram socket takes each write as one record, no larger than its
// send buffer allows: the program splits its writes to fit, before the
// output buffer grows (with a small send buffer) and after it, and the
// records joined are the listing.
TEST(output_socket, records_join_into_the_listing) {
  const std::string input = large_input();
  const std::string want = reference::run(input).out;
  const int kib = 1024;
  for (const int type : {SOCK_SEQPACKET, SOCK_DGRAM}) {
    for (const int send_buffer : {0, 64 * kib, 16 * kib}) {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0);
      if (send_buffer > 0) {
        ASSERT_EQ(setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &send_buffer,
                             sizeof send_buffer),
                  0);
      }
      std::string out;
      std::thread reader([&] {
        std::vector<char> record(std::size_t{4} * 1024 * kib);  // > any write
        for (ssize_t got;
             (got = recv(fds[0], record.data(), record.size(), 0)) > 0;)
          out.append(record.data(), static_cast<std::size_t>(got));
      });
      run_options o;
      o.input = input;
      o.stdout_fd = fds[1];
      const run_result r = run_program(o);
      // A datagram socket has no end of stream: an empty record marks it.
      send(fds[1], "", 0, 0);
      reader.join();
      close(fds[0]);
      close(fds[1]);
      const std::string what =
          (type == SOCK_DGRAM ? "SOCK_DGRAM, " : "SOCK_SEQPACKET, ") +
          std::to_string(send_buffer);
      EXPECT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_TRUE(out == want)
          << what << ": " << out.size() << " of " << want.size();
    }
  }
}

TEST(input_file, offset_is_left_just_after_the_terminating_zero) {
  char path[] = "/tmp/program-test-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  const std::string text = "1 4 9\n0\nnext reader's part\n";
  ASSERT_EQ(write(fd, text.data(), text.size()),
            static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  run_options o;
  o.stdin_fd = fd;
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, listing_4_9);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(text.find("0\n") + 1));
  close(fd);
}

TEST(input_pipe, output_is_the_same_whatever_the_reads) {
  const std::string input = "2 -2147483648 +0000000000000017 3 7\n1 4 9 -1 0";
  const std::string whole = run_program(input).out;
  for (const std::size_t chunk : {1, 2, 3, 7}) {
    run_options o;
    o.input = input;
    o.chunk = chunk;
    const run_result r = run_program(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, whole) << "chunk " << chunk;
  }
}

// Each listing reaches the output as soon as its test case is read: a
// reader sees it while the input is still open, before the program reads
// on.
TEST(input_pipe, each_listing_is_written_before_the_next_read) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string first = "1 4 9\n";
  ASSERT_EQ(write(in[1], first.data(), first.size()),
            static_cast<ssize_t>(first.size()));
  std::string seen_before_the_end, out_text;
  std::thread reader([&] {
    pollfd ready{out[0], POLLIN, 0};
    char chunk[4096];
    while (out_text.size() < listing_4_9.size() &&
           poll(&ready, 1, 10000 * time_factor()) == 1) {
      const ssize_t got = read(out[0], chunk, sizeof chunk);
      if (got <= 0) break;
      out_text.append(chunk, static_cast<std::size_t>(got));
    }
    seen_before_the_end = out_text;
    EXPECT_EQ(write(in[1], "0\n", 2), 2);
    close(in[1]);
    for (ssize_t got; (got = read(out[0], chunk, sizeof chunk)) > 0;)
      out_text.append(chunk, static_cast<std::size_t>(got));
  });
  run_options o;
  o.stdin_fd = in[0];
  o.stdout_fd = out[1];
  const run_result r = run_program(o);
  close(out[1]);
  reader.join();
  close(in[0]);
  close(out[0]);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(seen_before_the_end, listing_4_9);
  EXPECT_EQ(out_text, listing_4_9);
}

// On a terminal, end of input is a read that returns nothing, once: the
// reader's Ctrl-D on an empty line, or a second one after the text of a
// line. A terminal gives more to a next read, so the program must not read
// on after it.
TEST(input_terminal, ends_at_the_first_ctrl_d_that_gives_nothing) {
  const struct {
    std::string typed;  // Ctrl-D as the terminal's end-of-file character
    std::string read;   // what the program is given before its end
  } cases[] = {
      {"1 4 9\n\x04", "1 4 9\n"},
      {"1 4 9\x04\x04", "1 4 9"},
      {"1 4 9\n2 1\x04\x04", "1 4 9\n2 1"},
  };
  for (const auto &c : cases) {
    int terminal, reader_side;
    ASSERT_EQ(openpty(&terminal, &reader_side, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(write(terminal, c.typed.data(), c.typed.size()),
              static_cast<ssize_t>(c.typed.size()));
    run_options o;
    o.stdin_fd = reader_side;
    o.timeout_seconds = 10;
    const run_result r = run_program(o);
    close(reader_side);
    close(terminal);
    const reference::result want = reference::run(c.read);
    EXPECT_FALSE(r.timed_out) << testing::PrintToString(c.typed);
    EXPECT_EQ(r.status, want.status) << testing::PrintToString(c.typed);
    EXPECT_EQ(r.err, want.err) << testing::PrintToString(c.typed);
    EXPECT_EQ(r.out, want.out) << testing::PrintToString(c.typed);
  }
}

}  // namespace
