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
    // implementation's loops here and in the next two rows run more
    // instructions than its exact path, but in less time (x86-64, 4 M pairs,
    // medians of the user time of 25 runs of each, interleaved): Windows line
    // ends 367.9 instructions a pair against 161.7, 99 ms against 116 ms;
    // plus signs 187.9 against 150.1, 72 ms against 109 ms; ten-digit zeros
    // 233.0 against 198.8, 78 ms against 140 ms. SSE2's loops take about half
    // the time of its exact path or less here. AArch64's and s390x's word
    // implementations, counted under qemu alone, run more instructions in
    // these loops than on their exact path too, but share the name and so
    // the rows.
    {whitespace_runs, ""},
    {plus_signs, ""},
    {leading_zeros, ""},
    // The range's ends: the word implementation's loop runs more instructions
    // than its exact path, 196.5 a pair against 172.5, and takes more time,
    // 64 ms against 51 ms (twice, 4 M pairs as above). SSE2's loop runs
    // fewer, 133.5 against 172.5, in the same time, 48 ms against 48 ms and
    // 55 against 57: a tie, and the loop stays. The word implementation's
    // exact path runs fewer instructions here on AArch64 and s390x too.
    {range_ends, "word"},
    // Any mix of those, and every bit: the word implementation's loops run
    // more instructions here than its exact path, 877.4 a pair on mixed input
    // against 184.1, in twice its time, 300 ms against 150 ms. SSE2's loops
    // of every bit stay: left to the exact path, mixed input took SSE2 183.7
    // instructions a pair against 285.0 but more time, 133 ms against 126 ms
    // and 147 against 138. NEON's stay too, counted under qemu alone: 168.7
    // instructions a pair left to the exact path, 152.6 in its loops.
    {whitespace_runs | plus_signs | leading_zeros, "word"},
    {every_layout_bit & ~wide_pairs, "word"},
    // Columns of more than 16 bytes, and any mix with them. Classifying
    // twice the bytes costs the word implementation more than its exact path,
    // and so does its loop of runs of whitespace on columns of 16 bytes, which
    // fit from their first token: 623.8 instructions a pair in its loops on
    // columns of 16 bytes and 628.5 on 24, 186.0 and 202.1 left to the exact
    // path, 179 ms against 128 ms and 177 ms against 141 ms. SSE2's loops
    // take less time here than its exact path, though they run more
    // instructions (216.8 against 184.7 on columns of 16 bytes, 221.5 against
    // 202.1 on 24): 80 ms against 132 ms and 76 ms against 144 ms.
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
