// The seccomp filter, built by the program's own code: its answer for
// every call number against a reviewed list of what a confined run may
// call, and the calls themselves made in confined children. Part of the
// unit tests: no program is run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/times.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "confine.h"

#if defined(PROGRAM_HAS_CONFINEMENT)
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#endif

using namespace program;

namespace {

// ---------------------------------------------------------------------------
// Confinement, each time in a child process of a death test, so that this
// process stays free. Each child ends with _exit(0) where the call under
// test let it live.

#if defined(PROGRAM_HAS_CONFINEMENT)

// The filter's answer for one call, as the kernel's classic BPF would give
// it: only the instructions that the filter is built of.
uint32_t filter_answer(const confinement_filter &filter,
                       const seccomp_data &call) {
  uint32_t a = 0;
  for (unsigned pc = 0; pc < filter.length; ++pc) {
    const sock_filter &i = filter.code[pc];
    switch (i.code) {
      case BPF_LD | BPF_W | BPF_ABS:
        std::memcpy(&a, reinterpret_cast<const char *>(&call) + i.k, sizeof a);
        break;
      case BPF_JMP | BPF_JEQ | BPF_K:
        pc += a == i.k ? i.jt : i.jf;
        break;
      case BPF_JMP | BPF_JGE | BPF_K:
        pc += a >= i.k ? i.jt : i.jf;
        break;
      case BPF_JMP | BPF_JSET | BPF_K:
        pc += (a & i.k) != 0 ? i.jt : i.jf;
        break;
      case BPF_RET | BPF_K:
        return i.k;
      default:
        ADD_FAILURE() << "instruction " << pc << ": code " << i.code;
        return 0;
    }
  }
  ADD_FAILURE() << "the filter runs off its end";
  return 0;
}

// The machines as this test knows them, apart from the program's table:
// the architecture the filter is for, the other ABI that the same kernel
// runs (whose calls the filter must refuse), the number that strace's
// skipped call reaches the filter with, and the argument of clone that
// holds its flags.
#if defined(__x86_64__)
constexpr uint32_t own_arch = AUDIT_ARCH_X86_64, other_arch = AUDIT_ARCH_I386;
constexpr long skipped_call = -1;
constexpr unsigned clone_flags = 0;
#elif defined(__aarch64__)
constexpr uint32_t own_arch = AUDIT_ARCH_AARCH64, other_arch = AUDIT_ARCH_ARM;
constexpr long skipped_call = -1;
constexpr unsigned clone_flags = 0;
#elif defined(__s390x__)
constexpr uint32_t own_arch = AUDIT_ARCH_S390X, other_arch = AUDIT_ARCH_S390;
// The kernel keeps the low 16 bits of a call's number.
constexpr long skipped_call = UINT16_MAX;
// clone takes the new stack first.
constexpr unsigned clone_flags = 1;
#endif
// The calls that the README names and this machine lacks.
#if defined(__x86_64__)
const char *const calls_of_other_machines[] = {"sigreturn"};
#elif defined(__aarch64__)
const char *const calls_of_other_machines[] = {
    "poll", "select", "dup2", "time", "alarm", "pause", "getpgrp", "sigreturn"};
#elif defined(__s390x__)
const char *const calls_of_other_machines[] = {"time"};
#endif

// An argument as the kernel reads an int: its low half.
int32_t int_argument(const seccomp_data &call, unsigned i) {
  return static_cast<int32_t>(static_cast<uint32_t>(call.args[i]));
}

// What a confined run may call, written here apart from the program's
// table and reviewed: a call added to that table, or a check dropped from
// it, fails the walk below until this list is changed with it on purpose.
struct allowed_call {
  long number;
  const char *name;
  bool (*allows)(const seccomp_data &call, int32_t pid);
  uint32_t answer = SECCOMP_RET_ALLOW;
};
constexpr auto any_arguments = [](const seccomp_data &, int32_t) {
  return true;
};
constexpr auto own_process = [](const seccomp_data &c, int32_t pid) {
  return int_argument(c, 0) == pid;
};
constexpr auto calling_process = [](const seccomp_data &c, int32_t) {
  return int_argument(c, 0) == 0;
};
constexpr auto not_executable = [](const seccomp_data &c, int32_t) {
  return (int_argument(c, 2) & PROT_EXEC) == 0;
};
// A clock of the system, or the caller's own CPU clocks; not another
// process's or thread's CPU clock, whose ids are negative.
constexpr auto system_clock = [](const seccomp_data &c, int32_t) {
  return int_argument(c, 0) >= CLOCK_REALTIME &&
         int_argument(c, 0) <= CLOCK_TAI;
};
#define CALL(name) SYS_##name, #name
const allowed_call allowed_calls[] = {
    {CALL(read), any_arguments},
    {CALL(readv), any_arguments},
    {CALL(write), any_arguments},
    {CALL(writev), any_arguments},
    {CALL(pread64), any_arguments},
    {CALL(pwrite64), any_arguments},
    {CALL(preadv), any_arguments},
    {CALL(pwritev), any_arguments},
#if defined(SYS_poll)
    {CALL(poll), any_arguments},
#endif
    {CALL(ppoll), any_arguments},
#if defined(SYS_select)
    {CALL(select), any_arguments},
#endif
    {CALL(pselect6), any_arguments},
    {CALL(fstat), any_arguments},
    {CALL(newfstatat),
     [](const seccomp_data &c, int32_t) {
       return int_argument(c, 3) == AT_EMPTY_PATH;
     }},
    {CALL(lseek), any_arguments},
    {CALL(close), any_arguments},
    {CALL(dup), any_arguments},
#if defined(SYS_dup2)
    {CALL(dup2), any_arguments},
#endif
    {CALL(dup3), any_arguments},
    {CALL(fsync), any_arguments},
    {CALL(fdatasync), any_arguments},
    {CALL(fcntl),
     [](const seccomp_data &c, int32_t) {
       for (const int command : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD,
                                 F_DUPFD_CLOEXEC, F_GETPIPE_SZ, F_SETPIPE_SZ})
         if (int_argument(c, 1) == command) return true;
       return false;
     }},
    {CALL(ioctl),
     [](const seccomp_data &c, int32_t) {
       for (const unsigned request :
            {TCGETS, TIOCGWINSZ, FIONREAD, FIONBIO, FIOCLEX, FIONCLEX})
         if (static_cast<uint32_t>(c.args[1]) == request) return true;
       return false;
     }},
#if defined(__s390x__)
    // Its arguments are in memory, out of the filter's reach.
    {CALL(mmap), any_arguments},
#else
    {CALL(mmap), not_executable},
#endif
    {CALL(mprotect), not_executable},
    {CALL(mremap),
     [](const seccomp_data &c, int32_t) {
       return (int_argument(c, 3) & (MREMAP_FIXED | MREMAP_DONTUNMAP)) == 0;
     }},
    {CALL(madvise), any_arguments},
    {CALL(mincore), any_arguments},
    {CALL(munmap), any_arguments},
    {CALL(brk), any_arguments},
    {CALL(getrandom), any_arguments},
    {CALL(getpid), any_arguments},
    {CALL(gettid), any_arguments},
    {CALL(getppid), any_arguments},
    {CALL(getuid), any_arguments},
    {CALL(geteuid), any_arguments},
    {CALL(getgid), any_arguments},
    {CALL(getegid), any_arguments},
    {CALL(getgroups), any_arguments},
    {CALL(getresuid), any_arguments},
    {CALL(getresgid), any_arguments},
#if defined(SYS_getpgrp)
    {CALL(getpgrp), any_arguments},
#endif
    {CALL(getpgid), calling_process},
    {CALL(getsid), calling_process},
    {CALL(getrusage), any_arguments},
    {CALL(times), any_arguments},
    {CALL(getrlimit), any_arguments},
    {CALL(prlimit64),
     [](const seccomp_data &c, int32_t) {
       return int_argument(c, 0) == 0 && c.args[2] == 0;
     }},
    {CALL(uname), any_arguments},
    {CALL(prctl),
     [](const seccomp_data &c, int32_t) {
       return int_argument(c, 0) == PR_SET_NAME ||
              int_argument(c, 0) == PR_GET_NAME;
     }},
    {CALL(clock_gettime), system_clock},
    {CALL(clock_getres), system_clock},
    {CALL(clock_nanosleep), system_clock},
    {CALL(gettimeofday), any_arguments},
#if defined(SYS_time)
    {CALL(time), any_arguments},
#endif
    {CALL(nanosleep), any_arguments},
    {CALL(getitimer), any_arguments},
    {CALL(setitimer), any_arguments},
#if defined(SYS_alarm)
    {CALL(alarm), any_arguments},
    {CALL(pause), any_arguments},
#endif
    {CALL(rt_sigaction), any_arguments},
    {CALL(rt_sigprocmask), any_arguments},
    {CALL(rt_sigpending), any_arguments},
    {CALL(rt_sigsuspend), any_arguments},
    {CALL(sigaltstack), any_arguments},
    {CALL(tgkill), own_process},
    {CALL(kill), own_process},
    // A thread, never a process; clone3, whose flags the filter cannot
    // read, fails as if the kernel lacked it.
    {CALL(clone),
     [](const seccomp_data &c, int32_t) {
       return (c.args[clone_flags] & CLONE_THREAD) != 0;
     }},
    {CALL(clone3), any_arguments, SECCOMP_RET_ERRNO | ENOSYS},
    {CALL(futex), any_arguments},
    {CALL(sched_yield), any_arguments},
    {CALL(set_robust_list), any_arguments},
    {CALL(rseq), any_arguments},
    {CALL(exit), any_arguments},
    {CALL(exit_group), any_arguments},
    {CALL(restart_syscall), any_arguments},
    {CALL(rt_sigreturn), any_arguments},
#if defined(SYS_sigreturn)
    // s390x's return from a handler installed without SA_SIGINFO.
    {CALL(sigreturn), any_arguments},
#endif
    // What strace gives a call that it skips to inject a fault.
    {skipped_call, "", any_arguments},
};
#undef CALL

