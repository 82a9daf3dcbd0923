// The seccomp filter, built by the program's own code: its answer for
// every call number against a reviewed list of what a confined run may
// call (suite filter), and the calls themselves made in confined children
// (suite confinement), which need the kernel's filters: an emulator that
// refuses them (qemu-user) runs the first alone, and tests/vm.sh both in a
// real kernel. Part of the unit tests: no program is run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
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

// The architectures as this test knows them, apart from the program's
// table: the one the filter is for, the other ABI that the same kernel
// runs (whose calls the filter must refuse), and the number that strace's
// skipped call reaches the filter with.
#if defined(__x86_64__)
constexpr uint32_t own_arch = AUDIT_ARCH_X86_64, other_arch = AUDIT_ARCH_I386;
constexpr long skipped_call = -1;
#elif defined(__aarch64__)
constexpr uint32_t own_arch = AUDIT_ARCH_AARCH64, other_arch = AUDIT_ARCH_ARM;
constexpr long skipped_call = -1;
#elif defined(__s390x__)
constexpr uint32_t own_arch = AUDIT_ARCH_S390X, other_arch = AUDIT_ARCH_S390;
// The kernel keeps the low 16 bits of a call's number.
constexpr long skipped_call = UINT16_MAX;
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
  bool (*allows)(const seccomp_data &call, int32_t pid);
};
constexpr auto any_arguments = [](const seccomp_data &, int32_t) {
  return true;
};
const allowed_call allowed_calls[] = {
    {SYS_read, any_arguments},
    {SYS_readv, any_arguments},
    {SYS_write, any_arguments},
    {SYS_writev, any_arguments},
#if defined(SYS_poll)
    {SYS_poll, any_arguments},
#endif
    {SYS_ppoll, any_arguments},
    {SYS_fstat,
     [](const seccomp_data &c, int32_t) {
       return int_argument(c, 0) == 0 || int_argument(c, 0) == 1;
     }},
    {SYS_lseek,
     [](const seccomp_data &c, int32_t) { return int_argument(c, 0) == 0; }},
    {SYS_fcntl,
     [](const seccomp_data &c, int32_t) {
       return int_argument(c, 0) == 1 && (int_argument(c, 1) == F_GETPIPE_SZ ||
                                          int_argument(c, 1) == F_SETPIPE_SZ);
     }},
#if defined(__s390x__)
    // Its arguments are in memory, out of the filter's reach.
    {SYS_mmap, any_arguments},
#else
    {SYS_mmap, [](const seccomp_data &c,
                  int32_t) { return (int_argument(c, 2) & PROT_EXEC) == 0; }},
#endif
    {SYS_madvise, any_arguments},
    {SYS_munmap, any_arguments},
    {SYS_brk, any_arguments},
    {SYS_getrandom, any_arguments},
    {SYS_getpid, any_arguments},
    {SYS_gettid, any_arguments},
    {SYS_clock_gettime, any_arguments},
    {SYS_gettimeofday, any_arguments},
#if defined(SYS_time)
    {SYS_time, any_arguments},
#endif
    {SYS_rt_sigprocmask, any_arguments},
    {SYS_tgkill, [](const seccomp_data &c,
                    int32_t pid) { return int_argument(c, 0) == pid; }},
    {SYS_exit, any_arguments},
    {SYS_exit_group, any_arguments},
    {SYS_restart_syscall, any_arguments},
    {SYS_rt_sigreturn, any_arguments},
    // What strace gives a call that it skips to inject a fault.
    {skipped_call, any_arguments},
};

