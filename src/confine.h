// Confinement, as OpenBSD's pledge("stdio"). Once the command line is
// handled, the program asks the system only to read, write and wait for
// its standard streams, to look at and seek its input, to size its output
// pipe, to map the larger output buffer and to exit; beside those it may
// make the calls that pledge("stdio") allows and that reach nothing the
// process does not hold already: work on its open descriptors and its own
// memory, learn its own ids, limits and the time, sleep, handle and send
// itself signals, and start threads, which share the filter. Those are
// what the C library, the loader (LD_DEBUG) and the libraries that tools
// preload (fakeroot, faketime, allocators, profilers) call on the way, in
// destructors at exit too. A seccomp filter lets those calls through, in
// every thread, and ends the process with SIGSYS at any other, so that a
// fault in the code that reads the input can open no file or socket, run
// no program, make no memory executable (on s390x, whose mmap takes its
// arguments in memory, mprotect and mremap only) and signal no other
// process. Linux on x86-64, aarch64 and s390x has it, where the tests
// prove it in a real kernel; elsewhere confine does nothing.
#pragma once

#include <cstdint>

// The architectures whose filter the tests prove (confine.cpp holds what
// differs between them). x32, and the 32-bit architectures, whose calls
// have numbers and forms of their own (_llseek, fcntl64, mmap2, the
// time64 calls), are not confined; nor are mips64el and ppc64el, unproven.
#if defined(__linux__) && !defined(__ILP32__) && \
    (defined(__x86_64__) || defined(__aarch64__) || defined(__s390x__))
#define PROGRAM_HAS_CONFINEMENT 1
#include <linux/filter.h>
#endif

namespace program {

// Confines the process, every thread of it, from here on. Where the
// kernel has no seccomp filters, or an emulator refuses them (as
// qemu-user does), the run goes on unconfined, and says nothing; so it
// does where the executable is instrumented.
void confine();

// Whether the executable has a runtime linked in that instruments it (a
// sanitizer's, gcov's, gprof's, clang's profile runtime): those make calls
// of their own, at exit above all, to write what they found, so such a
// build is never confined, however its flags were given.
bool instrumented();

// Whether standard input is a regular file: the one stat of a run, as the
// filter allows it. A C library may make fstat a newfstatat or a statx,
// which look up paths.
bool input_is_regular_file();

#if defined(PROGRAM_HAS_CONFINEMENT)

// The filter, a classic BPF program over struct seccomp_data.
struct confinement_filter {
  sock_filter code[320];
  unsigned short length = 0;
  // The instructions that compare with the process's id.
  unsigned short own_process_at[2] = {};
  unsigned short own_process_uses = 0;
};

// The filter for the process pid.
confinement_filter confinement_for(uint32_t pid);

#endif

}  // namespace program
