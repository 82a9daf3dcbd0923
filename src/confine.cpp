#include "confine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(PROGRAM_HAS_CONFINEMENT)
#include <linux/audit.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <concepts>
#include <cstddef>
#include <ctime>
#include <iterator>
#include <tuple>

// The entry points of the runtimes that instrumented code calls, each
// defined only where its runtime is linked in: a weak reference to it is
// null otherwise. Their names are the runtimes' own, reserved as they are.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
// gcov's (GCC's --coverage, -fprofile-arcs, -fprofile-generate): each
// instrumented unit registers its counters with it as it starts.
[[gnu::weak]] void __gcov_init();
// clang's --coverage: the same, in its profile runtime.
[[gnu::weak]] void llvm_gcov_init();
// clang's profile runtime (-fprofile-instr-generate, -fprofile-generate),
// which each instrumented unit refers to, to have it linked.
[[gnu::weak]] extern int __llvm_profile_runtime;
// gprof's start (-pg), which only gcrt1.o defines.
[[gnu::weak]] void __gmon_start__();
// What every sanitizer's runtime exports, and what UndefinedBehaviorSanitizer's
// checks of pointers call where its runtime is linked in statically.
[[gnu::weak]] void __sanitizer_set_report_path();
[[gnu::weak]] void __ubsan_handle_type_mismatch_v1();
[[gnu::weak]] void __ubsan_handle_type_mismatch_v1_abort();
}
// NOLINTEND(bugprone-reserved-identifier)

