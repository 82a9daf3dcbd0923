// The program under test confines itself once its command line is handled,
// every thread of it, and the wrappers, tracers and preloaded libraries
// that users run it with still see a normal run. Runs against a program
// that is not confined (sanitized, or under an emulator) leave these out
// (label "confined"); in a build that is instrumented, whose program does
// not confine itself (src/confine.h), they skip.
#include "confine.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reference.h"
#include "run.h"

namespace {

class confinement : public testing::Test {
 protected:
  void SetUp() override {
    if (program::instrumented())
      GTEST_SKIP() << "this build is instrumented, so it is not confined";
  }
};

// The lines of /proc/PID/status that tell the process's confinement.
std::string confinement_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string lines;
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("NoNewPrivs:") || line.starts_with("Seccomp:"))
      lines += line + "\n";
  return lines;
}

// How many seccomp filters process pid is under, or -1 where the kernel
// does not tell (before Linux 5.9).
int filters_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Seccomp_filters:"))
      return std::stoi(line.substr(line.find(':') + 1));
  return -1;
}

// A child inherits the tests' own confinement: none, but in a container
// that filters its processes, where the program's filter is one more.
TEST_F(confinement, a_run_waits_for_its_input_under_the_filter) {
  const struct {
    std::vector<std::string> args;
    std::string seen;
    int filters_added;
  } cases[] = {
      // Seccomp 2 is filter mode.
      {{}, "NoNewPrivs:\t1\nSeccomp:\t2\n", 1},
      {{"--no-confine"}, confinement_of(getpid()), 0},
  };
  const int own_filters = filters_of(getpid());
  for (const auto &c : cases) {
    run_options o;
    o.args = c.args;
    o.input = "1 4 9 0";
    std::string seen;
    int filters = -1;
    o.before_input = [&](pid_t pid) {
      EXPECT_TRUE(wait_until_blocked_in(pid, {SYS_read}));
      seen = confinement_of(pid);
      filters = filters_of(pid);
    };
    const run_result r = run_program(o);
    const std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, reference::run(o.input).out);
    EXPECT_EQ(seen, c.seen) << what;
    if (own_filters >= 0) {
      EXPECT_EQ(filters - own_filters, c.filters_added) << what;
    }
  }
}

// An input file of many wide pairs: reads of 64 KiB and writes of 128 KiB,
// several of each, with bytes after the terminating 0, so that the run
// also looks at its input and hands the rest back.
class input_file {
 public:
  explicit input_file(int pairs = 6000) {
    std::string text = std::to_string(pairs) + "\n";
    uint32_t x = 12345;
    for (int i = 0; i < pairs; ++i) {
      x = x * 1103515245 + 12345;
      text += std::to_string(static_cast<int32_t>(x)) + " " +
              std::to_string(static_cast<int32_t>(x * 7)) + "\n";
    }
    text += "0\nnext reader's part\n";
    text_ = text;
    char path[] = "/tmp/program-confine-XXXXXX";
    fd_ = mkstemp(path);
    unlink(path);
    if (fd_ < 0 || write(fd_, text.data(), text.size()) !=
                       static_cast<ssize_t>(text.size()))
      throw std::runtime_error("cannot write the input file");
  }
  ~input_file() { close(fd_); }
  // The descriptor, rewound for a run.
  int fd() const {
    lseek(fd_, 0, SEEK_SET);
    return fd_;
  }
  const std::string &text() const { return text_; }

 private:
  int fd_;
  std::string text_;
};

// A tool's path, from PATH: the tests start their children directly.
std::string tool(const std::string &name) {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH")
                                                         : "/usr/bin:/bin");
  for (std::string dir; std::getline(path, dir, ':');) {
    dir += '/';
    dir += name;
    if (access(dir.c_str(), X_OK) == 0) return dir;
  }
  throw std::runtime_error(name + " not found (tests/require.sh installs it)");
}

run_result run_with(std::vector<std::string> wrapper,
                    const std::string &program, const input_file &input,
                    const std::vector<std::string> &env = {}) {
  run_options o;
  if (!wrapper.empty() && wrapper[0].find('/') == std::string::npos)
    wrapper[0] = tool(wrapper[0]);
  o.command = wrapper;
  o.command.push_back(program);
  o.env = env;
  o.stdin_fd = input.fd();
  return run_program(o);
}

