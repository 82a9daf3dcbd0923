#include "confine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(PROGRAM_HAS_CONFINEMENT)
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <iterator>

namespace program {

#if defined(PROGRAM_HAS_CONFINEMENT)

namespace {

// What a call's arguments must hold, where the filter checks them: the
// low half of one argument (all of an int, as the kernel reads it) is one
// of one or two values, has none of some bits, or is the process's own
// id, which confine fills in.
struct argument_check {
  enum kind_t : uint8_t { one_of, none_of_bits, own_process } kind = one_of;
  uint8_t argument = 0;
  uint8_t values = 0;      // one_of: how many of value
  uint32_t value[2] = {};  // one_of: the values; none_of_bits: the bits
};
constexpr argument_check argument_is(uint8_t argument, uint32_t value) {
  return {argument_check::one_of, argument, 1, {value, 0}};
}
constexpr argument_check argument_is(uint8_t argument, uint32_t value,
                                     uint32_t or_value) {
  return {argument_check::one_of, argument, 2, {value, or_value}};
}
constexpr argument_check argument_has_none_of(uint8_t argument, uint32_t bits) {
  return {argument_check::none_of_bits, argument, 0, {bits, 0}};
}
constexpr argument_check argument_is_own_process(uint8_t argument) {
  return {argument_check::own_process, argument, 1, {0, 0}};
}

struct confined_call {
  unsigned number;
  uint8_t checks = 0;
  argument_check check[2] = {};
};
constexpr confined_call when(unsigned number, argument_check check) {
  return {number, 1, {check, {}}};
}
constexpr confined_call when(unsigned number, argument_check check,
                             argument_check and_check) {
  return {number, 2, {check, and_check}};
}

// ---- The architectures ----
// What differs between the architectures that are confined, and only
// here: the architecture that the kernel names with each call, the
// number that strace's skipped call reaches the filter with, whether
// mmap's arguments can be checked, and the calls an architecture lacks.
// The numbers themselves come from each one's <sys/syscall.h>.
#if defined(__x86_64__)
constexpr uint32_t audit_arch = AUDIT_ARCH_X86_64;  // not i386's
constexpr uint32_t skipped_call = UINT32_MAX;       // -1
constexpr bool mmap_arguments_in_registers = true;
#elif defined(__aarch64__)
constexpr uint32_t audit_arch = AUDIT_ARCH_AARCH64;  // not AArch32's
constexpr uint32_t skipped_call = UINT32_MAX;
constexpr bool mmap_arguments_in_registers = true;
#elif defined(__s390x__)
constexpr uint32_t audit_arch = AUDIT_ARCH_S390X;  // not 31-bit s390's
// The kernel keeps only the low 16 bits of a call's number.
constexpr uint32_t skipped_call = UINT16_MAX;
// mmap takes a pointer to its arguments, which a filter cannot follow:
// executable mappings cannot be refused there (mprotect still is).
constexpr bool mmap_arguments_in_registers = false;
#endif
// A call that an architecture lacks (aarch64 has no poll, neither it nor
// s390x has time) is this number in the table, and no row of the filter.
constexpr unsigned not_a_call = UINT32_MAX - 1;
#if !defined(SYS_poll)
#define SYS_poll not_a_call
#endif
#if !defined(SYS_time)
#define SYS_time not_a_call
#endif
// ---- The end of the architectures ----

// A build with one call left out of the table, for the test that a run
// which makes it dies (tests/vm.sh); the program's own leaves out none.
#if defined(PROGRAM_CONFINE_LEAVE_OUT)
constexpr unsigned left_out = PROGRAM_CONFINE_LEAVE_OUT;
#else
constexpr unsigned left_out = not_a_call;
#endif

// Each call in every form that a C library may make it in (poll as
// ppoll), so that another C library does not turn a normal run into a
// kill; restart_syscall and rt_sigreturn are what the kernel needs to
// resume a call that a signal interrupted (a poll stopped by SIGSTOP).
// The stat of the input is a direct fstat (input_is_regular_file), so no
// call that looks up a path is allowed.
constexpr confined_call confined_calls[] = {
    // What a run makes.
    {SYS_read},
    {SYS_readv},
    {SYS_write},
    {SYS_writev},
    {SYS_poll},
    {SYS_ppoll},
    // The descriptor is the first argument, the protection the third.
    when(SYS_fstat, argument_is(0, STDIN_FILENO, STDOUT_FILENO)),
    when(SYS_lseek, argument_is(0, STDIN_FILENO)),
    when(SYS_fcntl, argument_is(0, STDOUT_FILENO),
         argument_is(1, F_GETPIPE_SZ, F_SETPIPE_SZ)),
    mmap_arguments_in_registers
        ? when(SYS_mmap, argument_has_none_of(2, PROT_EXEC))
        : confined_call{SYS_mmap},
    {SYS_madvise},
    {SYS_exit},
    {SYS_exit_group},
    {SYS_restart_syscall},
    {SYS_rt_sigreturn},
    // What pledge("stdio") allows beside them: malloc's (brk, munmap, and
    // getrandom at its first allocation), the ids and the time, and what
    // abort needs to end the process with SIGABRT, a signal to the
    // process (the first argument) itself.
    {SYS_brk},
    {SYS_munmap},
    {SYS_getrandom},
    {SYS_getpid},
    {SYS_gettid},
    {SYS_clock_gettime},
    {SYS_gettimeofday},
    {SYS_time},
    {SYS_rt_sigprocmask},
    when(SYS_tgkill, argument_is_own_process(0)),
    // The number that strace gives a call it skips, to inject a fault in
    // its place: the kernel answers it with ENOSYS and does nothing.
    {skipped_call},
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
constexpr uint32_t bpf_kill = SECCOMP_RET_KILL_PROCESS,
                   bpf_allow = SECCOMP_RET_ALLOW;
// Of leaves of 1 to 17 numbers, 3 or 4 made the shortest install.
constexpr std::ptrdiff_t calls_per_leaf = 4;

// The low half of an argument, which holds all of an int: its second word
// on a big-endian machine.
constexpr uint32_t low_half_of_argument(unsigned arg) {
  return static_cast<uint32_t>(
      offsetof(seccomp_data, args) + sizeof(uint64_t) * arg +
      (std::endian::native == std::endian::big ? sizeof(uint32_t) : 0));
}

// The instructions of a check (its load, its tests and the kill), of the
// block that allows one call, and of a subtree.
constexpr unsigned check_length(const argument_check &check) {
  return 2 + (check.kind == argument_check::none_of_bits ? 1u : check.values);
}

constexpr unsigned block_length(const confined_call &call) {
  unsigned length = 2;  // the comparison of the number, the allow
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
    if (check.kind == argument_check::none_of_bits) {
      add(bpf_any_bit, check.value[0], 0, 1);
    } else if (check.kind == argument_check::own_process) {
      if (filter.own_process_uses == std::size(filter.own_process_at))
        throw "too many checks of the process's id";
      filter.own_process_at[filter.own_process_uses++] = filter.length;
      add(bpf_equal, 0, 1, 0);
    } else {
      for (unsigned i = 0; i < check.values; ++i)
        add(bpf_equal, check.value[i], check.values - i, 0);
    }
    add(bpf_return, bpf_kill);
  }

  // With the call number loaded; a block that checks arguments loads
  // them, but then ends in a return either way.
  constexpr void add_block(const confined_call &call) {
    add(bpf_equal, call.number, 0, block_length(call) - 1);
    for (unsigned i = 0; i < call.checks; ++i) {
      add(bpf_load, low_half_of_argument(call.check[i].argument));
      add_check(call.check[i]);
    }
    add(bpf_return, bpf_allow);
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

// The table's rows that the architecture has, in the order of their
// numbers.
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
  return sorted;
}

constexpr confinement_filter make_confinement_filter() {
  const sorted_calls calls = sort_calls();
  filter_builder b;
  // A call made through another ABI (i386, AArch32, 31-bit s390) has
  // numbers of its own. One made through x32 has a number with
  // __X32_SYSCALL_BIT set, which is no row's.
  b.add(bpf_load, offsetof(seccomp_data, arch));
  b.add(bpf_equal, audit_arch, 1, 0);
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

void confine() {
  confinement_filter filter = confinement_for(static_cast<uint32_t>(getpid()));
  const sock_fprog fprog{filter.length, filter.code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog);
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
