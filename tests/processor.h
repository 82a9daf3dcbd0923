// What the processor has for the implementations of the pair loops, as the
// tests tell it from the processor itself (the flags line of /proc/cpuinfo),
// never from the program's own check: a check that refuses an implementation
// where it could run then fails a test rather than skipping one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A row of src/pair_loops/implementations.txt, the one list of the
// implementations, as it stands ("-" read as none, commas as blanks).
struct listed_implementation {
  std::string name, machine, unit, needs, flags;
};
std::vector<listed_implementation> listed_implementations();

// The machine as the list names it: x86_64, aarch64, or "" for another.
std::string_view this_machine();

// The flags among flags (blank-separated, named as /proc/cpuinfo names
// them) that the processor lacks, blank-separated; "" when it has them
// all. No flags need no file.
std::string missing_processor_flags(std::string_view flags);

// Why code that needs flags may not run here, as a phrase that ends with
// the flags missing: "the processor lacks avx2 bmi2", or, where
// /proc/cpuinfo cannot be read, "/proc/cpuinfo is missing, so nothing
// tells that the processor has sse2"; "" when it has them all.
std::string why_the_processor_may_lack(std::string_view flags);

// Why the implementation that PAIR_LOOPS_UNDER_TEST names (see run.h) cannot
// run here: a line naming the flags of the program's own table that the
// processor lacks, which ctest takes for a skip; "" when it can run, or
// when no implementation is named. Throws for a name that is no implementation
// of the program.
std::string why_the_implementation_under_test_cannot_run();