// Over every call number of both ABIs (and x32's numbers on x86-64), with
// arguments on each side of every check: the filter allows what the list
// above allows, and ends the process at anything else. The first and third
// arguments, which checks take together, in every pairing; the second and
// fourth each in turn.
TEST(filter, allows_the_reviewed_list_and_nothing_else) {
  constexpr int32_t pid = 4242;
  const confinement_filter filter = confinement_for(pid);
  const auto allowed = [](long number) -> const allowed_call * {
    for (const allowed_call &call : allowed_calls)
      if (call.number == number) return &call;
    return nullptr;
  };
  const uint64_t high = uint64_t{1} << 32;
  // Negative clock ids are other processes' CPU clocks: pid 1's, and
  // thread 1's.
  const auto cpu_clock_of = [](int32_t id, int32_t type) {
    return static_cast<uint64_t>(int64_t{(~id) * 8 + type});
  };
  const uint64_t first[] = {0,
                            1,
                            2,
                            PR_SET_NAME,
                            PR_GET_NAME,
                            CLOCK_TAI,
                            CLOCK_TAI + 1,
                            pid,
                            pid + 1,
                            high | 1,
                            high | pid,
                            cpu_clock_of(1, 2),
                            cpu_clock_of(1, 6),
                            CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND |
                                CLONE_THREAD | CLONE_SYSVSEM,
                            CLONE_VM | CLONE_VFORK | SIGCHLD};
  const uint64_t second[] = {0,
                             F_GETFD,
                             F_SETFD,
                             F_GETFL,
                             F_SETFL,
                             F_GETLK,
                             F_SETLK,
                             F_SETOWN,
                             F_DUPFD_CLOEXEC,
                             F_SETPIPE_SZ,
                             F_GETPIPE_SZ,
                             F_SETPIPE_SZ + 2,
                             TCGETS,
                             TCSETS,
                             TIOCGWINSZ,
                             TIOCSTI,
                             FIONREAD,
                             FIONBIO,
                             FIOCLEX,
                             FIONCLEX,
                             high | F_GETFL};
  const uint64_t third[] = {0,
                            1,
                            PROT_READ | PROT_WRITE,
                            PROT_EXEC,
                            PROT_READ | PROT_EXEC,
                            high,
                            high | PROT_READ};
  const uint64_t fourth[] = {0,
                             AT_EMPTY_PATH,
                             AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
                             AT_SYMLINK_NOFOLLOW,
                             MREMAP_MAYMOVE,
                             MREMAP_MAYMOVE | MREMAP_FIXED,
                             MREMAP_MAYMOVE | MREMAP_DONTUNMAP,
                             high | AT_EMPTY_PATH};
  std::vector<std::pair<uint64_t, uint64_t>> second_and_fourth;
  for (const uint64_t arg1 : second) second_and_fourth.push_back({arg1, 0});
  for (const uint64_t arg3 : fourth) second_and_fourth.push_back({0, arg3});
  std::vector<long> numbers;
  for (long number = 0; number < 1024; ++number) numbers.push_back(number);
  numbers.insert(numbers.end(),
                 {-1, -2, UINT16_MAX, UINT16_MAX + 1, INT32_MAX, INT32_MIN});
#if defined(__x86_64__)
  const long abis[] = {0, __X32_SYSCALL_BIT};
#else
  const long abis[] = {0};
#endif
  for (const uint32_t arch : {own_arch, other_arch})
    for (const long number : numbers)
      for (const long abi : abis)
        for (const uint64_t arg0 : first)
          for (const uint64_t arg2 : third)
            for (const auto &[arg1, arg3] : second_and_fourth) {
              seccomp_data call{};
              call.nr = static_cast<int>(number < 0 ? number : number | abi);
              call.arch = arch;
              call.args[0] = arg0;
              call.args[1] = arg1;
              call.args[2] = arg2;
              call.args[3] = arg3;
              const allowed_call *const listed = allowed(call.nr);
              const bool allow = arch == own_arch && listed != nullptr &&
                                 listed->allows(call, pid);
              ASSERT_EQ(filter_answer(filter, call),
                        allow ? listed->answer : SECCOMP_RET_KILL_PROCESS)
                  << "call " << call.nr << ", arch " << arch << ", arguments "
                  << arg0 << ", " << arg1 << ", " << arg2 << ", " << arg3;
            }
}

