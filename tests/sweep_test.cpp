// The cheap sweeps, on every run of the suite: each build's classifier byte
// by byte, each digit trick over its whole domain, and the writer, the
// readers and the pair loops over windows near the limits, where they
// change their way. make sweep takes the rest whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grammar.h"
#include "numbers.h"
#include "pair_loops/builds.h"
#include "processor.h"
#include "sweeps.h"

namespace {

using program::pair_loop_build;
using program::token;

std::string told(const sweeps::tally &t) {
  std::string text = std::to_string(t.mismatches) + " of " +
                     std::to_string(t.checks) + " checks failed:";
  for (const std::string &example : t.examples) text += "\n  " + example;
  return text;
}

// Around each limit, the units [unit - half_window, unit + half_window) of
// an int32 domain.
constexpr uint64_t half_window = uint64_t{1} << 13;

void sweep_near_the_limits(sweeps::check_function check, sweeps::tally &t) {
  for (const int64_t limit : sweeps::limits()) {
    const uint64_t unit = sweeps::int32_unit(limit) + sweeps::int32_units;
    check(unit - half_window, unit + half_window, t);
  }
}

// ---------------------------------------------------------------------------
// The classifiers.

class classify_sweep : public testing::TestWithParam<const pair_loop_build *> {
};

// Every byte at every lane on every background, and every two bytes at
// every two neighbouring lanes on the commonest backgrounds (make sweep
// takes them on every background).
TEST_P(classify_sweep, every_byte_and_byte_pair_at_every_lane) {
  const pair_loop_build &build = *GetParam();
  if (const std::string why = why_the_processor_may_lack(build.processor_flags);
      !why.empty())
    GTEST_SKIP() << why << ", which " << build.name << " needs";
  ASSERT_TRUE(build.runs_here()) << build.name;
  sweeps::tally t;
  for (std::size_t layout = 0; layout < sweeps::classify_layouts(); ++layout)
    for (std::size_t background = 0;
         background < sweeps::classify_backgrounds(); ++background) {
      const uint64_t lane_0 = sweeps::classify_unit(build, layout, background);
      const auto check = background < sweeps::commonest_backgrounds
                             ? sweeps::check_classes
                             : sweeps::check_class_bytes;
      check(lane_0, lane_0 + program::pair_window, t);
    }
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

std::vector<const pair_loop_build *> every_build() {
  std::vector<const pair_loop_build *> builds;
  for (const pair_loop_build &build : program::pair_loop_builds)
    builds.push_back(&build);
  return builds;
}

INSTANTIATE_TEST_SUITE_P(builds, classify_sweep,
                         testing::ValuesIn(every_build()),
                         [](const auto &info) {
                           return std::string(info.param->name);
                         });

// ---------------------------------------------------------------------------
// The digit tricks, each over its whole domain.

TEST(digit_tricks, over_their_whole_domains) {
  const struct {
    const char *name;
    sweeps::check_function check;
    uint64_t units;
  } tricks[] = {
      {"four_digit_value", sweeps::check_four_digit_value,
       sweeps::four_digit_units},
      {"eight_digit_value", sweeps::check_eight_digit_value,
       sweeps::eight_digit_units},
      {"eight_digits", sweeps::check_eight_digits, sweeps::eight_digit_units},
  };
  for (const auto &trick : tricks) {
    sweeps::tally t;
    trick.check(0, trick.units, t);
    EXPECT_EQ(t.checks, trick.units) << trick.name;
    EXPECT_EQ(t.mismatches, 0U) << trick.name << ": " << told(t);
  }
}

// Where a scaled reciprocal goes wrong, it does so next to the multiples of
// the divisor: each of them below 2^32, from both sides, and the top.
TEST(digit_tricks, hundred_millions_near_every_multiple) {
  sweeps::tally t;
  for (uint64_t multiple = 0; multiple < sweeps::int32_units;
       multiple += sweeps::hundred_million)
    sweeps::check_hundred_millions(multiple - std::min(multiple, half_window),
                                   multiple + half_window, t);
  sweeps::check_hundred_millions(sweeps::int32_units - half_window,
                                 sweeps::int32_units, t);
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// ---------------------------------------------------------------------------
// The writer, the readers and the pair loops, near the limits.

TEST(near_the_limits, format_int_matches_to_chars) {
  sweeps::tally t;
  sweep_near_the_limits(sweeps::check_format_int, t);
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

TEST(near_the_limits, both_readers_take_every_value_with_every_byte_around) {
  sweeps::tally t;
  sweep_near_the_limits(sweeps::check_readers, t);
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// Every text of up to five digits, and the ten-digit texts near the limits,
// leading zeros and signs too.
TEST(near_the_limits, both_readers_take_every_digit_text) {
  sweeps::tally t;
  sweeps::check_digit_texts(0, sweeps::digit_text_unit(0, 6), t);
  for (const int64_t limit : sweeps::limits())
    if (limit >= 0) {
      const uint64_t unit = sweeps::digit_text_unit(
          static_cast<uint64_t>(limit), program::int_width - 1);
      sweeps::check_digit_texts(unit - half_window, unit + half_window, t);
    }
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// head, then count times c, then tail. (Written as a sum of strings, GCC
// 12 warns of an overlapping copy there that cannot happen.)
std::string repeated(std::string_view head, std::size_t count, char c,
                     std::string_view tail) {
  return std::string(head).append(count, c).append(tail);
}

// Tokens longer than the quick reader takes: the exact reader's alone.
TEST(near_the_limits, the_exact_reader_takes_tokens_of_any_length) {
  constexpr std::size_t longest = sweeps::longest_token;
  const struct {
    std::string text;
    program::reading want;
  } cases[] = {
      {repeated("", 20, '0', "2147483647"), {token::number, INT32_MAX}},
      {repeated("-", 20, '0', "2147483648"), {token::number, INT32_MIN}},
      {repeated("+", 20, '0', "2147483648"), {token::out_of_range, 0}},
      {repeated("0", 10, '9', ""), {token::out_of_range, 0}},
      {repeated("", 11, '0', ""), {token::number, 0}},
      {repeated("-", 40, '0', ""), {token::number, 0}},
      {repeated("", 40, '9', ""), {token::out_of_range, 0}},
      {repeated("-", longest - 1, '9', ""), {token::out_of_range, 0}},
      {repeated("1", longest - 1, '0', ""), {token::out_of_range, 0}},
  };
  sweeps::tally t;
  for (const auto &c : cases)
    for (uint64_t mix = 0; mix < 256; ++mix)
      sweeps::check_token(c.text, c.want, mix * 0x10101, t);
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// Each window as first values, and backwards as second values, so that
// each value meets others of its size.
TEST(near_the_limits, every_build_copies_pairs_as_the_exact_writer_does) {
  sweeps::tally t;
  constexpr uint64_t half = half_window / 2;
  for (const int64_t limit : sweeps::limits()) {
    std::vector<int32_t> firsts, seconds;
    const auto unit = static_cast<uint32_t>(sweeps::int32_unit(limit));
    for (uint32_t i = 0; i < 2 * half; ++i) {
      firsts.push_back(static_cast<int32_t>(unit - half + i));
      seconds.push_back(static_cast<int32_t>(unit + half - 1 - i));
    }
    sweeps::check_pair_case(firsts, seconds, unit, t);
  }
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

}  // namespace