namespace program {

bool instrumented() {
  return &__gcov_init != nullptr || &llvm_gcov_init != nullptr ||
         &__llvm_profile_runtime != nullptr || &__gmon_start__ != nullptr ||
         &__sanitizer_set_report_path != nullptr ||
         &__ubsan_handle_type_mismatch_v1 != nullptr ||
         &__ubsan_handle_type_mismatch_v1_abort != nullptr;
}

#if defined(PROGRAM_HAS_CONFINEMENT)

namespace {

// ---------------------------------------------------------------------------
// What is particular to each machine confined, and only here: the
// architecture that the kernel names in each call (a call through another
// ABI of the same kernel, i386, AArch32 or 31-bit s390, names another;
// one through x32 has a number with __X32_SYSCALL_BIT set, which is no
// row's), the number that strace's skipped call reaches the filter with,
// where the halves of a 64-bit argument lie in struct seccomp_data,
// whether mmap's arguments can be checked, which argument of clone holds
// its flags, and the calls that a machine lacks. The numbers themselves
// come from each one's <sys/syscall.h>.
namespace machine {
#if defined(__x86_64__)
constexpr uint32_t architecture = AUDIT_ARCH_X86_64;
constexpr uint32_t skipped_call = UINT32_MAX;  // -1
constexpr bool mmap_arguments_in_registers = true;
constexpr uint8_t clone_flags = 0;
#elif defined(__aarch64__)
constexpr uint32_t architecture = AUDIT_ARCH_AARCH64;
constexpr uint32_t skipped_call = UINT32_MAX;
constexpr bool mmap_arguments_in_registers = true;
constexpr uint8_t clone_flags = 0;
#elif defined(__s390x__)
constexpr uint32_t architecture = AUDIT_ARCH_S390X;
// The kernel keeps only the low 16 bits of a call's number.
constexpr uint32_t skipped_call = UINT16_MAX;
// mmap takes a pointer to its arguments, which a filter cannot follow:
// executable mappings cannot be refused there (mprotect's and mremap's
// still are).
constexpr bool mmap_arguments_in_registers = false;
// clone takes the new stack first.
constexpr uint8_t clone_flags = 1;
#endif
constexpr uint32_t low_half =
    std::endian::native == std::endian::little ? 0 : 4;
constexpr uint32_t high_half = 4 - low_half;
}  // namespace machine
// A call that a machine lacks (aarch64 has none of the older forms,
// s390x no time, x86-64 and aarch64 no sigreturn but rt_sigreturn) is
// this number in the table, and no row of the filter.
constexpr unsigned not_a_call = UINT32_MAX - 1;
#if !defined(SYS_poll)
#define SYS_poll not_a_call
#endif
#if !defined(SYS_select)
#define SYS_select not_a_call
#endif
#if !defined(SYS_dup2)
#define SYS_dup2 not_a_call
#endif
#if !defined(SYS_time)
#define SYS_time not_a_call
#endif
#if !defined(SYS_alarm)
#define SYS_alarm not_a_call
#endif
#if !defined(SYS_pause)
#define SYS_pause not_a_call
#endif
#if !defined(SYS_getpgrp)
#define SYS_getpgrp not_a_call
#endif
#if !defined(SYS_sigreturn)
#define SYS_sigreturn not_a_call
#endif
// ---------------------------------------------------------------------------

// A build with one call left out of the table, for the test that a run
// which makes it dies (tests/vm.sh); the program's own leaves out none.
#if defined(PROGRAM_CONFINE_LEAVE_OUT)
constexpr unsigned left_out = PROGRAM_CONFINE_LEAVE_OUT;
#else
constexpr unsigned left_out = not_a_call;
#endif

// What a call's arguments must hold, where the filter checks them: one
// half of one argument (the low half holds all of an int, as the kernel
// reads it) is one of a few values, is below a bound, has none or any of
// some bits, or is the process's own id, which confine fills in.
struct argument_check {
  enum kind_t : uint8_t {
    one_of,
    below,
    none_of_bits,
    any_of_bits,
    own_process
  } kind = one_of;
  uint8_t argument = 0;
  bool high_half = false;
  // one_of: how many values, and the values; else the bound or the bits.
  uint8_t values = 0;
  std::array<uint32_t, 8> value = {};
};
template <std::integral... Values>
constexpr argument_check argument_is(uint8_t argument, Values... values) {
  static_assert(sizeof...(values) <=
                std::tuple_size_v<decltype(argument_check::value)>);
  return {argument_check::one_of,
          argument,
          false,
          static_cast<uint8_t>(sizeof...(values)),
          {static_cast<uint32_t>(values)...}};
}
constexpr argument_check argument_below(uint8_t argument, uint32_t bound) {
  return {argument_check::below, argument, false, 0, {bound}};
}
constexpr argument_check argument_has_none_of(uint8_t argument, uint32_t bits) {
  return {argument_check::none_of_bits, argument, false, 0, {bits}};
}
constexpr argument_check argument_has_any_of(uint8_t argument, uint32_t bits) {
  return {argument_check::any_of_bits, argument, false, 0, {bits}};
}
constexpr argument_check argument_is_own_process(uint8_t argument) {
  return {argument_check::own_process, argument, false, 1, {0}};
}
// A pointer argument that is null: both halves 0.
constexpr std::array<argument_check, 2> argument_is_null(uint8_t argument) {
  return {argument_check{argument_check::one_of, argument, false, 1, {0}},
          argument_check{argument_check::one_of, argument, true, 1, {0}}};
}

constexpr uint32_t allow = SECCOMP_RET_ALLOW;

struct confined_call {
  unsigned number;
  uint8_t checks = 0;
  std::array<argument_check, 3> check = {};
  // What the filter answers once the checks pass.
  uint32_t answer = allow;
};
template <std::same_as<argument_check>... Checks>
constexpr confined_call when(unsigned number, Checks... checks) {
  return {number, static_cast<uint8_t>(sizeof...(checks)), {checks...}};
}
constexpr confined_call when(unsigned number, argument_check check,
                             std::array<argument_check, 2> pair) {
  return {number, 3, {check, pair[0], pair[1]}};
}
// A call that fails with an error and does nothing.
constexpr confined_call failing(unsigned number, uint16_t error) {
  return {number, 0, {}, SECCOMP_RET_ERRNO | error};
}

// The clock ids that name a clock of the whole system, or of the calling
// process or thread (CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID);
// the others, negative, are the CPU clocks of other processes and
// threads by their ids.
constexpr uint32_t clocks_of_the_system = CLOCK_TAI + 1;

// Each call in every form that a C library may make it in (poll as
// ppoll, fstat as newfstatat), so that another C library does not turn a
// normal run into a kill. Beside what a run makes, what OpenBSD's
// pledge("stdio") allows that exists here and reaches nothing that the
// process does not hold already: no file, socket or process, and no
// memory made executable (README, Confinement, gives them by what they
// do). Those are what the C library, the loader and the libraries that
// tools preload call on the way: in a destructor at exit, in a signal
// handler, or in a thread of their own, which the filter confines too.
constexpr confined_call confined_calls[] = {
    // What a run makes. The stat of the input is a direct fstat
    // (input_is_regular_file).
    {SYS_read},
    {SYS_readv},
    {SYS_write},
    {SYS_writev},
    {SYS_ppoll},
    {SYS_fstat},
    {SYS_lseek},
    // The descriptor's flags, its duplicates, a pipe's size.
    when(SYS_fcntl, argument_is(1, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD,
                                F_DUPFD_CLOEXEC, F_GETPIPE_SZ, F_SETPIPE_SZ)),
    machine::mmap_arguments_in_registers
        ? when(SYS_mmap, argument_has_none_of(2, PROT_EXEC))
        : confined_call{SYS_mmap},
    {SYS_madvise},
    {SYS_exit},
    {SYS_exit_group},
    // What the kernel needs to resume a call that a signal interrupted (a
    // poll stopped by SIGSTOP), and to return from a handler.
    {SYS_restart_syscall},
    {SYS_rt_sigreturn},
    // Memory: malloc's, and realloc's moves of a large block (no fixed
    // address, so nothing mapped is replaced).
    {SYS_brk},
    {SYS_munmap},
    when(SYS_mprotect, argument_has_none_of(2, PROT_EXEC)),
    when(SYS_mremap, argument_has_none_of(3, MREMAP_FIXED | MREMAP_DONTUNMAP)),
    {SYS_mincore},
    // Descriptors already open. The C library's fstat is a newfstatat of
    // an empty path (AT_EMPTY_PATH), and a filter cannot tell an empty
    // path from another: with that flag a path is looked up, for its
    // metadata only (README, Confinement).
    {SYS_close},
    {SYS_dup},
    {SYS_dup3},
    when(SYS_newfstatat, argument_is(3, AT_EMPTY_PATH)),
    {SYS_pread64},
    {SYS_pwrite64},
    {SYS_preadv},
    {SYS_pwritev},
    {SYS_fsync},
    {SYS_fdatasync},
    {SYS_pselect6},
    // isatty (TCGETS), a terminal's size, and what fcntl does otherwise.
    when(SYS_ioctl, argument_is(1, TCGETS, TIOCGWINSZ, FIONREAD, FIONBIO,
                                FIOCLEX, FIONCLEX)),
    // Time, sleep and timers of its own.
    when(SYS_clock_gettime, argument_below(0, clocks_of_the_system)),
    when(SYS_clock_getres, argument_below(0, clocks_of_the_system)),
    when(SYS_clock_nanosleep, argument_below(0, clocks_of_the_system)),
    {SYS_gettimeofday},
    {SYS_nanosleep},
    {SYS_getitimer},
    {SYS_setitimer},
    // Signals: handlers, the mask, waiting, and a signal to the process
    // itself (abort's, raise's), its first argument.
    {SYS_rt_sigaction},
    {SYS_rt_sigprocmask},
    {SYS_rt_sigpending},
    {SYS_rt_sigsuspend},
    {SYS_sigaltstack},
    when(SYS_tgkill, argument_is_own_process(0)),
    when(SYS_kill, argument_is_own_process(0)),
    // Its own ids, limits and use of resources, and the system's name.
    {SYS_getpid},
    {SYS_gettid},
    {SYS_getppid},
    {SYS_getuid},
    {SYS_geteuid},
    {SYS_getgid},
    {SYS_getegid},
    {SYS_getgroups},
    {SYS_getresuid},
    {SYS_getresgid},
    when(SYS_getpgid, argument_is(0, 0)),
    when(SYS_getsid, argument_is(0, 0)),
    {SYS_getrusage},
    {SYS_times},
    {SYS_getrlimit},
    // Only read (no new limit), only of itself (process 0).
    when(SYS_prlimit64, argument_is(0, 0), argument_is_null(2)),
    {SYS_uname},
    {SYS_getrandom},
    // A thread's name, its own (jemalloc names its background thread as
    // that thread starts); no other prctl.
    when(SYS_prctl, argument_is(0, PR_SET_NAME, PR_GET_NAME)),
    // Threads, which share the filter: a new one (clone3's flags are in
    // memory, which a filter cannot read, so it fails as if the kernel
    // lacked it, and the C library makes it a clone), waiting and waking,
    // and what the C library registers for each.
    when(SYS_clone, argument_has_any_of(machine::clone_flags, CLONE_THREAD)),
    failing(SYS_clone3, ENOSYS),
    {SYS_futex},
    {SYS_sched_yield},
    {SYS_set_robust_list},
    {SYS_rseq},
    // The older forms of calls above, which newer machines lack.
    {SYS_poll},
    {SYS_select},
    {SYS_dup2},
    {SYS_time},
    {SYS_alarm},
    {SYS_pause},
    {SYS_getpgrp},
    // s390x's return from a handler installed without SA_SIGINFO.
    {SYS_sigreturn},
    // The number that strace gives a call it skips, to inject a fault in
    // its place: the kernel answers it with ENOSYS and does nothing.
    {machine::skipped_call},
};

// The filter, a classic BPF program over struct seccomp_data: the
// architecture, then a search tree over the table's numbers, whose leaves
// compare a few numbers each, so that any other number is refused. As it
// installs a filter, the kernel runs it over every call number, to learn
// which calls it always allows: with a chain of comparisons the install
// took 0.11 ms here, with the tree 0.08 ms. Every jump goes forward: past
// one call's block in a leaf, or past a subtree to the one beside it (the
// filter itself: confine.h).

constexpr uint16_t bpf_load = BPF_LD | BPF_W | BPF_ABS,
                   bpf_return = BPF_RET | BPF_K,
                   bpf_equal = BPF_JMP | BPF_JEQ | BPF_K,
                   bpf_at_least = BPF_JMP | BPF_JGE | BPF_K,
                   bpf_any_bit = BPF_JMP | BPF_JSET | BPF_K;
constexpr uint32_t bpf_kill = SECCOMP_RET_KILL_PROCESS;
// Of leaves of 1 to 17 numbers, 3 or 4 made the shortest install.
constexpr std::ptrdiff_t calls_per_leaf = 4;

// Where one half of an argument lies in struct seccomp_data.
constexpr uint32_t offset_of(const argument_check &check) {
  return static_cast<uint32_t>(
      offsetof(seccomp_data, args) + sizeof(uint64_t) * check.argument +
      (check.high_half ? machine::high_half : machine::low_half));
}

// The instructions of a check (its load, its tests and the kill), of the
// block that allows one call, and of a subtree.
constexpr unsigned check_length(const argument_check &check) {
  return 2 + (check.kind == argument_check::one_of ||
                      check.kind == argument_check::own_process
                  ? check.values
                  : 1u);
}

constexpr unsigned block_length(const confined_call &call) {
  unsigned length = 2;  // the comparison of the number, the answer
  for (unsigned i = 0; i < call.checks; ++i)
    length += check_length(call.check[i]);
  return length;
}

constexpr unsigned tree_length(const confined_call *begin,
                               const confined_call *end) {
  if (end - begin <= calls_per_leaf) {
    unsigned length = 1;  // the kill after the leaf's blocks
    for (const confined_call *call = begin; call != end; ++call)
      length += block_length(*call);
    return length;
  }
  const confined_call *const middle = begin + (end - begin) / 2;
  return 1 + tree_length(begin, middle) + tree_length(middle, end);
}

struct filter_builder {
  confinement_filter filter{};