// The README's Confinement names each call of the list above, in its
// list of what the filter allows, and no other but those of the other
// machines.
TEST(filter, the_readme_names_the_reviewed_list) {
  std::ifstream file(PROGRAM_SOURCE_DIR "/README.md");
  const std::string readme{std::istreambuf_iterator<char>(file), {}};
  const std::size_t start = readme.find("\n## Confinement\n");
  const std::size_t end = readme.find("\nNone of them", start);
  ASSERT_NE(end, std::string::npos);
  const std::string list = readme.substr(start, end - start);
  const std::regex name("`([a-z_0-9]+)`");
  std::set<std::string> named;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), name);
       it != std::sregex_iterator(); ++it)
    named.insert((*it)[1]);
  for (const allowed_call &call : allowed_calls)
    EXPECT_TRUE(*call.name == '\0' || named.erase(call.name) == 1)
        << "README.md leaves out " << call.name;
  for (const char *call : calls_of_other_machines) named.erase(call);
  for (const std::string &call : named)
    ADD_FAILURE() << "README.md names " << call << ", which is not allowed";
}

#if defined(__x86_64__)
// getpid through the i386 entry, whose number 20 is writev's on x86-64:
// only the check of the architecture tells the two apart.
long i386_getpid() {
  long pid = 20;
  asm volatile("int $0x80" : "+a"(pid) : : "r8", "r9", "r10", "r11", "memory");
  return pid;
}

