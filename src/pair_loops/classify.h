// What the pair loops see of a window: the classes of its bytes, written
// once over the few primitives that each implementation supplies, and what the
// implementations share. Compiled into each implementation's own unit, as the
// kernel is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "../grammar.h"
#include "../text.h"
#include "../words.h"
#include "implementations.h"

namespace program {
namespace {

// Byte-wide counters of line feeds, as many as a load has bytes: add
// puts one in each counter whose byte at p is a line feed, total sums
// them. In one of GCC's vectors, or eight in a word: exact on any machine,
// and the cheaper where GCC has no vector unit for its vectors and lowers
// each compare to a byte at a time.
typedef unsigned char bytes16 __attribute__((vector_size(16)));
typedef unsigned char bytes32 __attribute__((vector_size(32)));
template <typename vector>
struct line_feeds_in_vectors {
  typedef vector counters;
  [[gnu::always_inline]] static void add(counters &sum,
                                         const unsigned char *p) {
    vector bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    sum -= bytes == '\n';  // a match is all ones: minus one adds one
  }
  static uint64_t total(const counters &sum) {
    uint64_t count = 0;
    for (std::size_t i = 0; i < sizeof sum; ++i) count += sum[i];
    return count;
  }
};
// Several vectors a load, each with its counters: the loop over them takes
// fewer steps a byte (AVX2's, whose lines of wide columns are long).
template <typename vector, std::size_t vectors>
struct line_feeds_in_vector_groups {
  typedef line_feeds_in_vectors<vector> each;
  struct counters {
    vector each_vector[vectors];
  };
  [[gnu::always_inline]] static void add(counters &sum,
                                         const unsigned char *p) {
    for (std::size_t i = 0; i < vectors; ++i)
      each::add(sum.each_vector[i], p + i * sizeof(vector));
  }
  static uint64_t total(const counters &sum) {
    uint64_t count = 0;
    for (const vector &counted : sum.each_vector) count += each::total(counted);
    return count;
  }
};
struct line_feeds_in_words {
  typedef uint64_t counters;
  // The constants, made once before the loop and held in registers:
  // without that GCC makes each again for every word.
  uint64_t others = ~bytes_of('\n'), low_bits = bytes_of(0x7f),
           ones = bytes_of(1);
  line_feeds_in_words() { asm("" : "+r"(others), "+r"(low_bits), "+r"(ones)); }
  [[gnu::always_inline]] void add(counters &sum, const unsigned char *p) const {
    uint64_t word;  // in the machine's order: every byte counts alike
    std::memcpy(&word, p, sizeof word);
    // All ones in the bytes that are line feeds; of those alone, the low
    // seven bits plus one carry into the top bit, and never past it.
    const uint64_t x = word ^ others;
    sum += ((((x & low_bits) + ones) & x) >> 7) & ones;
  }
  static uint64_t total(counters sum) {
    // Four sums of two counters in 16 bits each, and their sum in the top
    // 16 bits of the product, none of which carries into the next.
    constexpr uint64_t low_bytes = 0x00ff00ff00ff00ffu;
    const uint64_t pairs = (sum & low_bytes) + ((sum >> 8) & low_bytes);
    return (pairs * 0x0001000100010001u) >> 48;
  }
};
// The counters of every implementation but AVX2's, NEON's and, where the
// machine has no vectors, the word implementation's.
typedef line_feeds_in_vectors<bytes16> line_feeds_in_16_bytes;

// The line feeds in [p, end), a load of lanes bytes at a time: each load
// adds one at most to a byte-wide counter, so the counters are summed
// after most_loads loads at the latest, before any can wrap.
template <typename line_feeds>
[[gnu::always_inline]] inline uint64_t count_line_feeds_by(
    const unsigned char *p, const unsigned char *end) {
  typedef typename line_feeds::counters counters;
  constexpr std::size_t lanes = sizeof(counters);
  constexpr std::size_t most_loads = std::numeric_limits<unsigned char>::max();
  const line_feeds match{};
  uint64_t count = 0;
  while (static_cast<std::size_t>(end - p) >= lanes) {
    const std::size_t loads = std::min<std::size_t>(
        static_cast<std::size_t>(end - p) / lanes, most_loads);
    const unsigned char *const stop = p + loads * lanes;
    counters sum{};
#pragma GCC unroll 4
    for (; p != stop; p += lanes) match.add(sum, p);
    count += line_feeds::total(sum);
  }
  for (; p != end; ++p) count += static_cast<uint64_t>(*p == '\n');
  return count;
}

// The classes of a window's bytes, written once for every implementation over
// the few primitives that each implementation supplies for its loads of
// bytes_per_load bytes:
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
//                        where the implementation needs telling;
// and an implementation that finds whitespace in one lookup supplies
//   whitespace_table(), whitespace(v, table)
//                        the table, made once, and the bytes of v that are
//                        whitespace;
// the others take whitespace_table() from implementation_entry_points, which
// gives no table. In the layouts that have every bit of its
// tokens_by_byte() (none where that is 0), an implementation classifies
// neither signs nor zeros: their loops read each token's sign from its first
// byte, and count leading zeros, which few values have, in a word of it.
template <typename implementation>
constexpr bool looks_up_whitespace =
    !std::is_same_v<decltype(implementation::whitespace_table()),
                    typename implementation::no_table>;

template <typename implementation>
constexpr bool reads_tokens_by_byte(unsigned layout) {
  constexpr unsigned bits = implementation::tokens_by_byte();
  return bits != 0 && (layout & bits) == bits;
}

template <typename implementation>
struct classifier_constants {
  typename implementation::range_constant digit, control;
  typename implementation::byte_constant blank, minus, plus, zero;
  decltype(implementation::whitespace_table()) whitespace;
};

// What the classes of a layout compare with, beyond the digits: whitespace
// and signs where it has runs of whitespace, a plus where it has plus
// signs too, a '0' where it has leading zeros.
struct comparisons {
  bool runs, plus, zero;
};
constexpr comparisons comparisons_of(unsigned layout) {
  const bool runs = (layout & whitespace_runs) != 0;
  return {runs, runs && (layout & plus_signs) != 0,
          (layout & leading_zeros) != 0};
}

// The vectors of classifier_constants<implementation> that the layout uses.
template <typename implementation>
constexpr std::size_t constant_vectors(unsigned layout) {
  constexpr std::size_t byte = sizeof(typename implementation::byte_constant);
  constexpr std::size_t range =
      sizeof(typename implementation::range_constant) / byte;
  constexpr std::size_t whitespace =
      looks_up_whitespace<implementation>
          ? sizeof(decltype(implementation::whitespace_table())) / byte
          : range + 1;
  const comparisons uses = comparisons_of(layout);
  const std::size_t signs = reads_tokens_by_byte<implementation>(layout) ? 0
                            : uses.plus                                  ? 2
                                                                         : 1;
  const std::size_t zero =
      uses.zero && !reads_tokens_by_byte<implementation>(layout) ? 1 : 0;
  return range + (uses.runs ? whitespace + signs : 0) + zero;
}

template <typename implementation, unsigned layout>
[[gnu::always_inline]] inline classifier_constants<implementation>
constants_of() {
  constexpr comparisons uses = comparisons_of(layout);
  classifier_constants<implementation> c{
      implementation::range(first_digit, digit_values),
      implementation::range(first_control_space, control_spaces),
      implementation::splat(blank),
      implementation::splat(minus_sign),
      implementation::splat(plus_sign),
      implementation::splat(first_digit),
      implementation::whitespace_table()};
  implementation::keep(c.digit);
  if constexpr (uses.runs) {
    if constexpr (looks_up_whitespace<implementation>) {
      implementation::keep(c.whitespace);
    } else {
      implementation::keep(c.control);
      implementation::keep(c.blank);
    }
    if constexpr (!reads_tokens_by_byte<implementation>(layout))
      implementation::keep(c.minus);
  }
  if constexpr (uses.plus && !reads_tokens_by_byte<implementation>(layout))
    implementation::keep(c.plus);
  if constexpr (uses.zero && !reads_tokens_by_byte<implementation>(layout))
    implementation::keep(c.zero);
  return c;
}

template <typename implementation, unsigned layout, std::size_t... vector>
[[gnu::always_inline]] inline byte_classes classes_of(
    const unsigned char *p, const classifier_constants<implementation> &c,
    std::index_sequence<vector...>) {
  constexpr std::size_t lanes = implementation::bytes_per_load;
  uint64_t digits = 0, spaces = 0, signs = 0, zero = 0;
  constexpr comparisons uses = comparisons_of(layout);
  const auto classify_vector = [&](std::size_t at) {
    const auto v = implementation::load(p + at);
    const std::size_t bit = at * implementation::bits_per_byte;
    digits |= implementation::mask(implementation::within(v, c.digit)) << bit;
    if constexpr (uses.runs) {
      if constexpr (looks_up_whitespace<implementation>)
        spaces |=
            implementation::mask(implementation::whitespace(v, c.whitespace))
            << bit;
      else
        spaces |= implementation::mask(implementation::either(
                      implementation::equal(v, c.blank),
                      implementation::within(v, c.control)))
                  << bit;
      if constexpr (!reads_tokens_by_byte<implementation>(layout)) {
        auto sign = implementation::equal(v, c.minus);
        if constexpr (uses.plus)
          sign = implementation::either(sign, implementation::equal(v, c.plus));
        signs |= implementation::mask(sign) << bit;
      }
    }
    if constexpr (uses.zero && !reads_tokens_by_byte<implementation>(layout))
      zero |= implementation::mask(implementation::equal(v, c.zero)) << bit;
  };
  (classify_vector(vector * lanes), ...);
  return {~digits, spaces, signs, zero};
}

// The bytes that a layout's loop classifies from where a pair stands.
constexpr unsigned window_of(unsigned layout) {
  return (layout & wide_pairs) != 0 ? wide_window : pair_window;
}

template <typename implementation, unsigned layout>
[[gnu::always_inline]] inline byte_classes classes_of(
    const unsigned char *p, const classifier_constants<implementation> &c) {
  constexpr unsigned window = window_of(layout);
  static_assert(window % implementation::bytes_per_load == 0);
  static_assert(window * implementation::bits_per_byte <= 64,
                "the classes of the window fill more than a word");
  return classes_of<implementation, layout>(
      p, c,
      std::make_index_sequence<window / implementation::bytes_per_load>{});
}

// What every implementation shares: the entry points to the classification, and
// a line-feed count in line_feeds' counters. An implementation that classifies
// a window by other means (NEON's wide window, by table lookups) supplies
// make_constants, classify and constant_registers of its own.
template <typename implementation, typename line_feeds = line_feeds_in_16_bytes>
struct implementation_entry_points {
  // The implementation whose primitives classify a window of that many bytes:
  // this one, unless it names another for a window whose classes would not fit
  // a word in its own.
  template <unsigned window>
  using for_window = implementation;
  typedef char tail_vector __attribute__((vector_size(piece)));
  static constexpr unsigned tokens_by_byte() { return 0; }
  struct no_table {};
  static no_table whitespace_table() { return {}; }
  template <unsigned layout>
  static classifier_constants<implementation> make_constants() {
    return constants_of<implementation, layout>();
  }
  // The vector registers that the constants of the layout take in a loop.
  static constexpr std::size_t constant_registers(unsigned layout) {
    return constant_vectors<implementation>(layout);
  }
  template <unsigned layout>
  [[gnu::always_inline]] static byte_classes classify(
      const unsigned char *p, const classifier_constants<implementation> &c) {
    return classes_of<implementation, layout>(p, c);
  }
  static uint64_t count_line_feeds(const unsigned char *p,
                                   const unsigned char *end) {
    return count_line_feeds_by<line_feeds>(p, end);
  }
};

// What the word and SSE2 implementations share besides: one bit a byte, and no
// vector constant held in a register. The words they use for every pair
// (the word implementation's byte constants, ten_digit_limit, the block's head)
// are held in general registers: made again for each pair, they cost more.
template <typename implementation, typename line_feeds = line_feeds_in_16_bytes>
struct implementation_keeping_no_constant
    : implementation_entry_points<implementation, line_feeds> {
  static constexpr unsigned bits_per_byte = 1;
  static constexpr bool keeps_constants = false;
  template <typename constant>
  static void keep(constant &) {}
  static void keep(uint64_t &word) { asm("" : "+r"(word)); }
};

}  // namespace
}  // namespace program
