// The table of the builds of the pair loops, and the choice among them.
// Compiled for every processor of its machine, as every unit but a build's
// own is: it asks the processor what it has before any build's code runs.
// A program linked with this unit compiled with PROGRAM_PAIR_LOOPS naming
// a build (program-word and so on, for the tests) forces that build.
#include "builds.h"

#include <algorithm>
#include <iterator>

#include "../messages.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace program {
namespace {

bool every_processor() { return true; }

#if defined(__x86_64__)
bool avx2_supported() {
  // MOVBE is one of the x86-64-v3 features that not every compiler's
  // __builtin_cpu_supports knows; cpuid tells.
  unsigned eax, ebx, ecx, edx;
  const bool movbe =
      __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_MOVBE) != 0;
  return movbe && __builtin_cpu_supports("avx2") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
#endif

// From the narrowest to the widest. A build's processor flags are those
// of /proc/cpuinfo; CMake compiles the build's unit for them, from this
// table (see CMakeLists.txt), so each row stands on one line. The AArch64
// ABI has NEON always (and under qemu-user, /proc/cpuinfo is the host's).
// clang-format off
constexpr pair_loop_build table[] = {
    {"word", "", every_processor, &word_loops},
#if defined(__x86_64__)
    {"sse2", "sse2", every_processor, &sse2_loops},
    {"avx2", "avx2 bmi1 bmi2 movbe", avx2_supported, &avx2_loops},
#endif
#if defined(__aarch64__)
    {"neon", "", every_processor, &neon_loops},
#endif
};
// clang-format on

}  // namespace

const std::span<const pair_loop_build> pair_loop_builds{table};

const pair_loop_build *chosen_build = nullptr;

const pair_loop_build &choose_build() {
#if defined(PROGRAM_PAIR_LOOPS)
  constexpr std::size_t forced = [] {
    std::size_t i = 0;
    while (i < std::size(table) && table[i].name != PROGRAM_PAIR_LOOPS) ++i;
    return i;
  }();
  static_assert(forced < std::size(table),
                "PROGRAM_PAIR_LOOPS names no build of this machine");
  const pair_loop_build &build = table[forced];
  if (!build.runs_here())
    die({"this processor cannot run the ", build.name, " pair loops"});
  return build;
#else
  return *std::find_if(
      std::rbegin(table), std::rend(table),
      [](const pair_loop_build &build) { return build.runs_here(); });
#endif
}

}  // namespace program