  constexpr void add(uint16_t code, uint32_t k, unsigned yes = 0,
                     unsigned no = 0) {
    if (yes > 255 || no > 255) throw "a jump too far for classic BPF";
    if (filter.length == std::size(filter.code)) throw "a filter too long";
    filter.code[filter.length++] = {code, static_cast<uint8_t>(yes),
                                    static_cast<uint8_t>(no), k};
  }

  // With the argument loaded: on past the kill, or into it.
  constexpr void add_check(const argument_check &check) {
    switch (check.kind) {
      case argument_check::below:
        add(bpf_at_least, check.value[0], 0, 1);
        break;
      case argument_check::none_of_bits:
        add(bpf_any_bit, check.value[0], 0, 1);
        break;
      case argument_check::any_of_bits:
        add(bpf_any_bit, check.value[0], 1, 0);
        break;
      case argument_check::own_process:
        if (filter.own_process_uses == std::size(filter.own_process_at))
          throw "too many checks of the process's id";
        filter.own_process_at[filter.own_process_uses++] = filter.length;
        add(bpf_equal, 0, 1, 0);
        break;
      case argument_check::one_of:
        for (unsigned i = 0; i < check.values; ++i)
          add(bpf_equal, check.value[i], check.values - i, 0);
        break;
    }
    add(bpf_return, bpf_kill);
  }

