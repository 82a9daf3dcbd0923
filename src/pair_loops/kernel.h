// The pair loops: the blocks of a run of pairs, each value copied from the
// input in its shortest form, with no call and no branch on the sign. The
// kernel is written once, over the few primitives that each implementation
// supplies (see classify.h), and compiled into each implementation's own unit,
// for its processor: everything here has internal linkage, so that no unit's
// code is taken for another's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "../grammar.h"
#include "../input.h"
#include "../listing.h"
#include "../output.h"
#include "../words.h"
#include "classify.h"
#include "implementations.h"
#include "layouts.h"

namespace program {

// What an implementation's unit gives the table: its pair loops or, compiled
// for the tests alone, its classifiers. CMake names it
// (PROGRAM_IMPLEMENTATION_UNIT) for the implementation whose flags it compiles
// the unit with (src/pair_loops/implementations.txt), so that implementations
// may share a unit.
#if defined(PROGRAM_CLASSIFIERS_FOR_TESTS)
using unit_table = pair_classifiers;
#else
using unit_table = pair_loops;
#endif
// Not defined where the unit tests include this.
#if defined(PROGRAM_IMPLEMENTATION_UNIT)
extern const unit_table PROGRAM_IMPLEMENTATION_UNIT;
#endif

// The name of the implementation that CMake compiles the unit for, as its row
// of the list has it: the list of layouts leaves a layout to the exact path by
// an implementation's name.
#if defined(PROGRAM_IMPLEMENTATION_NAME)
inline constexpr std::string_view unit_implementation_name =
    PROGRAM_IMPLEMENTATION_NAME;
#else
inline constexpr std::string_view unit_implementation_name;
#endif

namespace {

// A wide window from any pair that stands in the buffer stays in it.
static_assert(wide_window <= in_padding);

// Whether c may start a value in the layout.
constexpr bool starts_value(unsigned layout, unsigned char c) {
  return (byte_roles.of[c] &
          (value_start_byte | ((layout & plus_signs) != 0 ? plus_byte : 0))) !=
         0;
}

// What a token's first byte tells a loop that reads it (reads_tokens_by_byte):
// whether it is a sign, a minus, or starts no value in the layout.
struct token_start_table {
  static constexpr unsigned char sign = 1, no_value = 2, minus_shift = 2;
  unsigned char of[256];
  constexpr explicit token_start_table(unsigned layout) : of{} {
    for (unsigned c = 0; c < 256; ++c)
      of[c] =
          starts_value(layout, static_cast<unsigned char>(c)) ? 0 : no_value;
    of[minus_sign] |= sign | 1u << minus_shift;
    if ((layout & plus_signs) != 0) of[plus_sign] |= sign;
  }
};
template <unsigned layout>
constexpr token_start_table token_starts{layout};

// One value of a pair, found in the classes of the window.
struct value_span {
  std::size_t start;   // of the shortest form, a minus in place included
  std::size_t length;  // from there
  std::size_t minus;   // 1 when a minus must be written before it (it
                       // starts past the input's minus and zeros), else 0
};

// Where the value from start to end in the window at p, which has a sign
// when has_sign is 1, stands in its shortest form, or false when it is not
// a value that can be copied: the digits must be all there, and a value of
// ten digits must be clearly in range (others are read exactly); limit is
// ten_digit_limit. The sign is random in much real input, so it costs no
// branch.
template <typename implementation, unsigned layout>
inline bool find_value(const unsigned char *p, const byte_classes &classes,
                       std::size_t start, std::size_t end, std::size_t has_sign,
                       std::size_t minus, uint64_t limit, value_span &span) {
  constexpr unsigned bits_per_byte = implementation::bits_per_byte;
  constexpr bool by_byte = reads_tokens_by_byte<implementation>(layout);
  std::size_t negative = has_sign;
  if constexpr (by_byte)
    negative = minus;
  else if constexpr ((layout & plus_signs) != 0)
    negative &= static_cast<std::size_t>(p[start] == minus_sign);
  const std::size_t digit_start = start + has_sign;
  const std::size_t digits = end - digit_start;  // wraps when there are none
  std::size_t first = digit_start;               // the first significant digit
  if constexpr ((layout & leading_zeros) != 0) {
    // The first digit that is not 0, or end (no '0') when all are. Then a
    // value of zeros alone keeps its last, unless it has a sign: a signed
    // zero, like a sign alone, is left with no digits and read exactly.
    if constexpr (by_byte) {
      // Few values start with a zero: their zeros are counted in a word,
      // and a value with more than a word of them is read exactly.
      if (p[digit_start] == first_digit) [[unlikely]] {
        // Loaded here alone: above the branch, the load costs every value.
        asm("" ::: "memory");
        const uint64_t others = load8(p + digit_start) ^ bytes_of(first_digit);
        if (others == 0) return false;
        first =
            std::min(digit_start + lowest_bit(others) / 8, end - 1 + has_sign);
      }
    } else {
      const std::size_t nonzero =
          digit_start +
          lowest_bit(~classes.zero >> (digit_start * bits_per_byte)) /
              bits_per_byte;
      first = std::min(nonzero, end - 1 + has_sign);
    }
    span.minus = negative;
    span.start = first;
  } else {
    // Only a lone "0" may start with a zero, and it takes no sign.
    if (p[digit_start] == first_digit && (digits > 1 || negative != 0))
      return false;
    span.minus = 0;
    span.start = digit_start - negative;
  }
  // The significant digits, one more for ten of them from 2147483600 on:
  // from one to ten may be copied. Where the layout has values from
  // 2147483600 on, their last two digits are checked too.
  const uint64_t first_eight = first_byte_highest(p + first);
  std::size_t beyond;  // less one
  if constexpr (by_byte)
    // Where the layout has the range's ends, the compiler branches on the
    // comparison otherwise, at random in most input.
    beyond = implementation::less_one_if_below(end - first, first_eight, limit);
  else
    beyond = end - first - (first_eight < limit ? 1 : 0);
  if (beyond >= 10) {
    if ((layout & range_ends) == 0 || end - first != 10 || first_eight != limit)
      return false;
    const unsigned last_two =
        (p[first + 8] - first_digit) * 10U + (p[first + 9] - first_digit);
    if (last_two > largest_last_two + negative) return false;
  }
  span.length = end - span.start;
  return true;
}

// Copies a value's shortest form to out, which moves past it; 16 bytes may
// be written.
template <unsigned layout>
inline char *copy_value(char *out, const unsigned char *p,
                        const value_span &span) {
  if constexpr ((layout & leading_zeros) != 0) {
    *out = minus_sign;
    out += span.minus;
  }
  std::memcpy(out, p + span.start, 16);
  return out + span.length;
}

// The block text that a pair loop stores for every pair, in vectors of
// implementation::text_vector. As many of the middle's vectors as the
// implementation's vector registers hold beside the rest of the loop's work are
// loaded before the loop and held in registers (implementation::keep_text tells
// the compiler to, where the implementation can); the rest are loaded from the
// text for every pair. That loop makes no calls: a call would clobber the
// registers.
// A block's tail and the next block's head, in one vector where the
// implementation's tail vector holds both: a loop that stores the tail so
// stores the next head with it, for no instruction and no register of its own.
constexpr auto write_tail_and_head = [](auto &text) {
  text.add(block_tail.view()).add(block_head.view());
};
constexpr auto tail_and_head = padded_text_of<write_tail_and_head>();
template <typename implementation>
constexpr bool stores_head_with_tail =
    sizeof(typename implementation::tail_vector) >= tail_and_head.length;
// The tail's store stays in the block's room.
static_assert(block_head.length + block_middle.length + 2 * int_width +
                  wide_piece <=
              block_room);

template <typename implementation, unsigned layout>
struct block_vectors {
  using vector = typename implementation::text_vector;
  static constexpr std::size_t bytes = sizeof(vector);
  static_assert(bytes % piece == 0 && bytes <= wide_piece);
  static constexpr std::size_t middle = block_middle.pieces * piece / bytes;
  // Beside the text: the constants that the implementation keeps, the window,
  // one vector to work on it and the tail.
  static constexpr std::size_t others =
      (implementation::keeps_constants
           ? implementation::constant_registers(layout)
           : 0) +
      implementation::window_registers * (window_of(layout) / pair_window) + 2;
  static_assert(implementation::vector_registers > others,
                "no register is left for the block text");
  static constexpr std::size_t held =
      std::min(middle, implementation::vector_registers - others);
  vector middle_held[std::max<std::size_t>(held, 1)];
  typename implementation::tail_vector tail;
};

template <typename implementation, unsigned layout, std::size_t... i>
[[gnu::always_inline]] inline void load_block_vectors(
    block_vectors<implementation, layout> &text, std::index_sequence<i...>) {
  using vectors = block_vectors<implementation, layout>;
  (std::memcpy(&text.middle_held[i], block_middle.bytes + i * vectors::bytes,
               vectors::bytes),
   ...);
  if constexpr (stores_head_with_tail<implementation>) {
    static_assert(tail_and_head.pieces * piece >= sizeof text.tail);
    std::memcpy(&text.tail, tail_and_head.bytes, sizeof text.tail);
  } else {
    static_assert(block_tail.pieces * piece >= sizeof text.tail);
    std::memcpy(&text.tail, block_tail.bytes, sizeof text.tail);
  }
  (implementation::keep_text(text.middle_held[i]), ...);
  implementation::keep_text(text.tail);
}

// What a pair loop loads before it starts: the classifier's constants, the
// block text that it holds, and two words that every pair uses, which an
// implementation with general registers to spare keeps in them:
// ten_digit_limit, and the block's head (where the implementation's tail does
// not store it).
template <typename implementation, unsigned layout>
struct loop_constants {
  decltype(implementation::template make_constants<layout>()) classes;
  block_vectors<implementation, layout> text;
  uint64_t ten_digit_limit, head;
};

// The middle of the block at out: the vectors held, then the rest.
template <typename implementation, unsigned layout, std::size_t at>
[[gnu::always_inline]] inline void copy_middle_vector(
    char *out, const block_vectors<implementation, layout> &text) {
  using vectors = block_vectors<implementation, layout>;
  if constexpr (at < vectors::held)
    std::memcpy(out + at * vectors::bytes, &text.middle_held[at],
                vectors::bytes);
  else
    std::memcpy(out + at * vectors::bytes,
                block_middle.bytes + at * vectors::bytes, vectors::bytes);
}

template <typename implementation, unsigned layout, std::size_t... at>
[[gnu::always_inline]] inline void copy_middle(
    char *out, const block_vectors<implementation, layout> &text,
    std::index_sequence<at...>) {
  (copy_middle_vector<implementation, layout, at>(out, text), ...);
}

// Where the two tokens of a pair stand in a window whose whitespace is
// spaces: the tokens are the runs of bytes that are no whitespace. Past
// the window every byte counts as a token byte, so that a token cut by the
// end of the window has no end in it, and is read exactly.
struct pair_tokens {
  uint64_t starts;  // the first byte of each token
  std::size_t first_start, first_end, second_start, second_end;
};

// The starts and ends come from a shift by one bit, not by a byte's bits:
// where a byte has two, they get only the lower, so that clearing the
// lowest bit clears a whole byte.
template <unsigned bits_per_byte>
inline pair_tokens tokens_of(uint64_t spaces) {
  const uint64_t tokens = ~spaces;
  uint64_t starts = tokens & ~(tokens << 1);
  const uint64_t ends = spaces & (tokens << 1);
#if defined(__BMI__)
  // Hidden, so that the second start is taken with BLSR: the compiler folds
  // the complement into the subtraction otherwise, for two instructions more.
  asm("" : "+r"(starts));
#endif
  const auto byte_of = [](uint64_t bits) {
    return lowest_bit(bits) / bits_per_byte;
  };
  return {starts, byte_of(starts), byte_of(ends),
          byte_of(starts & (starts - 1)), byte_of(ends & (ends - 1))};
}

// The common case of a pair, at in and out, in the layout: both values
// copied in their shortest form. Both tokens are found at once from the
// classes of the window's bytes and every check is made beside that, so
// that where the next pair starts is known after a short chain of work.
// Returns where the block ends, or nullptr when the pair needs another
// way; in then has not moved, and the bytes written at out are overwritten
// later.
template <typename implementation, unsigned layout>
[[gnu::always_inline]] inline char *copy_block(
    const unsigned char *&in, char *out,
    const loop_constants<implementation, layout> &constants) {
  const unsigned char *p = in;
  byte_classes classes =
      implementation::template classify<layout>(p, constants.classes);
  constexpr unsigned bits = implementation::bits_per_byte;
  constexpr uint64_t one_byte = (uint64_t{1} << bits) - 1;  // its bits
  std::size_t first_start = 0, first_sign, first_end;
  std::size_t second_start, second_sign, second_end;
  std::size_t first_minus = 0, second_minus = 0;  // where read by byte
  static_assert((layout & wide_pairs) == 0 || (layout & whitespace_runs) != 0,
                "a pair is wider than the window by its runs of whitespace");
  if constexpr ((layout & whitespace_runs) != 0) {
    constexpr unsigned window = window_of(layout);
    pair_tokens tokens = tokens_of<bits>(classes.spaces);
    if (tokens.second_end >= window) [[unlikely]] {
      // A pair wider than the window from where it stands, as in columns
      // of more than 16 bytes, may fit from its first token on. solve gives
      // the loop of wide pairs, where the implementation has one, a case of
      // them from its first, so that this costs a stray wide pair alone.
      if constexpr (window == wide_window) {
        return nullptr;
      } else {
        if (tokens.first_start - 1 >= window - 1) return nullptr;
        p += tokens.first_start;
        classes =
            implementation::template classify<layout>(p, constants.classes);
        tokens = tokens_of<bits>(classes.spaces);
        if (tokens.second_end >= window) return nullptr;
      }
    }
    first_start = tokens.first_start;
    first_end = tokens.first_end;
    second_start = tokens.second_start;
    second_end = tokens.second_end;
    // What is neither a digit nor whitespace must be a sign that starts a
    // token.
    uint64_t misplaced, leading_signs = 0;
    if constexpr (reads_tokens_by_byte<implementation>(layout)) {
      // Each token's first byte, looked up on its own: a digit or a sign.
      constexpr const token_start_table &starts = token_starts<layout>;
      const std::size_t first_byte = starts.of[p[first_start]];
      const std::size_t second_byte = starts.of[p[second_start]];
      if (((first_byte | second_byte) & token_start_table::no_value) != 0)
        return nullptr;
      first_sign = first_byte & token_start_table::sign;
      second_sign = second_byte & token_start_table::sign;
      first_minus = first_byte >> token_start_table::minus_shift;
      second_minus = second_byte >> token_start_table::minus_shift;
      misplaced = classes.stops & ~classes.spaces & ~(tokens.starts * one_byte);
    } else {
      leading_signs = classes.signs & (tokens.starts * one_byte);
      misplaced = classes.stops & ~classes.spaces & ~leading_signs;
    }
    // Up to the second token's end: one instruction where the processor
    // has BMI2 (the same written in a helper costs SSE2's loop more).
#if defined(__BMI2__)
    if (__builtin_ia32_bzhi_di(misplaced, second_end * bits + bits) != 0)
      return nullptr;
#else
    if ((misplaced & ((uint64_t{2} << (second_end * bits + bits - 1)) - 1)) !=
        0)
      return nullptr;
#endif
    if constexpr (!reads_tokens_by_byte<implementation>(layout)) {
      first_sign =
          static_cast<std::size_t>(leading_signs >> (first_start * bits)) & 1;
      second_sign =
          static_cast<std::size_t>(leading_signs >> (second_start * bits)) & 1;
    }
  } else {
    // Each value starts at once, with a digit or a sign, and a sign is no
    // digit: the value ends at the first stop past its first byte. Where
    // the classes fill the word, a first value with no stop after it ends
    // at the window's end, pair_window, and the shift counts below would
    // pass the word's width; they wrap, and that value, too long to copy,
    // leaves the pair anyway. Elsewhere the bits past the window keep them
    // short.
    constexpr std::size_t count_mask =
        pair_window * bits < 64 ? ~std::size_t{0} : 63;
    const uint64_t stops = classes.stops;
    first_sign = static_cast<std::size_t>(stops) & 1;
    first_end = lowest_bit(stops & ~one_byte) / bits;
    second_start = first_end + 1;
    second_sign =
        static_cast<std::size_t>(stops >> (second_start * bits & count_mask)) &
        1;
    second_end = lowest_bit(stops & (~(one_byte << bits | one_byte)
                                     << (first_end * bits & count_mask))) /
                 bits;
    // A value cut by the end of the window has too many digits, except
    // where zeros are dropped.
    if (((layout & leading_zeros) != 0 && second_end >= pair_window) ||
        !is_whitespace(p[first_end]) || !is_whitespace(p[second_end]) ||
        !starts_value(layout, p[0]) || !starts_value(layout, p[second_start]))
      return nullptr;
  }
  value_span first, second;
  if (!find_value<implementation, layout>(p, classes, first_start, first_end,
                                          first_sign, first_minus,
                                          constants.ten_digit_limit, first) ||
      !find_value<implementation, layout>(p, classes, second_start, second_end,
                                          second_sign, second_minus,
                                          constants.ten_digit_limit, second))
    return nullptr;
  if constexpr (!stores_head_with_tail<implementation>)
    store8(out, constants.head);
  char *o = copy_value<layout>(out + block_head.length, p, first);
  copy_middle(o, constants.text,
              std::make_index_sequence<
                  block_vectors<implementation, layout>::middle>{});
  o = copy_value<layout>(o + block_middle.length, p, second);
  std::memcpy(o, &constants.text.tail, sizeof constants.text.tail);
  in = p + second_end + 1;
  return o + block_tail.length;
}

// The count of the next test case when it is one digit 1..9 followed by
// whitespace (after whitespace, where the layout has runs of it); cursor
// then moves past it. 0 for anything else, the terminating 0 among it.
template <unsigned layout>
inline int32_t read_small_count(const unsigned char *&cursor) {
  const unsigned char *p = cursor;
  if constexpr ((layout & whitespace_runs) != 0)
    while (is_whitespace(*p)) ++p;
  // As one_digit_count, without the 0: written out, it costs a case of
  // one pair an instruction or three less.
  const unsigned digit = p[0] - first_digit;
  if (digit - 1 >= digit_values - 1 || !is_whitespace(p[1])) return 0;
  cursor = p + 2;
  return static_cast<int32_t>(digit);
}

// Writes the blocks of the pairs from run on, while their values can be
// copied in their shortest form and the blocks fit in the output buffer.
// A test case that ends in the loop gets its short sum tail there, and the
// loop goes on into the next one when its count is small: a case of one
// pair then costs little more than its pair. Returns where it stopped, in
// the case it stopped in; the caller writes that case's sum tail.
template <typename implementation, unsigned layout>
[[gnu::always_inline]] inline case_run run_pairs(case_run run) {
  loop_constants<implementation, layout> constants;
  constants.classes = implementation::template make_constants<layout>();
  load_block_vectors(
      constants.text,
      std::make_index_sequence<block_vectors<implementation, layout>::held>{});
  static_assert(block_head.length <= sizeof constants.head);
  constants.ten_digit_limit = ten_digit_limit;
  constants.head = load8(block_head.bytes);
  implementation::keep(constants.ten_digit_limit);
  implementation::keep(constants.head);
  char *out = output.pos;
  // Kept in a register: through the global, every store of text would
  // reload it.
  char *const limit = output.block_limit;
  const unsigned char *cursor = run.cursor;
  int32_t left = run.count - run.done;  // of the case's pairs
  for (;;) {
    if (left > 0) {
      // The first block's head: each block's tail stores the next one's.
      if constexpr (stores_head_with_tail<implementation>)
        if (out <= limit) store8(out, load8(block_head.bytes));
      do {
        if (out > limit) goto stop;
        char *const end =
            copy_block<implementation, layout>(cursor, out, constants);
        if (end == nullptr) goto stop;
        out = end;
      } while (--left > 0);
    }
    // A short sum tail fits after a block (see block_room): one of this
    // loop's, or where it wrote none of the case, the caller's exact one.
    if (static_cast<uint32_t>(run.count) > short_sum_terms) break;
    {
      const unsigned char *next = cursor;
      const int32_t count = read_small_count<layout>(next);
      if (count == 0) break;
      out = copy_short_sum(out, static_cast<uint64_t>(run.count));
      cursor = next;
      run.count = left = count;
      begin_test_case();  // in memory: a register would cost every pair more
    }
  }
stop:
  written_up_to(out);
  return {cursor, run.count, left > 0 ? run.count - left : run.count};
}

// The pair loop of an implementation for each layout is a function of its own,
// so that it has the registers to itself; everything it calls is compiled into
// it.
template <typename implementation, unsigned layout>
[[gnu::noinline, gnu::flatten]] case_run pair_loop(case_run run) {
  return run_pairs<implementation, layout>(run);
}

// The classes of the window at p, as the pair loop of the layout
// makes them, for the tests.
template <typename implementation, unsigned layout>
byte_classes classes_for_tests(const unsigned char *p) {
  return implementation::template classify<layout>(
      p, implementation::template make_constants<layout>());
}

// Where the implementation leaves a layout to the exact path: no pair copied,
// so that the caller takes them.
inline case_run no_pair_loop(case_run run) { return run; }

// The loop of a row of layout_list, compiled only where the implementation has
// it.
template <typename implementation, std::size_t row>
constexpr case_run (*loop_of_row())(case_run) {
  constexpr unsigned bits = layout_list[row].bits;
  if constexpr (has_loop(layout_list[row], unit_implementation_name))
    return pair_loop<
        typename implementation::template for_window<window_of(bits)>, bits>;
  else
    return no_pair_loop;
}

template <typename implementation, std::size_t... row, unsigned... bits>
constexpr unit_table unit_table_of(std::index_sequence<row...>,
                                   std::integer_sequence<unsigned, bits...>) {
#if defined(PROGRAM_CLASSIFIERS_FOR_TESTS)
  using wide = typename implementation::template for_window<wide_window>;
  static_assert(
      !(reads_tokens_by_byte<implementation>(bits & ~wide_pairs) || ...),
      "the classes of a pair window hold its signs");
  return {implementation::bits_per_byte,
          {classes_for_tests<implementation, bits & ~wide_pairs>...},
          wide::bits_per_byte,
          {classes_for_tests<wide, bits | wide_pairs>...},
          (((reads_tokens_by_byte<wide>(bits | wide_pairs) ? 1u : 0u) << bits) |
           ...)};
#else
  constexpr case_run (*loops[])(case_run) = {
      loop_of_row<implementation, row>()...};
  constexpr uint32_t left_to_exact =
      (((has_loop(layout_list[row_of(bits)], unit_implementation_name) ? 0u
                                                                       : 1u)
        << bits) |
       ...);
  return {{loops[row_of(bits)]...},
          left_to_exact,
          implementation::count_line_feeds};
#endif
}

// What an implementation's unit gives the table.
template <typename implementation>
constexpr unit_table unit_table_of() {
  return unit_table_of<implementation>(
      std::make_index_sequence<layout_rows>{},
      std::make_integer_sequence<unsigned, layouts>{});
}

}  // namespace
}  // namespace program