// The wrappers that users run a program under, each with calls of its own
// in the confined process: fakeroot's fstat wrapper (reached only by the C
// library's fstat, which the program does not use), faketime's cleanup at
// exit (munmap), the loader's statistics at exit (getpid), strace.
TEST_F(confinement, wrapped_runs_end_normally) {
  const input_file input;
  const std::string want = reference::run(input.text()).out;
  const struct {
    std::vector<std::string> wrapper;
    std::vector<std::string> env;
  } cases[] = {
      {{"fakeroot"}, {}},
      {{"faketime", "2020-01-01 00:00:00"}, {}},
      {{}, {"LD_DEBUG=statistics"}},
      {{tool("strace"), "-f", "-qq", "-o", "/dev/null"}, {}},
  };
  for (const auto &c : cases) {
    const std::string what =
        testing::PrintToString(c.wrapper) + testing::PrintToString(c.env);
    const run_result r = run_with(c.wrapper, PROGRAM_PATH, input, c.env);
    EXPECT_EQ(r.signal, 0) << what;
    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_TRUE(r.out == want) << what << ": " << r.out.size();
  }
}

// The lines of a trace of the program.
std::vector<std::string> traced(const std::string &trace_path) {
  std::ifstream trace(trace_path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  std::remove(trace_path.c_str());
  return lines;
}

std::string trace_path() {
  char path[] = "/tmp/program-trace-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  return path;
}

// The reads that the loader makes before the program reads its input (of
// the libraries it maps), which strace's count of reads includes.
int reads_before_the_input(const input_file &input) {
  const std::string path = trace_path();
  run_with({"strace", "-qq", "-o", path, "-e", "trace=read"}, PROGRAM_PATH,
           input);
  int reads = 0;
  for (const std::string &line : traced(path)) {
    if (line.starts_with("read(0,")) return reads;
    ++reads;
  }
  throw std::runtime_error("the program never read its input");
}

// Faults that strace injects in place of a call: the confined program ends
// as its unconfined twin does, byte for byte, and as the fault calls for.
// The second read of the input is the one that fails.
TEST_F(confinement, injected_faults_end_as_unconfined) {
  const input_file input;
  const std::string want = reference::run(input.text()).out;
  const std::string second_read =
      "when=" + std::to_string(reads_before_the_input(input) + 2);
  const struct {
    std::vector<std::string> inject;
    int status;
    const char *err;
  } cases[] = {
      {{"read:error=EINTR:" + second_read}, 0, ""},
      {{"read:error=EAGAIN:" + second_read}, 0, ""},
      {{"write:error=EINTR:when=3"}, 0, ""},
      {{"write:error=EAGAIN:when=3"}, 0, ""},
      {{"read:error=EIO:" + second_read},
       1,
       "program: read error: Input/output error\n"},
      {{"write:error=EIO:when=3"},
       1,
       "program: write error: Input/output error\n"},
      {{"write:error=ENOSPC:when=3"},
       1,
       "program: write error: No space left on device\n"},
      // A write that takes nothing would take nothing again.
      {{"write:retval=0:when=3"},
       1,
       "program: write error: No space left on device\n"},
      // A wait that a signal interrupts is waited again.
      {{"read:error=EAGAIN:" + second_read, "poll:error=EINTR:when=1"}, 0, ""},
      {{"write:error=EAGAIN:when=3", "poll:error=EINTR:when=1"}, 0, ""},
      // A wait that fails is no reason to try the read again at once.
      {{"read:error=EAGAIN:" + second_read, "poll:error=ENOMEM"},
       1,
       "program: read error: Cannot allocate memory\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> strace = {tool("strace"), "-qq", "-o",
                                       "/dev/null"};
    for (const std::string &inject : c.inject)
      strace.insert(strace.end(), {"-e", "inject=" + inject});
    const std::string what = testing::PrintToString(c.inject);
    const run_result confined = run_with(strace, PROGRAM_PATH, input);
    const run_result unconfined =
        run_with(strace, PROGRAM_UNCONFINED_PATH, input);
    EXPECT_EQ(confined.signal, 0) << what;
    EXPECT_EQ(confined.status, c.status) << what;
    EXPECT_EQ(confined.err, c.err) << what;
    if (c.status == 0) {
      EXPECT_TRUE(confined.out == want) << what;
    }
    EXPECT_EQ(confined.status, unconfined.status) << what;
    EXPECT_EQ(confined.err, unconfined.err) << what;
    EXPECT_TRUE(confined.out == unconfined.out)
        << what << ": " << confined.out.size() << " against "
        << unconfined.out.size();
  }
}

// Each message reaches standard error in one write, so that it is not
// interleaved with another process's writes there: one from each of the
// program's ways to end with a message.
TEST(messages_traced, each_is_one_write) {
  const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  const struct {
    std::vector<std::string> args;
    const char *input;
    int stdin_fd;
    int messages;
  } cases[] = {
      {{}, "1 4 x", -1, 1},
      {{}, "2 4 9", -1, 1},
      {{"cases.txt"}, "", -1, 1},
      {{}, "", directory, 1},
      // getopt_long's own line, then the pointer to --help.
      {{"--bogus"}, "", -1, 2},
  };
  for (const auto &c : cases) {
    const std::string path = trace_path();
    run_options o;
    o.command = {tool("strace"), "-qq",         "-o",        path,
                 "-e",           "trace=write", PROGRAM_PATH};
    o.args = c.args;
    o.input = c.input;
    o.stdin_fd = c.stdin_fd;
    const run_result r = run_program(o);
    const std::string what = testing::PrintToString(c.args) + c.input;
    EXPECT_NE(r.status, 0) << what;
    EXPECT_NE(r.err, "") << what;
    int writes = 0;
    for (const std::string &line : traced(path))
      if (line.starts_with("write(2, ")) ++writes;
    EXPECT_EQ(writes, c.messages) << what << ": " << r.err;
  }
  close(directory);
}

// A datagram socket that refuses every record (strace's EMSGSIZE in place
// of each write of the listing, one write of it in all) has the write
// halved down to a single byte, and no further: the message is the
// socket's refusal, and no write is left empty.
TEST(output_socket_traced, halving_stops_at_one_byte) {
  const std::string input = "1 4 9 0";
  std::size_t size = reference::run(input).out.size();
  const auto tries = std::bit_width(size);
  const std::string path = trace_path();
  run_options o;
  o.command = {tool("strace"),
               "-qq",
               "-o",
               path,
               "-e",
               "trace=write",
               "-e",
               "inject=write:error=EMSGSIZE:when=1.." + std::to_string(tries),
               PROGRAM_PATH};
  o.input = input;
  const run_result r = run_program(o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "program: write error: Message too long\n");
  EXPECT_EQ(r.out, "");
  const std::regex write_of(R"(^write\(1, .*, (\d+)\) += )");
  std::vector<std::size_t> sizes;
  for (const std::string &line : traced(path)) {
    std::smatch m;
    if (std::regex_search(line, m, write_of)) sizes.push_back(std::stoul(m[1]));
  }
  std::vector<std::size_t> want;
  for (; size > 0; size /= 2) want.push_back(size);
  EXPECT_EQ(sizes, want);
}

// The options are handled before the filter is in place, so that what
// they print and how they end is what an unconfined run gives; a normal
// run installs it once, before it reads its input.
TEST_F(confinement, comes_after_the_command_line) {
  const struct {
    std::vector<std::string> args;
    bool confined;
  } cases[] = {
      {{"--help"}, false},  {{"--version"}, false},    {{"--bogus"}, false},
      {{"operand"}, false}, {{"--no-confine"}, false}, {{}, true},
  };
  for (const auto &c : cases) {
    const std::string path = trace_path();
    run_options o;
    o.command = {tool("strace"), "-qq", "-o",
                 path,           "-e",  "trace=prctl,seccomp,read",
                 PROGRAM_PATH};
    o.args = c.args;
    o.input = "1 4 9 0\n";
    const run_result r = run_program(o);
    run_options plain;
    plain.command = {PROGRAM_PATH, "--no-confine"};
    plain.args = c.args;
    plain.input = o.input;
    const run_result unconfined = run_program(plain);
    const std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(r.status, unconfined.status) << what;
    EXPECT_EQ(r.out, unconfined.out) << what;
    EXPECT_EQ(r.err, unconfined.err) << what;
    int installs = 0;
    bool read_input_unconfined = false;
    for (const std::string &line : traced(path)) {
      if (line.find("PR_SET_SECCOMP") != std::string::npos ||
          line.starts_with("seccomp("))
        ++installs;
      if (line.starts_with("read(0,") && installs == 0)
        read_input_unconfined = true;
    }
    EXPECT_EQ(installs, c.confined ? 1 : 0) << what;
    EXPECT_FALSE(read_input_unconfined && c.confined) << what;
  }
}

// The Seccomp line of each thread of process pid.
std::vector<std::string> confinement_of_threads(pid_t pid) {
  std::vector<std::string> lines;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR *const dir = opendir(tasks.c_str());
  while (const dirent *task = dir != nullptr ? readdir(dir) : nullptr) {
    if (task->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + task->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("Seccomp:")) lines.push_back(line);
  }
  if (dir != nullptr) closedir(dir);
  return lines;
}

// A run with the test library preloaded, making the call named (see
// preload.cpp).
run_result run_preloaded(const std::string &call, const input_file &input) {
  return run_with({}, PROGRAM_PATH, input,
                  {"LD_PRELOAD=" PRELOAD_PATH, "PRELOAD_CALL=" + call});
}

// What libraries do in their destructors, through the C library, ends
// as it would unconfined: the listings whole, then the library's own
// text.
TEST_F(confinement, calls_that_a_library_makes_at_exit_go_through) {
  const input_file input;
  const std::string want = reference::run(input.text()).out;
  const struct {
    const char *call;  // as it makes it: its first call the filter once stopped
    const char *out = "";
    const char *err = "";
  } cases[] = {
      {"printf", "preload\n"},  // newfstatat of an empty path (AT_EMPTY_PATH)
      {"fstat"},                // the same
      {"fclose"},               // close
      {"close"},
      {"perror", "", "preload: Success\n"},  // dup, fcntl
      {"isatty"},                            // ioctl TCGETS
      {"sigaction"},                         // rt_sigaction
      {"pthread_create"},                    // rt_sigaction, clone3, clone
      {"sleep"},                             // clock_nanosleep
      {"realloc"},                           // mremap
      {"fsync"},
      {"getuid"},
      {"uname"},
      {"sched_yield"},
      {"getrusage"},
      {"thread:wait"},  // a thread of its own: futex, madvise, exit
  };
  for (const auto &c : cases) {
    const run_result r = run_preloaded(c.call, input);
    EXPECT_EQ(r.signal, 0) << c.call;
    EXPECT_EQ(r.status, 0) << c.call;
    EXPECT_EQ(r.err, c.err) << c.call;
    EXPECT_TRUE(r.out == want + c.out) << c.call << ": " << r.out.size();
  }
}

// What the filter stops, from a library's destructor or from a thread that
// it started before main, ends the run with SIGSYS, once all its output is
// written.
TEST_F(confinement, forbidden_calls_of_a_library_or_its_thread_end_the_run) {
  const input_file input;
  const std::string want = reference::run(input.text()).out;
  for (const char *where : {"", "thread:"})
    for (const char *call : {"openat", "socket", "unlink", "execve", "mprotect",
                             "cpu_clock_of_pid_1", "kill_pid_1"}) {
      const std::string what = where + std::string(call);
      const run_result r = run_preloaded(what, input);
      EXPECT_EQ(r.signal, SIGSYS) << what;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_TRUE(r.out == want) << what << ": " << r.out.size();
    }
}

// A thread that a preloaded library starts before main is confined with
// the main thread; so are the background threads of jemalloc.
TEST_F(confinement, a_preloaded_librarys_threads_are_confined) {
  const struct {
    std::vector<std::string> env;
  } cases[] = {
      {{"LD_PRELOAD=" PRELOAD_PATH, "PRELOAD_CALL=thread:wait"}},
      {{"LD_PRELOAD=libjemalloc.so.2", "MALLOC_CONF=background_thread:true"}},
  };
  for (const auto &c : cases) {
    run_options o;
    o.env = c.env;
    o.input = "1 4 9 0";
    std::vector<std::string> threads;
    o.before_input = [&threads](pid_t pid) {
      EXPECT_TRUE(wait_until_blocked_in(pid, {SYS_read}));
      threads = confinement_of_threads(pid);
    };
    const run_result r = run_program(o);
    const std::string what = testing::PrintToString(c.env);
    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
    EXPECT_EQ(r.out, reference::run(o.input).out) << what;
    EXPECT_EQ(threads, std::vector<std::string>(2, "Seccomp:\t2")) << what;
  }
}

// Tools that users run the program with, each with calls of its own: at
// exit (nocache's fcntl of each descriptor), in a background thread
// (jemalloc's, which names itself as it starts), in a handler of SIGPROF
// all through a long run (tcmalloc's profiler: setitimer, and a
// backtrace), as the first process of a PID namespace (where abort needs
// rt_sigaction, and ends as there it ends unconfined: the kernel lets pid
// 1 ignore SIGABRT, so abort ends it with SIGSEGV). Each ends as its
// unconfined twin does, but the profiler: it writes its map of the
// process's memory at exit, which it reads from /proc, and that ends the
// run with SIGSYS once the output is whole (README: such profilers need
// --no-confine).
TEST_F(confinement, tools_that_preload_libraries_end_as_unconfined) {
  const input_file input;
  const input_file long_input(200'000);
  const std::string profile = trace_path();
  const struct {
    std::vector<std::string> wrapper;
    std::vector<std::string> env;
    const input_file &input;
    bool writes_a_file_at_exit = false;
  } cases[] = {
      {{"nocache"}, {}, input},
      {{},
       {"LD_PRELOAD=libjemalloc.so.2", "MALLOC_CONF=background_thread:true"},
       input},
      {{},
       {"LD_PRELOAD=libprofiler.so.0", "CPUPROFILE=" + profile,
        "CPUPROFILE_FREQUENCY=1000"},
       long_input,
       true},
      {{"unshare", "--user", "--map-root-user", "--pid", "--fork"},
       {"LD_PRELOAD=" PRELOAD_PATH, "PRELOAD_CALL=abort"},
       input},
  };
  // Where the kernel lets no user make namespaces, unshare cannot.
  run_options try_unshare;
  try_unshare.command = {tool("unshare"), "--user", "--map-root-user",
                         "--pid",         "--fork", "/bin/true"};
  const bool namespaces = run_program(try_unshare).status == 0;
  for (const auto &c : cases) {
    if (!namespaces && c.wrapper.size() > 0 && c.wrapper[0] == "unshare")
      continue;
    const std::string what =
        testing::PrintToString(c.wrapper) + testing::PrintToString(c.env);
    const run_result r = run_with(c.wrapper, PROGRAM_PATH, c.input, c.env);
    EXPECT_TRUE(r.out == reference::run(c.input.text()).out)
        << what << ": " << r.out.size();
    if (c.writes_a_file_at_exit) {
      EXPECT_EQ(r.signal, SIGSYS) << what;
      continue;
    }
    const run_result unconfined =
        run_with(c.wrapper, PROGRAM_UNCONFINED_PATH, c.input, c.env);
    EXPECT_EQ(r.signal, unconfined.signal) << what;
    EXPECT_EQ(r.status, unconfined.status) << what << ": " << r.err;
    EXPECT_EQ(r.err, unconfined.err) << what;
  }
  std::remove(profile.c_str());
  if (!namespaces)
    GTEST_SKIP() << "unshare cannot make a user and PID namespace here: the "
                    "run as a namespace's first process was left out";
}

// Into a datagram socket with a small send buffer: a write too large for
// it fails with EMSGSIZE and is halved until it goes through, and that
// size is kept, so that the failures are one for each halving, all before
// the first record, and none for the writes after it.
TEST(output_socket_traced, each_halving_fails_once) {
  const input_file input;
  const std::string want = reference::run(input.text()).out;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds), 0);
  const int send_buffer = 16 * 1024;
  ASSERT_EQ(setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &send_buffer,
                       sizeof send_buffer),
            0);
  std::string out;
  std::thread reader([&] {
    std::vector<char> record(std::size_t{1} << 20);
    for (ssize_t got;
         (got = recv(fds[0], record.data(), record.size(), 0)) > 0;)
      out.append(record.data(), static_cast<std::size_t>(got));
  });
  const std::string path = trace_path();
  run_options o;
  o.command = {tool("strace"), "-qq",         "-o",        path,
               "-e",           "trace=write", PROGRAM_PATH};
  o.stdin_fd = input.fd();
  o.stdout_fd = fds[1];
  const run_result r = run_program(o);
  send(fds[1], "", 0, 0);  // no end of stream: an empty record marks it
  reader.join();
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(out == want) << out.size() << " of " << want.size();
  const std::regex write_of(R"(^write\(1, .*, (\d+)\) += (-1 EMSGSIZE)?)");
  std::vector<unsigned long> failed;
  int records = 0;
  for (const std::string &line : traced(path)) {
    std::smatch m;
    if (!std::regex_search(line, m, write_of)) continue;
    if (!m[2].matched) {
      ++records;
    } else {
      EXPECT_EQ(records, 0)
          << "a write failed after the size was found: " << line;
      failed.push_back(std::stoul(m[1]));
    }
  }
  EXPECT_GT(records, 1);
  ASSERT_FALSE(failed.empty()) << "no write was too large for the socket";
  for (std::size_t i = 1; i < failed.size(); ++i)
    EXPECT_EQ(failed[i], failed[i - 1] / 2);
}

}  // namespace
