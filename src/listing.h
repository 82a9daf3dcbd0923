// The target machine and the instruction text: everything in a listing,
// and every size that follows from it, derives from squaring_steps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "numbers.h"
#include "text.h"

namespace program {
namespace {

// The target machine's one fact that the listing is built on: a match
// block raises x - a to the power 2^squaring_steps modulo a prime one
// above that power, which is 1 for a difference that is no multiple of the
// modulus and 0 for one that is (Fermat's little theorem). Everything
// below that depends on the machine (the block text and its size, the
// buffers and the help) follows from here.
constexpr unsigned squaring_steps = 8;
constexpr uint32_t modulus = (uint32_t{1} << squaring_steps) + 1;
constexpr bool is_prime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}
static_assert(squaring_steps < 31, "the modulus is a 32-bit operand");
static_assert(is_prime(modulus), "2^squaring_steps + 1 must be prime");

// A match block is block_head, the input value, block_middle, the output
// value and block_tail.
constexpr padded_text block_head{"DUP\nNUM "};
constexpr auto write_block_middle = [](auto &text) {
  text.add("\nSUB\n");
  for (unsigned step = 0; step < squaring_steps; ++step)
    text.add("DUP\nMUL\nNUM ").add(uint64_t{modulus}).add("\nMOD\n");
  text.add("NUM 1\nSUB\nINV\nNUM ");
};
constexpr auto block_middle = padded_text_of<write_block_middle, wide_piece>();
constexpr padded_text block_tail{"\nMUL\nSWP\n"};
constexpr padded_text sum_head{"DUP\nSUB\n"};
constexpr std::string_view sum_line = "ADD\n";
constexpr padded_text sum_end{"END\n\n"};

// The "ADD" lines repeat every four bytes, so a piece of four of them is
// stored again and again: output-bound however many there are.
constexpr padded_text sum_lines{"ADD\nADD\nADD\nADD\n"};
static_assert(sum_lines.length == piece);
// A sum tail of up to short_sum_terms terms, the common case, is written
// with fixed copies and no loop: four pieces, 16 terms, hold the cases of
// up to 16 pairs that many inputs are made of.
constexpr std::size_t short_sum_pieces = 4;
constexpr uint64_t short_sum_terms = short_sum_pieces * piece / sum_line.size();
constexpr std::size_t short_sum_room =
    (sum_head.pieces + short_sum_pieces + sum_end.pieces) * piece;

constexpr std::size_t lines_in(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}
// The lines of a listing, as --help gives them: lines_per_pair for each
// pair (its block and its "ADD"), and lines_per_case besides (the empty
// line after "END" is not one of them).
constexpr std::size_t lines_per_pair =
    lines_in(block_head.view()) + lines_in(block_middle.view()) +
    lines_in(block_tail.view()) + lines_in(sum_line);
constexpr std::size_t lines_per_case =
    lines_in(sum_head.view()) + lines_in(sum_end.view()) - 1;

// Room for one match block, with the bytes that the piecewise copies write
// past their text, and for a short sum tail after it: a pair loop that
// ends a test case then has room for its sum tail without a check.
constexpr std::size_t block_room =
    (block_head.pieces + block_middle.pieces + block_tail.pieces) * piece +
    2 * int_width + short_sum_room;

// The widest block, with both values of int_width bytes, and the block of a
// wide pair, two values of ten digits each with a whitespace byte after
// it, as most random 32-bit values are: what the bounds below are made for.
constexpr std::size_t block_text_length =
    block_head.length + block_middle.length + block_tail.length;
constexpr std::size_t widest_block = block_text_length + 2 * int_width;
constexpr std::size_t wide_value = 10;  // digits
constexpr std::size_t wide_pair_input = 2 * (wide_value + 1);
constexpr std::size_t wide_pair_output = block_text_length + 2 * wide_value;

}  // namespace
}  // namespace program
