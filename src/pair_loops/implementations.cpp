// The table of the implementations of the pair loops, and the choice among
// them. Compiled for every processor of its machine, as every unit but an
// implementation's own is: it asks the processor what it has before any
// implementation's code runs. Compiled with PROGRAM_PAIR_LOOPS_FORCIBLE (the
// program's twin for the tests, program-unconfined, and the fuzzing harness),
// it takes the implementation that PAIR_LOOPS_UNDER_TEST names instead.
#include "implementations.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "../messages.h"
#include "pair_loops/table.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace program {
namespace {

// What the processor has, by the names of /proc/cpuinfo's flags line.
struct processor_feature {
  std::string_view name;
  bool (*present)();
};

#if defined(__x86_64__)
// MOVBE is one of the x86-64-v3 features that not every compiler's
// __builtin_cpu_supports knows; cpuid tells.
bool has_movbe() {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_MOVBE) != 0;
}
#endif

// Those of x86-64-v2 and -v3, which an implementation may need.
constexpr processor_feature processor_features[] = {
#if defined(__x86_64__)
    {"sse2", [] { return static_cast<bool>(__builtin_cpu_supports("sse2")); }},
    {"ssse3",
     [] { return static_cast<bool>(__builtin_cpu_supports("ssse3")); }},
    {"sse4_1",
     [] { return static_cast<bool>(__builtin_cpu_supports("sse4.1")); }},
    {"sse4_2",
     [] { return static_cast<bool>(__builtin_cpu_supports("sse4.2")); }},
    {"popcnt",
     [] { return static_cast<bool>(__builtin_cpu_supports("popcnt")); }},
    {"avx", [] { return static_cast<bool>(__builtin_cpu_supports("avx")); }},
    {"avx2", [] { return static_cast<bool>(__builtin_cpu_supports("avx2")); }},
    {"bmi1", [] { return static_cast<bool>(__builtin_cpu_supports("bmi")); }},
    {"bmi2", [] { return static_cast<bool>(__builtin_cpu_supports("bmi2")); }},
    {"fma", [] { return static_cast<bool>(__builtin_cpu_supports("fma")); }},
    {"movbe", has_movbe},
#endif
    {"", nullptr},  // none on other machines
};

constexpr const processor_feature *feature_named(std::string_view name) {
  for (const processor_feature &feature : processor_features)
    if (feature.present != nullptr && feature.name == name) return &feature;
  return nullptr;
}

// Calls each blank-separated word of flags until one returns false.
template <typename each_word>
constexpr bool every_word(std::string_view flags, each_word each) {
  while (!flags.empty()) {
    const std::size_t blank = std::min(flags.find(' '), flags.size());
    if (blank != 0 && !each(flags.substr(0, blank))) return false;
    flags.remove_prefix(std::min(blank + 1, flags.size()));
  }
  return true;
}

static_assert(std::all_of(std::begin(table), std::end(table),
                          [](const pair_loop_implementation &implementation) {
                            return every_word(implementation.processor_flags,
                                              [](std::string_view flag) {
                                                return feature_named(flag) !=
                                                       nullptr;
                                              });
                          }),
              "src/pair_loops/implementations.txt names a processor flag that "
              "processor_features does not know");

}  // namespace

bool pair_loop_implementation::runs_here() const {
  return every_word(processor_flags, [](std::string_view flag) {
    return feature_named(flag)->present();
  });
}

const std::span<const pair_loop_implementation> pair_loop_implementations{
    table};

#if defined(PROGRAM_CLASSIFIERS_FOR_TESTS)
static_assert(std::size(classifier_table) == std::size(table));

const pair_classifiers &classifiers_of(
    const pair_loop_implementation &implementation) {
  return *classifier_table[&implementation - table];
}
#endif

#if defined(PROGRAM_PAIR_LOOPS_FORCIBLE)
namespace {

const pair_loop_implementation &forced_implementation(std::string_view name) {
  const auto implementation = std::find_if(
      std::begin(table), std::end(table),
      [&](const pair_loop_implementation &row) { return row.name == name; });
  if (implementation == std::end(table))
    die({"PAIR_LOOPS_UNDER_TEST names no implementation of this machine: ",
         name});
  if (!implementation->runs_here())
    die({"this processor cannot run the ", name, " pair loops"});
  return *implementation;
}

}  // namespace
#endif

const pair_loop_implementation &choose_implementation() {
#if defined(PROGRAM_PAIR_LOOPS_FORCIBLE)
  if (const char *const name = std::getenv("PAIR_LOOPS_UNDER_TEST");
      name != nullptr && *name != '\0')
    return forced_implementation(name);
#endif
  return *std::find_if(std::rbegin(table), std::rend(table),
                       [](const pair_loop_implementation &implementation) {
                         return implementation.runs_here();
                       });
}

}  // namespace program