// Over every call number of both architectures (and x32's numbers on
// x86-64), with arguments on each side of every check: the filter allows
// what the list above allows, and ends the process at anything else.
TEST(filter, allows_the_reviewed_list_and_nothing_else) {
  constexpr int32_t pid = 4242;
  const confinement_filter filter = confinement_for(pid);
  const auto allowed = [](long number) -> const allowed_call * {
    for (const allowed_call &call : allowed_calls)
      if (call.number == number) return &call;
    return nullptr;
  };
  const uint64_t high = uint64_t{1} << 32;
  const uint64_t first[] = {0, 1, 2, pid, pid + 1, high | 1, high | pid};
  const uint64_t second[] = {0, F_GETPIPE_SZ, F_SETPIPE_SZ, F_SETFL,
                             high | F_GETPIPE_SZ};
  const uint64_t third[] = {0, PROT_READ | PROT_WRITE, PROT_EXEC,
                            PROT_READ | PROT_EXEC, high | PROT_READ};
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
          for (const uint64_t arg1 : second)
            for (const uint64_t arg2 : third) {
              seccomp_data call{};
              call.nr = static_cast<int>(number < 0 ? number : number | abi);
              call.arch = arch;
              call.args[0] = arg0;
              call.args[1] = arg1;
              call.args[2] = arg2;
              const allowed_call *const listed = allowed(call.nr);
              const bool allow = arch == own_arch && listed != nullptr &&
                                 listed->allows(call, pid);
              ASSERT_EQ(filter_answer(filter, call),
                        allow ? SECCOMP_RET_ALLOW : SECCOMP_RET_KILL_PROCESS)
                  << "call " << call.nr << ", arch " << arch << ", arguments "
                  << arg0 << ", " << arg1 << ", " << arg2;
            }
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
TEST(confinement, a_call_outside_the_filter_ends_the_process_with_sigsys) {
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
    {"ioctl", [] { syscall(SYS_ioctl, STDIN_FILENO, TCGETS, page); }},
    {"socket", [] { syscall(SYS_socket, AF_UNIX, SOCK_STREAM, 0); }},
    {"execve",
     [] {
       char *const argv[] = {nullptr};
       syscall(SYS_execve, "/bin/true", argv, argv);
     }},
    {"mprotect",
     [] { syscall(SYS_mprotect, page, sizeof page, PROT_READ | PROT_EXEC); }},
#if !defined(__s390x__)
    {"mmap of executable memory",
     [] {
       syscall(SYS_mmap, nullptr, 4096, PROT_READ | PROT_EXEC,
               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
     }},
#endif
    {"newfstatat of a path",
     [] { syscall(SYS_newfstatat, AT_FDCWD, "/etc/passwd", &st, 0); }},
    {"statx of a path",
     [] {
       static char buffer[256];
       syscall(SYS_statx, AT_FDCWD, "/etc/passwd", 0, 0x7ff, buffer);
     }},
    {"fstat of another descriptor",
     [] { syscall(SYS_fstat, STDERR_FILENO, &st); }},
    {"lseek of standard output",
     [] { syscall(SYS_lseek, STDOUT_FILENO, 0, SEEK_CUR); }},
    {"fcntl of another command",
     [] { syscall(SYS_fcntl, STDOUT_FILENO, F_SETFL, O_NONBLOCK); }},
    {"fcntl of another descriptor",
     [] { syscall(SYS_fcntl, STDIN_FILENO, F_GETPIPE_SZ); }},
    {"kill", [] { syscall(SYS_kill, getpid(), 0); }},
    {"tgkill of another process",
     [] { syscall(SYS_tgkill, getppid(), getppid(), 0); }},
    {"ptrace", [] { syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0); }},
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

TEST(confinement, the_calls_of_a_run_and_its_library_go_through) {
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

// strace's skipped call, as the C library makes it (number -1, which the
// kernel may cut to its number's width): answered with ENOSYS, doing
// nothing, confined as unconfined.
[[noreturn]] void make_the_skipped_call(bool confined) {
  if (confined) confine();
  errno = 0;
  const long result = syscall(-1);
  _exit(result == -1 && errno == ENOSYS ? 0 : 1);
}

TEST(confinement, the_skipped_call_answers_enosys_confined_as_unconfined) {
  for (const bool confined : {false, true})
    EXPECT_EXIT(make_the_skipped_call(confined), testing::ExitedWithCode(0), "")
        << (confined ? "confined" : "unconfined");
}

// A failed check of the C library's (a stack protector's, a fortified
// function's) ends in abort: that it still reads as one.
TEST(confinement, abort_ends_the_process_with_sigabrt) {
  EXPECT_EXIT(confine_then([] { std::abort(); }),
              testing::KilledBySignal(SIGABRT), "");
}

// Where the kernel refuses the filter (an emulator, a kernel without
// seccomp filters; here a filter already in place that refuses another),
// the run goes on unconfined: it can still open a file.
[[noreturn]] void confine_where_refused() {
  // The low half of a 64-bit argument is its second word on a big-endian
  // machine.
  constexpr uint32_t first_argument_low_half =
      offsetof(seccomp_data, args) +
      (std::endian::native == std::endian::big ? sizeof(uint32_t) : 0);
  sock_filter refuse[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prctl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, first_argument_low_half),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_SECCOMP, 0, 1),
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

TEST(confinement, a_refused_filter_leaves_the_run_unconfined) {
  EXPECT_EXIT(confine_where_refused(), testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