// Whether this kernel runs i386 calls at all; where it does not, int 0x80
// faults before any filter sees it.
bool kernel_runs_i386_calls() {
  const pid_t child = fork();
  if (child == 0) _exit(i386_getpid() == getpid() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

[[noreturn]] void confine_then(void (*call)()) {
  confine();
  call();
  _exit(0);
}

// Each by its number, as no C library would turn it into an allowed one.
TEST(confine, a_call_outside_the_filter_ends_the_process_with_sigsys) {
  static char page[4096] __attribute__((aligned(4096)));
  static struct stat st;
  const struct {
    const char *what;
    void (*call)();
  } cases[] = {
#if defined(SYS_open)
    {"open", [] { syscall(SYS_open, "/dev/null", O_RDONLY); }},
#endif
    {"openat", [] { syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY); }},
    {"ioctl that types into a terminal",
     [] { syscall(SYS_ioctl, STDIN_FILENO, TIOCSTI, page); }},
    {"socket", [] { syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0); }},
    {"socketpair",
     [] {
       static int fds[2];
       syscall(SYS_socketpair, AF_UNIX, SOCK_STREAM, 0, fds);
     }},
#if defined(SYS_unlink)
    {"unlink", [] { syscall(SYS_unlink, "/nonexistent"); }},
#endif
    {"unlinkat", [] { syscall(SYS_unlinkat, AT_FDCWD, "/nonexistent", 0); }},
    {"execve",
     [] {
       char *const argv[] = {nullptr};
       syscall(SYS_execve, "/bin/true", argv, argv);
     }},
#if defined(SYS_fork)
    {"fork", [] { syscall(SYS_fork); }},
#endif
#if defined(__s390x__)
    {"clone of a process", [] { syscall(SYS_clone, 0, SIGCHLD, 0, 0, 0); }},
#else
    {"clone of a process", [] { syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); }},
#endif
    {"mprotect",
     [] { syscall(SYS_mprotect, page, sizeof page, PROT_READ | PROT_EXEC); }},
#if !defined(__s390x__)
    {"mmap of executable memory",
     [] {
       syscall(SYS_mmap, nullptr, 4096, PROT_READ | PROT_EXEC,
               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
     }},
#endif
    {"mremap to a fixed address",
     [] {
       syscall(SYS_mremap, page, sizeof page, sizeof page,
               MREMAP_MAYMOVE | MREMAP_FIXED, page + sizeof page);
     }},
    {"newfstatat of a path",
     [] { syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &st, 0); }},
    {"statx of a path",
     [] {
       static char buffer[256];
       syscall(SYS_statx, AT_FDCWD, "/etc/passwd", 0, 0x7ff, buffer);
     }},
    {"fcntl that locks",
     [] {
       static flock lock{};
       syscall(SYS_fcntl, STDOUT_FILENO, F_SETLK, &lock);
     }},
    {"fcntl that names an owner for SIGIO",
     [] { syscall(SYS_fcntl, STDOUT_FILENO, F_SETOWN, 1); }},
    {"the CPU clock of process 1",
     [] {
       static timespec t;
       syscall(SYS_clock_gettime, (~1) * 8 + 2, &t);
     }},
    {"kill of another process", [] { syscall(SYS_kill, 1, 0); }},
    {"kill of the process group", [] { syscall(SYS_kill, 0, 0); }},
    {"tgkill of another process",
     [] { syscall(SYS_tgkill, getppid(), getppid(), 0); }},
    {"the session of another process", [] { syscall(SYS_getsid, 1); }},
    {"a new limit",
     [] {
       static rlimit limit{};
       syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, &limit, nullptr);
     }},
    {"prctl", [] { syscall(SYS_prctl, PR_SET_DUMPABLE, 1, 0, 0, 0); }},
    {"ptrace", [] { syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0); }},
    {"chdir", [] { syscall(SYS_chdir, "/"); }},
