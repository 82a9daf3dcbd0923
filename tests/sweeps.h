// Checks over whole domains: the digit tricks, the writer, the readers
// with every kind of byte around a token, the pair loops of every
// implementation that runs here, and the classifiers of every implementation,
// byte by byte. Each check function takes a range of its domain's units, so
// that make sweep (tests/sweep.cpp) can run the whole of each on every core,
// and the unit tests, beside the tests of each room (numbers_test.cpp,
// input_test.cpp, pair_loops_test.cpp), the cheap ones whole and the rest in
// windows near the limits, where the code changes its way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "pair_loops/implementations.h"

namespace sweeps {

// Checks made and the mismatches among them, the first few described.
struct tally {
  static constexpr std::size_t most_examples = 4;
  uint64_t checks = 0;
  uint64_t mismatches = 0;
  std::vector<std::string> examples;

  // describe() is called only for a mismatch, so that a check costs no
  // text.
  template <typename describe>
  void expect(bool ok, const describe &what) {
    ++checks;
    if (ok) [[likely]]
      return;
    ++mismatches;
    if (examples.size() < most_examples) examples.push_back(what());
  }
};

// A check over units [begin, end) of its domain.
using check_function = void (*)(uint64_t begin, uint64_t end, tally &);

// A domain swept in chunks of units.
struct part {
  std::string_view name;
  std::string covers;  // what the whole of the domain is
  uint64_t units;
  uint64_t units_per_chunk;
  check_function check;
  // Units that a sample always takes (the values at the limits); none
  // (nullptr) for a domain that is always swept whole.
  std::vector<uint64_t> (*limit_units)();
};

// Every part, the cheapest first.
std::vector<part> parts();

// The implementations of the pair loops that run here.
const std::vector<const program::pair_loop_implementation *>
    &implementations_that_run();

// The values where the readers, the writer and the pair loops change their
// way, and their negatives: each length of number, the end of the table of
// small numbers, each multiple of 10^8 (where ten-digit numbers split), the
// ten-digit limit of the pair loops and the ends of the range. Some lie
// just outside the 32-bit range.
std::vector<int64_t> limits();

// The unit of an int32 domain (check_format_int, check_readers,
// check_pairs) that is value, as a 32-bit pattern: a window [unit - w,
// unit + w) may run past 2^32, and wraps.
uint64_t int32_unit(int64_t value);

// The digit helpers over their domains: four_digit_value over every four
// digits, eight_digit_value over every eight, eight_digits over every
// number below 10^8, hundred_millions over every 32-bit magnitude.
constexpr uint64_t four_digit_units = 10000;
constexpr uint64_t hundred_million = 100000000;
constexpr uint64_t eight_digit_units = hundred_million;
constexpr uint64_t int32_units = uint64_t{1} << 32;
void check_four_digit_value(uint64_t begin, uint64_t end, tally &t);
void check_eight_digit_value(uint64_t begin, uint64_t end, tally &t);
void check_eight_digits(uint64_t begin, uint64_t end, tally &t);
void check_hundred_millions(uint64_t begin, uint64_t end, tally &t);

// digits_at and digits_from_highest over every word that their tricks can
// tell apart: each count of leading digits and the digit before the first
// other byte, each two bytes from that byte on (the only ones whose carry
// reaches another), and every byte after them 0 or 0xff, so that a carry
// comes into the second or not.
constexpr uint64_t digit_count_units = uint64_t{9} * 10 * 256 * 256 * 2;
void check_digit_counts(uint64_t begin, uint64_t end, tally &t);

// format_int against std::to_chars.
void check_format_int(uint64_t begin, uint64_t end, tally &t);

// A token through the quick reader (after some leading whitespace, followed
// by each whitespace byte and by the sentinel), one_digit_count, and the
// exact reader (followed by each whitespace byte, by the sentinel's byte in
// the input, by the end of the input, and cut by a read inside the token or
// before it); want is what the exact reader must find, and the quick reader
// too where it takes the token. mix varies the bytes around it.
constexpr std::size_t longest_token = 96;
void check_token(std::string_view text, program::reading want, uint64_t mix,
                 tally &t);
// check_token for each int32 value, as std::to_chars writes it.
void check_readers(uint64_t begin, uint64_t end, tally &t);

// Every text of 1 to 10 digits (leading zeros too), unsigned, with a minus
// and with a plus, through the quick reader (followed by whitespace) and
// the exact reader (at the end of the input). Unit digit_text_unit(n, d)
// is the text of n in d digits.
uint64_t digit_text_unit(uint64_t n, unsigned digits);
uint64_t digit_text_units();
void check_digit_texts(uint64_t begin, uint64_t end, tally &t);

// The layouts that the pairs are copied in: every row of layout_list.
std::span<const unsigned> pair_layouts();

// Pairs (firsts[i], seconds[i]) as a case of the pair loops of every
// implementation that runs here, in each of pair_layouts (written with what the
// layout has: runs of whitespace, plus signs and zeros, which mix varies),
// where a pair that a loop leaves goes through the exact writer, as solve does
// it: every block byte-equal with write_block's, and every pair left one that
// the layout's loop cannot copy, no other.
void check_pair_case(std::span<const int32_t> firsts,
                     std::span<const int32_t> seconds, uint64_t mix, tally &t);
// For each int32 value, a pair with it as the first value and, so that
// every value is a second one too, a bijection of it as the second.
void check_pairs(uint64_t begin, uint64_t end, tally &t);

// The classes of windows, for each implementation that runs here and each
// layout that compares with a set of its own: every byte at every lane, and
// every pair of bytes at every two neighbouring lanes, on backgrounds of each
// kind of byte. A unit is one lane on one background in one layout of one
// implementation; classify_unit gives an implementation's lane 0 on one
// background in one layout, each counted from 0. The first
// commonest_backgrounds backgrounds are the bytes commonest in input: a digit,
// a blank, a letter, a high byte.
constexpr std::size_t commonest_backgrounds = 4;
std::size_t classify_layouts();
std::size_t classify_backgrounds();
uint64_t classify_units_of_an_implementation();
uint64_t classify_unit(const program::pair_loop_implementation &implementation,
                       std::size_t layout, std::size_t background);
uint64_t classify_units();
void check_classes(uint64_t begin, uint64_t end, tally &t);
// The bytes alone, without the pairs.
void check_class_bytes(uint64_t begin, uint64_t end, tally &t);

}  // namespace sweeps