  // With the call number loaded; a block that checks arguments loads
  // them, but then ends in a return either way.
  constexpr void add_block(const confined_call &call) {
    add(bpf_equal, call.number, 0, block_length(call) - 1);
    for (unsigned i = 0; i < call.checks; ++i) {
      add(bpf_load, offset_of(call.check[i]));
      add_check(call.check[i]);
    }
    add(bpf_return, call.answer);
  }

  constexpr void add_tree(const confined_call *begin,
                          const confined_call *end) {
    if (end - begin <= calls_per_leaf) {
      for (const confined_call *call = begin; call != end; ++call)
        add_block(*call);
      add(bpf_return, bpf_kill);
      return;
    }
    const confined_call *const middle = begin + (end - begin) / 2;
    add(bpf_at_least, middle->number, tree_length(begin, middle), 0);
    add_tree(begin, middle);
    add_tree(middle, end);
  }
};

// The table's rows that the machine has, in the order of their numbers.
struct sorted_calls {
  confined_call call[std::size(confined_calls)] = {};
  std::ptrdiff_t count = 0;
};
constexpr sorted_calls sort_calls() {
  sorted_calls sorted;
  for (const confined_call &call : confined_calls)
    if (call.number != not_a_call && call.number != left_out)
      sorted.call[sorted.count++] = call;
  std::sort(sorted.call, sorted.call + sorted.count,
            [](const confined_call &a, const confined_call &b) {
              return a.number < b.number;
            });
  if (std::adjacent_find(sorted.call, sorted.call + sorted.count,
                         [](const confined_call &a, const confined_call &b) {
                           return a.number == b.number;
                         }) != sorted.call + sorted.count)
    throw "a call twice in the table";
  return sorted;
}

constexpr confinement_filter make_confinement_filter() {
  const sorted_calls calls = sort_calls();
  filter_builder b;
  // A call made through another ABI has numbers of its own (machine).
  b.add(bpf_load, offsetof(seccomp_data, arch));
  b.add(bpf_equal, machine::architecture, 1, 0);
  b.add(bpf_return, bpf_kill);
  b.add(bpf_load, offsetof(seccomp_data, nr));
  b.add_tree(calls.call, calls.call + calls.count);
  return b.filter;
}

constexpr confinement_filter confinement = make_confinement_filter();

}  // namespace

confinement_filter confinement_for(uint32_t pid) {
  confinement_filter filter = confinement;
  for (unsigned i = 0; i < filter.own_process_uses; ++i)
    filter.code[filter.own_process_at[i]].k = pid;
  return filter;
}

// Every thread at once (TSYNC): a thread that a preloaded library started
// before main is confined with the one that calls this.
void confine() {
  if (instrumented()) return;
  confinement_filter filter = confinement_for(static_cast<uint32_t>(getpid()));
  const sock_fprog fprog{filter.length, filter.code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
    syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC,
            &fprog);
}

bool input_is_regular_file() {
  struct stat st {};
  return syscall(SYS_fstat, STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

#else

void confine() {}

bool input_is_regular_file() {
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

#endif

}  // namespace program