#if defined(__x86_64__)
    {"read through the x32 entry",
     [] { syscall(__X32_SYSCALL_BIT | SYS_read, STDIN_FILENO, page, 0); }},
#endif
  };
  for (const auto &c : cases)
    EXPECT_EXIT(confine_then(c.call), testing::KilledBySignal(SIGSYS), "")
        << c.what;
#if defined(__x86_64__)
  if (kernel_runs_i386_calls()) {
    EXPECT_EXIT(confine_then([] { i386_getpid(); }),
                testing::KilledBySignal(SIGSYS), "")
        << "a call through the i386 entry";
  }
#endif
}

// What a run makes, through the C library as the program calls it, with
// the standard streams as a run has them: input from a file, output into
// a pipe; and what the C library may make on the way.
[[noreturn]] void make_the_calls_of_a_run(int file, const int pipe_fds[2]) {
  dup2(file, STDIN_FILENO);
  dup2(pipe_fds[1], STDOUT_FILENO);
  confine();
  char byte = 0;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  void *const region = mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  sigset_t signals;
  sigemptyset(&signals);
  timespec now{};
  unsigned char random[16];
  const bool run =
      write(STDOUT_FILENO, "x", 1) == 1 && poll(&ready, 1, -1) == 1 &&
      read(pipe_fds[0], &byte, 1) == 1 && byte == 'x' &&
      input_is_regular_file() && lseek(STDIN_FILENO, 0, SEEK_CUR) == 0 &&
      fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 17) == 1 << 17 &&
      fcntl(STDOUT_FILENO, F_GETPIPE_SZ) == 1 << 17 && region != MAP_FAILED &&
      madvise(region, 4096, MADV_DONTNEED) == 0;
  // By number where the C library may answer from the vDSO or a cache.
  const bool library =
      munmap(region, 4096) == 0 && syscall(SYS_brk, 0) != 0 &&
      syscall(SYS_getrandom, random, sizeof random, 0) == sizeof random &&
      syscall(SYS_getpid) == getpid() && syscall(SYS_gettid) == gettid() &&
      syscall(SYS_clock_gettime, CLOCK_MONOTONIC, &now) == 0 &&
      syscall(SYS_gettimeofday, nullptr, nullptr) == 0 &&
