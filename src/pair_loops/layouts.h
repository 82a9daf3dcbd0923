// The layouts of the input that the pair loops copy: the bits that a
// layout may have, and the one list of the layouts that have a pair loop
// of their own, which the kernel, the tests and the sweeps all read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace program {

// What a layout of the input has beyond the plainest one, where each token
// is already in its shortest form and follows a single whitespace byte:
// one bit each, and a layout is any set of them.
enum layout_bit : unsigned {
  whitespace_runs_bit,  // runs of whitespace
  plus_signs_bit,       // a plus sign on positive values
  leading_zeros_bit,    // leading zeros
  range_ends_bit,       // ten-digit values from 2147483600 on, near the range's
                        // ends; rare in most input, and a pair loop that checks
                        // them costs more per pair
  wide_pairs_bit,       // pairs wider than pair_window bytes from where they
                        // stand, as in columns of more than 16 bytes: the loop
                        // classifies wide_window bytes at once
  layout_bits
};
constexpr unsigned plain = 0;
constexpr unsigned whitespace_runs = 1u << whitespace_runs_bit;
constexpr unsigned plus_signs = 1u << plus_signs_bit;
constexpr unsigned leading_zeros = 1u << leading_zeros_bit;
constexpr unsigned range_ends = 1u << range_ends_bit;
constexpr unsigned wide_pairs = 1u << wide_pairs_bit;
constexpr unsigned layouts = 1u << layout_bits;  // the sets of bits
constexpr unsigned every_layout_bit = layouts - 1;

// The window of a layout with wide pairs, one bit a byte in a word: two
// AVX2 vectors, four SSE2 ones, four NEON ones of every fourth byte. It
// holds two columns of 24 bytes and more; the input's padding past its
// sentinel holds it (static_assert in kernel.h).
inline constexpr unsigned wide_window = 64;

// A layout with a pair loop of its own, on every implementation but those that
// exact_on names (blank-separated): there the exact path copies its pairs
// in less time than its loop would (by time on x86-64, by make count-all
// where no time can be taken), and the implementation has no loop for it, nor
// does it take its pairs in a narrower row's loop: every set of bits that takes
// the row goes to the exact path there.
struct layout_row {
  unsigned bits;
  std::string_view exact_on;
};

// Each set of bits that the input shows is copied in the narrowest layout
// of the list that has them all, so the list holds the layouts of the
// tools that write such input, and the one with every bit.
inline constexpr layout_row layout_list[] = {
    {plain, ""},
    // Line ends of two bytes, columns, runs of blanks. The word
    // implementation's loops here and in the next three rows run more
    // instructions than its exact path, but in less time (x86-64, 4 M pairs,
    // medians of 20 runs of each, interleaved): Windows line ends 367.9
    // instructions a pair against 161.2, 126 ms against 142 ms; plus signs
    // 187.9 against 147.2, 87 ms against 121 ms; ten-digit zeros 233.0 against
    // 164.0, 108 ms against 144 ms; the range's ends 196.5 against 175.9, 153
    // ms against 170 ms. AArch64's and s390x's word implementations, counted
    // under qemu alone, run more instructions in these loops than on their
    // exact path too, but share the name and so the rows.
    {whitespace_runs, ""},
    {plus_signs, ""},
    {leading_zeros, ""},
    {range_ends, ""},
    // Any mix of those, and every bit: the word implementation's loop runs more
    // instructions here than its exact path (make count-all's mixed row),
    // and took about the same time (hyperfine, 4 M mixed pairs) against
    // an exact path that ran twice the instructions it runs now. SSE2's
    // and NEON's loops of every bit stay: left to the exact path, mixed
    // input took SSE2 199.1 instructions a pair against 285.0 but more
    // time, 187 ms against 173 ms (user 159 ms against 150 ms), and NEON
    // 189.5 instructions against 152.6.
    {whitespace_runs | plus_signs | leading_zeros, "word"},
    {every_layout_bit & ~wide_pairs, "word"},
    // Columns of more than 16 bytes, and any mix with them. Classifying
    // twice the bytes costs the word implementation more than its exact path,
    // and so does its loop of runs of whitespace on columns of 16 bytes, which
    // fit from their first token: 652.8 instructions a pair in that loop,
    // 186.0 left to the exact path (x86-64; 510.6 and 168.8 on AArch64,
    // 831.8 and 230.0 on s390x), 185 ms against 164 ms (user time 161 ms
    // against 134 ms) when the exact path ran 190.0 here. The wider
    // implementations' loops take less time here than their exact path, though
    // SSE2's runs more instructions (216.8 against 178.1 on columns of 16
    // bytes, 221.5 against 192.4 on 24): 89 ms against 142 ms and 80 ms against
    // 162 ms.
    {whitespace_runs | wide_pairs, "word"},
    {every_layout_bit, "word"},
};
inline constexpr std::size_t layout_rows = std::size(layout_list);

// A loop of a layout wider than the plain one takes this many pairs of a
// case at most, and the layout narrows to that of the next pair: one odd
// pair then costs a stretch of pairs in a wider loop, not the rest of its
// case. Each stretch costs a return, a look at one pair and the next
// loop's start, little in this many pairs (make count's crlf row narrows
// to the same layout every stretch), and a mix of layouts widens again at
// once.
inline constexpr int32_t narrowing_stretch = 512;

// Whether the row has a loop in the implementation of that name.
constexpr bool has_loop(const layout_row &row,
                        std::string_view implementation) {
  for (std::string_view rest = row.exact_on; !rest.empty();) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == implementation) return false;
    rest = blank == std::string_view::npos ? "" : rest.substr(blank + 1);
  }
  return true;
}

// The row whose loop copies the pairs of a set of bits: the narrowest that
// has them all, the first of those.
constexpr std::size_t row_of(unsigned bits) {
  std::size_t best = layout_rows;
  for (std::size_t i = 0; i < layout_rows; ++i)
    if ((bits & ~layout_list[i].bits) == 0 &&
        (best == layout_rows || std::popcount(layout_list[i].bits) <
                                    std::popcount(layout_list[best].bits)))
      best = i;
  return best;
}

constexpr bool every_set_has_a_row() {
  for (unsigned bits = 0; bits < layouts; ++bits)
    if (row_of(bits) == layout_rows) return false;
  return true;
}
static_assert(every_set_has_a_row(), "no layout of the list has every bit");

constexpr bool rows_are_distinct() {
  for (std::size_t i = 0; i < layout_rows; ++i)
    if (row_of(layout_list[i].bits) != i) return false;
  return true;
}
static_assert(rows_are_distinct(), "two rows of the list have the same bits");
static_assert(
    layout_list[0].bits == plain && layout_list[0].exact_on.empty(),
    "every case starts in the plain loop, which every implementation has");

}  // namespace program
