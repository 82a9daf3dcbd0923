// What the unit tests of the rooms share: whether an implementation of the pair
// loops can run here, a token as the input buffer holds it, and the
// report and windows of the sweeps that they take near the limits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "input.h"
#include "processor.h"
#include "sweeps.h"

namespace unit {

// Whether the processor has every flag that an implementation of the pair loops
// needs.
inline bool has_flags_of(std::string_view flags) {
  return missing_processor_flags(flags).empty();
}

// text in a buffer of size bytes with sentinels after it, as the input
// buffer holds a token that it ends with.
template <std::size_t size>
std::array<unsigned char, size> before_sentinels(const char *text) {
  std::array<unsigned char, size> bytes;
  bytes.fill(program::sentinel);
  std::memcpy(bytes.data(), text, std::strlen(text));
  return bytes;
}

// A sweep's mismatches, the first few described.
inline std::string told(const sweeps::tally &t) {
  std::string text = std::to_string(t.mismatches) + " of " +
                     std::to_string(t.checks) + " checks failed:";
  for (const std::string &example : t.examples) text += "\n  " + example;
  return text;
}

// Around each limit, the units [unit - half_window, unit + half_window) of
// an int32 domain.
constexpr uint64_t half_window = uint64_t{1} << 13;

inline void sweep_near_the_limits(sweeps::check_function check,
                                  sweeps::tally &t) {
  for (const int64_t limit : sweeps::limits()) {
    const uint64_t unit = sweeps::int32_unit(limit) + sweeps::int32_units;
    check(unit - half_window, unit + half_window, t);
  }
}

}  // namespace unit