#if defined(SYS_time)
      syscall(SYS_time, nullptr) > 0 &&
#endif
      sigprocmask(SIG_BLOCK, &signals, nullptr) == 0 &&
      syscall(SYS_tgkill, getpid(), gettid(), 0) == 0 && syscall(-1) == -1 &&
      errno == ENOSYS;
  _exit(run && library ? 0 : 1);
}

TEST(confine, the_calls_of_a_run_and_its_library_go_through) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  char path[] = "/tmp/program-unit-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  EXPECT_EXIT(make_the_calls_of_a_run(file, pipe_fds),
              testing::ExitedWithCode(0), "");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(file);
}

// What libraries call through the C library at exit, in a signal handler
// or in a thread of their own, each in a confined child: each goes through
// (its result, where it has one that tells, as it should be).
void on_signal(int) {}
void *in_a_thread(void *) { return nullptr; }

TEST(confine, what_libraries_call_through_the_c_library_goes_through) {
  static struct stat st;
  char path[] = "/tmp/program-unit-XXXXXX";
  static int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  const struct {
    const char *what;
    bool (*call)();
  } cases[] = {
      {"fstat", [] { return fstat(STDOUT_FILENO, &st) == 0; }},
      {"close of a duplicate", [] { return close(dup(STDOUT_FILENO)) == 0; }},
      {"dup2, dup3",
       [] {
         return dup2(STDOUT_FILENO, 40) == 40 &&
                dup3(STDOUT_FILENO, 41, O_CLOEXEC) == 41;
       }},
      {"fcntl of the flags",
       [] {
         const int flags = fcntl(STDOUT_FILENO, F_GETFL);
         return flags >= 0 && fcntl(STDOUT_FILENO, F_SETFL, flags) == 0 &&
                fcntl(STDOUT_FILENO, F_SETFD, FD_CLOEXEC) == 0 &&
                fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 42) >= 42;
       }},
      {"isatty and a window size",
       [] {
         winsize size{};
         return isatty(STDIN_FILENO) >= 0 &&
                ioctl(STDIN_FILENO, TIOCGWINSZ, &size) >= -1;
       }},
      {"pread, pwrite, fsync, fdatasync of a file",
       [] {
         char byte = 0;
         return pwrite(file, "x", 1, 7) == 1 && pread(file, &byte, 1, 7) == 1 &&
                byte == 'x' && fsync(file) == 0 && fdatasync(file) == 0;
       }},
      {"signal, sigaction, sigaltstack, raise",
       [] {
         static char stack[1 << 16];
         const stack_t alternate{stack, 0, sizeof stack};
         struct sigaction action {};
         action.sa_handler = on_signal;
         return signal(SIGUSR1, on_signal) != SIG_ERR &&
                sigaction(SIGUSR2, &action, nullptr) == 0 &&
                sigaltstack(&alternate, nullptr) == 0 && raise(SIGUSR1) == 0 &&
                kill(getpid(), SIGUSR2) == 0;
       }},
      {"sleeps",
       [] {
         const timespec moment{0, 1000};
         return nanosleep(&moment, nullptr) == 0 &&
                clock_nanosleep(CLOCK_MONOTONIC, 0, &moment, nullptr) == 0 &&
                usleep(1) == 0;
       }},
      {"its own CPU clocks, and a clock's resolution",
       [] {
         timespec t{};
         return syscall(SYS_clock_gettime, CLOCK_PROCESS_CPUTIME_ID, &t) == 0 &&
                syscall(SYS_clock_gettime, CLOCK_THREAD_CPUTIME_ID, &t) == 0 &&
                clock_getres(CLOCK_BOOTTIME, &t) == 0;
       }},
      {"timers",
       [] {
         const itimerval none{};
         itimerval old{};
         return setitimer(ITIMER_PROF, &none, &old) == 0 &&
                getitimer(ITIMER_REAL, &old) == 0 && alarm(0) == 0;
       }},
      {"a realloc that moves a large block",
       [] {
         void *block = std::malloc(std::size_t{1} << 20);
         block = std::realloc(block, std::size_t{8} << 20);
         std::free(block);
         return block != nullptr;
       }},
      {"mprotect and mincore of its own memory",
       [] {
         static char page[4096] __attribute__((aligned(4096)));
         unsigned char resident = 0;
         return mprotect(page, sizeof page, PROT_READ) == 0 &&
                mincore(page, sizeof page, &resident) == 0;
       }},
      {"its ids",
       [] {
         uid_t r, e, saved;
         gid_t gr, ge, gsaved;
         getuid(), geteuid(), getgid(), getegid();  // they cannot fail
         // A parent or session leader outside the process's pid namespace
         // is 0, as under a container's init: what counts is no failure.
         return getgroups(0, nullptr) >= 0 && getresuid(&r, &e, &saved) == 0 &&
                getresgid(&gr, &ge, &gsaved) == 0 && getppid() >= 0 &&
                getpgrp() == getpgid(0) && getsid(0) >= 0;
       }},
      {"its limits and use of resources",
       [] {
         rusage use{};
         tms times_now{};
         rlimit limit{};
         return getrusage(RUSAGE_SELF, &use) == 0 && times(&times_now) != -1 &&
                getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
                syscall(SYS_getrlimit, RLIMIT_STACK, &limit) == 0;
       }},
      {"uname, sched_yield",
       [] {
         utsname name{};
         return uname(&name) == 0 && sched_yield() == 0;
       }},
      {"a thread, started and joined",
       [] {
         pthread_t thread;
         return pthread_create(&thread, nullptr, in_a_thread, nullptr) == 0 &&
                pthread_join(thread, nullptr) == 0;
       }},
      {"clone3, which fails as if the kernel lacked it",
       [] { return syscall(SYS_clone3, nullptr, 0) == -1 && errno == ENOSYS; }},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(
        {
          confine();
          _exit(c.call() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "")
        << c.what;
}

// strace's skipped call, as the C library makes it (number -1, which the
// kernel may cut to its number's width): answered with ENOSYS, doing
// nothing, confined as unconfined.
[[noreturn]] void make_the_skipped_call(bool confined) {
  if (confined) confine();
  errno = 0;
  const long result = syscall(-1);
  _exit(result == -1 && errno == ENOSYS ? 0 : 1);
}

TEST(confine, the_skipped_call_answers_enosys_confined_as_unconfined) {
  for (const bool confined : {false, true})
    EXPECT_EXIT(make_the_skipped_call(confined), testing::ExitedWithCode(0), "")
        << (confined ? "confined" : "unconfined");
}

// A failed check of the C library's (a stack protector's, a fortified
// function's) ends in abort: that it still reads as one.
TEST(confine, abort_ends_the_process_with_sigabrt) {
  EXPECT_EXIT(confine_then([] { std::abort(); }),
              testing::KilledBySignal(SIGABRT), "");
}

// Where the kernel refuses the filter (an emulator, a kernel without
// seccomp filters; here a filter already in place that refuses another),
// the run goes on unconfined: it can still open a file.
[[noreturn]] void confine_where_refused() {
  sock_filter refuse[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_seccomp, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{std::size(refuse), refuse};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    _exit(2);
  confine();
  _exit(open("/dev/null", O_RDONLY) >= 0 ? 0 : 1);
}

TEST(confine, a_refused_filter_leaves_the_run_unconfined) {
  EXPECT_EXIT(confine_where_refused(), testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
