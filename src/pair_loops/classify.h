// What the pair loops see of a window: the classes of its bytes, written
// once over the few primitives that each build supplies, and what the
// builds share. Compiled into each build's own unit, as the kernel is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "../grammar.h"
#include "../text.h"
#include "builds.h"

namespace program {
namespace {

// The line feeds in [p, end), lanes bytes at a time, in byte-wide
// counters: a byte holds 255 at most, so the counters are summed after 255
// vectors at the latest, before any can wrap.
typedef unsigned char bytes16 __attribute__((vector_size(16)));
typedef unsigned char bytes32 __attribute__((vector_size(32)));
template <typename vector>
[[gnu::always_inline]] inline uint64_t count_line_feeds_by(
    const unsigned char *p, const unsigned char *end) {
  constexpr std::size_t lanes = sizeof(vector);
  constexpr std::size_t most_vectors = 255;
  uint64_t count = 0;
  while (static_cast<std::size_t>(end - p) >= lanes) {
    const std::size_t vectors = std::min<std::size_t>(
        static_cast<std::size_t>(end - p) / lanes, most_vectors);
    const unsigned char *const stop = p + vectors * lanes;
    vector sum{};
#pragma GCC unroll 4
    for (; p != stop; p += lanes) {
      vector bytes;
      std::memcpy(&bytes, p, lanes);
      sum -= bytes == '\n';  // a match is all ones: minus one adds one
    }
    for (std::size_t i = 0; i < lanes; ++i) count += sum[i];
  }
  for (; p != end; ++p) count += static_cast<uint64_t>(*p == '\n');
  return count;
}

// The classes of a window's bytes, written once for every build over the
// few primitives that each build supplies for its loads of bytes_per_load
// bytes:
//   load(p)              a vector from p;
//   splat(c), range(low, count)
//                        the constants that equal and within compare with,
//                        made once before a pair loop;
//   equal(v, c), within(v, r), either(a, b)
//                        the bytes of v that are c, that lie in r, that
//                        are in a or b;
//   mask(v)              bits_per_byte bits for each byte of v, the first
//                        lowest;
//   keep(c)              holds a constant in a register across the loop,
//                        where the build needs telling.
template <typename build>
struct classifier_constants {
  typename build::range_constant digit, control;
  typename build::byte_constant blank, minus, plus, zero;
};

// What the classes of a layout compare with, beyond the digits: whitespace
// and signs where it has runs of whitespace, a plus where it has plus
// signs too, a '0' where it has leading zeros.
struct comparisons {
  bool runs, plus, zero;
  // The vectors of classifier_constants that the layout uses.
  constexpr std::size_t constants() const {
    return 2 + (runs ? 4 + (plus ? 1 : 0) : 0) + (zero ? 1 : 0);
  }
};
constexpr comparisons comparisons_of(unsigned layout) {
  const bool runs = (layout & whitespace_runs) != 0;
  return {runs, runs && (layout & plus_signs) != 0,
          (layout & leading_zeros) != 0};
}

template <typename build, unsigned layout>
[[gnu::always_inline]] inline classifier_constants<build> constants_of() {
  constexpr comparisons uses = comparisons_of(layout);
  classifier_constants<build> c{
      build::range(first_digit, digit_values),
      build::range(first_control_space, control_spaces),
      build::splat(blank),
      build::splat(minus_sign),
      build::splat(plus_sign),
      build::splat(first_digit)};
  build::keep(c.digit);
  if constexpr (uses.runs) {
    build::keep(c.control);
    build::keep(c.blank);
    build::keep(c.minus);
  }
  if constexpr (uses.plus) build::keep(c.plus);
  if constexpr (uses.zero) build::keep(c.zero);
  return c;
}

template <typename build, unsigned layout, std::size_t... vector>
[[gnu::always_inline]] inline byte_classes classes_of(
    const unsigned char *p, const classifier_constants<build> &c,
    std::index_sequence<vector...>) {
  constexpr std::size_t lanes = build::bytes_per_load;
  uint64_t digits = 0, spaces = 0, signs = 0, zero = 0;
  constexpr comparisons uses = comparisons_of(layout);
  const auto classify_vector = [&](std::size_t at) {
    const auto v = build::load(p + at);
    const std::size_t bit = at * build::bits_per_byte;
    digits |= build::mask(build::within(v, c.digit)) << bit;
    if constexpr (uses.runs) {
      spaces |= build::mask(build::either(build::equal(v, c.blank),
                                          build::within(v, c.control)))
                << bit;
      auto sign = build::equal(v, c.minus);
      if constexpr (uses.plus)
        sign = build::either(sign, build::equal(v, c.plus));
      signs |= build::mask(sign) << bit;
    }
    if constexpr (uses.zero)
      zero |= build::mask(build::equal(v, c.zero)) << bit;
  };
  (classify_vector(vector * lanes), ...);
  return {~digits, spaces, signs, zero};
}

template <typename build, unsigned layout>
[[gnu::always_inline]] inline byte_classes classes_of(
    const unsigned char *p, const classifier_constants<build> &c) {
  static_assert(pair_window % build::bytes_per_load == 0);
  return classes_of<build, layout>(
      p, c, std::make_index_sequence<pair_window / build::bytes_per_load>{});
}

// What every build shares: the entry points to the classification, and a
// line-feed count in vectors of line_feeds bytes (16 but for AVX2's 32;
// the word build's are the machine's own where it has them).
template <typename build, typename line_feeds = bytes16>
struct build_entry_points {
  typedef char tail_vector __attribute__((vector_size(piece)));
  template <unsigned layout>
  static classifier_constants<build> make_constants() {
    return constants_of<build, layout>();
  }
  template <unsigned layout>
  [[gnu::always_inline]] static byte_classes classify(
      const unsigned char *p, const classifier_constants<build> &c) {
    return classes_of<build, layout>(p, c);
  }
  static uint64_t count_line_feeds(const unsigned char *p,
                                   const unsigned char *end) {
    return count_line_feeds_by<line_feeds>(p, end);
  }
};

// What the word and SSE2 builds share besides: one bit a byte, and no
// vector constant held in a register. The words they use for every pair
// (the word build's byte constants, ten_digit_limit, the block's head) are
// held in general registers: made again for each pair, they cost more.
template <typename build>
struct build_keeping_no_constant : build_entry_points<build> {
  static constexpr unsigned bits_per_byte = 1;
  static constexpr bool keeps_constants = false;
  template <typename constant>
  static void keep(constant &) {}
  static void keep(uint64_t &word) { asm("" : "+r"(word)); }
};

}  // namespace
}  // namespace program
