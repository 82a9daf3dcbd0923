#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

namespace {

void check(bool ok, const char *what) {
  if (!ok)
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Whether the main thread of pid sleeps: a read of a file that the loader
// or a preloaded library makes before main is in the call but runs.
bool sleeps(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(file, line);
  // The state follows the name, which is in parentheses and may hold any.
  const auto end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && end_of_name + 2 < line.size() &&
         line[end_of_name + 2] == 'S';
}

// Waits until the child is blocked reading its standard input, which it
// is only once it has started (its libraries mapped), then limits its
// address space to what it has mapped then and more bytes. The program
// reads its input only as it is fed, so nothing has run past that read.
void limit_address_space(pid_t pid, std::size_t more, double seconds) {
  if (!wait_until_blocked_in(pid, {SYS_read}, seconds)) {
    kill(pid, SIGKILL);
    throw std::runtime_error("the child never read its input");
  }
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  std::ifstream statm(proc + "statm");
  std::size_t pages = 0;
  statm >> pages;
  const auto size =
      static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
      more;
  const rlimit limit{size, size};
  check(prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0, "prlimit");
}

}  // namespace

std::string program_under_test() {
  const char *const chosen = std::getenv("PROGRAM_UNDER_TEST");
  std::string program =
      chosen != nullptr && *chosen != '\0' ? chosen : PROGRAM_PATH;
  for (const char *const forcing :
       {"PAIR_LOOPS_UNDER_TEST", "EXACT_PAIRS_UNDER_TEST"}) {
    const char *const set = std::getenv(forcing);
    if (set != nullptr && *set != '\0') return program + "-unconfined";
  }
  return program;
}

std::vector<std::string> command_under_test() {
  const char *const emulator = std::getenv("PROGRAM_EMULATOR");
  if (emulator == nullptr || *emulator == '\0') return {program_under_test()};
  return {emulator, program_under_test()};
}

int time_factor() {
  static const int factor = [] {
    const char *const set = std::getenv(TIME_FACTOR_VARIABLE);
    const std::string text = set != nullptr ? set : "";
    if (text.empty()) return TIME_FACTOR_DEFAULT;
    if (text.find_first_not_of("0123456789") != std::string::npos ||
        text[0] == '0')
      throw std::runtime_error(TIME_FACTOR_VARIABLE " is '" + text +
                               "', not a whole number from 1 up");
    return std::stoi(text);
  }();
  return factor;
}

const sample &sample_under_test() {
  static constexpr sample sampled{50, false};
  return command_under_test().size() > 1 ? sampled : whole_sample;
}

run_result run_program(const std::string &input) {
  run_options options;
  options.input = input;
  return run_program(options);
}

run_result run_program(const run_options &options) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2];
  check(pipe2(err, O_CLOEXEC) == 0, "pipe");
  const bool feed = options.stdin_fd < 0 && !options.close_stdin;
  const bool collect = options.stdout_fd < 0 && !options.close_stdout;
  if (feed) check(pipe2(in, O_CLOEXEC) == 0, "pipe");
  if (collect) check(pipe2(out, O_CLOEXEC) == 0, "pipe");

  std::vector<std::string> args = options.command;
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The test's environment, with options.env in place of its entries of
  // the same names (a name alone in options.env, none).
  std::vector<std::string> env = options.env;
  std::size_t inherited = 0;
  while (environ[inherited] != nullptr) ++inherited;
  std::vector<char *> envp;
  envp.reserve(env.size() + inherited + 1);
  for (auto &e : env)
    if (e.find('=') != std::string::npos) envp.push_back(e.data());
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string_view name(*e, std::strcspn(*e, "="));
    if (std::none_of(env.begin(), env.end(), [&](const std::string &set) {
          return std::string_view(set).substr(0, set.find('=')) == name;
        }))
      envp.push_back(*e);
  }
  envp.push_back(nullptr);

  // posix_spawn starts the child without copying this process's page
  // tables, which costs more than the child's own run when the child is
  // small. Descriptors and signal dispositions are set up for it here.
  if (options.nonblocking) {
    const int child_in = feed ? in[0] : options.stdin_fd;
    const int child_out = collect ? out[1] : options.stdout_fd;
    if (!options.close_stdin)
      fcntl(child_in, F_SETFL, fcntl(child_in, F_GETFL) | O_NONBLOCK);
    if (!options.close_stdout)
      fcntl(child_out, F_SETFL, fcntl(child_out, F_GETFL) | O_NONBLOCK);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.close_stdin)
    posix_spawn_file_actions_addclose(&actions, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, feed ? in[0] : options.stdin_fd,
                                     0);
  if (options.close_stdout)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_adddup2(&actions,
                                     collect ? out[1] : options.stdout_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The parent must not die of SIGPIPE when the child stops reading; the
  // child inherits that unless it is set back to the default.
  signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (!options.ignore_sigpipe) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes,
                                  argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  errno = spawned;
  check(spawned == 0, "posix_spawn");
  close(err[1]);
  if (feed) {
    close(in[0]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  if (collect) close(out[1]);
  if (options.before_input) options.before_input(pid);

  run_result result;
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration<double>(options.timeout_seconds * time_factor());
  if (options.address_space_left > 0)
    limit_address_space(pid, options.address_space_left,
                        options.timeout_seconds);
  std::size_t fed = 0;
  std::mt19937_64 chunk_sizes(options.chunk_seed);
  const std::size_t input_size = options.input.size();
  int in_fd = feed ? in[1] : -1, out_fd = collect ? out[0] : -1,
      err_fd = err[0];
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (in_fd >= 0 && fed == input_size && options.input_forever.empty()) {
      close(in_fd);
      in_fd = -1;
    }
    // In chunk mode, the next chunk goes in only once the child has read
    // the last one, so that no read sees more than one chunk.
    int pending = 0;
    if (in_fd >= 0 && options.chunk > 0) ioctl(in_fd, FIONREAD, &pending);
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0 && pending == 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    // Nothing tells when the child has read a chunk: while it has not,
    // look again soon.
    const timespec wait = pending != 0 ? timespec{0, 100000}      // 0.1 ms
                                       : timespec{0, 100000000};  // 100 ms
    if (ppoll(fds, static_cast<nfds_t>(n), &wait, nullptr) < 0) {
      if (errno == EINTR) continue;
      check(false, "poll");
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const std::string &src =
            fed < input_size ? options.input : options.input_forever;
        const std::size_t at =
            fed < input_size ? fed : (fed - input_size) % src.size();
        std::size_t len = src.size() - at;
        if (options.chunk > 0) {
          std::size_t most = options.chunk;
          if (options.chunk_seed != 0)
            most = std::uniform_int_distribution<std::size_t>(
                1, options.chunk)(chunk_sizes);
          len = std::min(len, most);
        }
        const ssize_t w = write(in_fd, src.data() + at, len);
        if (w > 0)
          fed += static_cast<std::size_t>(w);
        else if (w < 0 && errno != EAGAIN) {
          close(in_fd);  // the child is gone or closed its input
          in_fd = -1;
        }
      } else {
        const bool is_out = fds[i].fd == out_fd;
        const ssize_t r = read(fds[i].fd, buf, sizeof buf);
        if (r > 0) {
          (is_out ? result.out : result.err)
              .append(buf, static_cast<std::size_t>(r));
        }
        if (r == 0 || (r < 0 && errno != EINTR && errno != EAGAIN) ||
            (is_out && options.read_limit > 0 &&
             result.out.size() >= options.read_limit)) {
          close(fds[i].fd);
          (is_out ? out_fd : err_fd) = -1;
        }
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);
  int status = 0;
  // The child may still be running once its pipes are closed: wait for it
  // within the same deadline, woken by its exit rather than by a clock.
  const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  while (waitpid(pid, &status, WNOHANG) == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (exited >= 0) {
      pollfd ready{exited, POLLIN, 0};
      poll(&ready, 1,
           static_cast<int>(std::min<long long>(left.count(), 1000)));
    } else {
      usleep(1000);
    }
  }
  if (exited >= 0) close(exited);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

bool wait_until_blocked_in(pid_t pid, const std::vector<long> &calls,
                           double seconds) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(seconds * time_factor());
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  while (std::chrono::steady_clock::now() < deadline) {
    // The number of the call and its arguments, in hexadecimal; or
    // "running", or -1 outside a call.
    std::ifstream file(path);
    long call = -1;
    std::string first_argument;
    if (file >> call >> first_argument &&
        std::find(calls.begin(), calls.end(), call) != calls.end() &&
        (call != SYS_read || first_argument == "0x0") && sleeps(pid))
      return true;
    usleep(1000);
  }
  return false;
}
