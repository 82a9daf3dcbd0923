// The input (src/input.*): the exact reader, which every token that the
// quick reader leaves reaches, the count of one digit, and both readers
// near the limits with every kind of byte around a token.
#include "input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "grammar.h"
#include "numbers.h"
#include "pair_loops/implementations.h"
#include "solve.h"
#include "sweeps.h"
#include "unit.h"

using namespace program;
using unit::half_window;
using unit::told;

namespace {

// ---------------------------------------------------------------------------
// The count of a test case of one digit, which solve takes without a reader.

TEST(one_digit_count, takes_a_lone_digit_before_whitespace) {
  const struct {
    const char *text;
    unsigned count;
  } cases[] = {
      {"0 ", 0},
      {"7\n", 7},
      {"9\t", 9},
      {"1\r", 1},
      {"10 ", not_one_digit},
      {"7", not_one_digit},  // the sentinel after it
      {"7x", not_one_digit},
      {"-1 ", not_one_digit},
      {"+1 ", not_one_digit},
      {" 1 ", not_one_digit},
      {"/ ", not_one_digit},  // the bytes on each side of the digits
      {": ", not_one_digit},
  };
  for (const auto &c : cases) {
    const auto text = unit::before_sentinels<8>(c.text);
    EXPECT_EQ(one_digit_count(text.data()), c.count) << "'" << c.text << "'";
  }
}

// ---------------------------------------------------------------------------
// The exact reader, which every token that the quick reader leaves reaches:
// one cut by a read, at the end of the input, of any length.

// The parts, one after another. (Written as a sum of strings, GCC 12
// warns of an overlapping copy there that cannot happen.)
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

struct slow_reading {
  reading got;
  uint64_t consumed;  // bytes of the input, up to where the reader stopped
  token_record token;
};

// The exact reader at the start of an input whose first read gave first,
// its second rest (from a pipe on standard input), then nothing.
slow_reading read_slowly(const std::string &first, const std::string &rest) {
  int fds[2];
  if (pipe(fds) != 0 || write(fds[1], rest.data(), rest.size()) !=
                            static_cast<ssize_t>(rest.size()))
    return {{token::end, 0}, UINT64_MAX, {}};
  close(fds[1]);
  const int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  reset_run();
  std::copy(first.begin(), first.end(), in_buf);
  in_buf[first.size()] = sentinel;
  input.end = in_buf + first.size();
  use_implementation(pair_loop_implementations.front());
  const reading got = read_int_slowly();
  const uint64_t consumed =
      input.offset + static_cast<uint64_t>(input.pos - in_buf);
  const token_record read = last_token;
  dup2(saved, STDIN_FILENO);
  close(saved);
  reset_run();
  return {got, consumed, read};
}

TEST(read_int_slowly, reads_tokens_across_reads_to_the_end_of_the_input) {
  const std::string zeros(40, '0'), letters(40, 'a');
  const struct {
    std::string first, rest;
    token kind;
    int32_t value;
    uint64_t consumed;
    std::string shown;  // of last_token, for a message
  } cases[] = {
      {"12 7", "", token::number, 12, 3, ""},
      {"12", "", token::number, 12, 2, "12"},  // the end of the input
      {"", "", token::end, 0, 0, ""},
      {" \t\n", "", token::end, 0, 3, ""},
      {"  ", " 7 5", token::number, 7, 5, ""},  // whitespace, then a read
      {"12", "34 5", token::number, 1234, 5, "1234"},  // a token cut by a read
      {"12", " 5", token::number, 12, 3, "12"},        // ended by the next read
      {"-", "2147483648 ", token::number, INT32_MIN, 12, "-2147483648"},
      {"214748", "3647 ", token::number, INT32_MAX, 11, "2147483647"},
      {"214748", "3648 ", token::out_of_range, 0, 11, "2147483648"},
      {"+", "0 ", token::number, 0, 3, "+0"},
      {"-", "", token::not_number, 0, 1, "-"},
      {"+-1 ", "", token::not_number, 0, 4, "+-1"},
      {"1-2 ", "", token::not_number, 0, 4, "1-2"},
      {"12x 3", "", token::not_number, 0, 4, "12x"},
      {cat({zeros, "2147483647 "}), "", token::number, INT32_MAX, 51,
       zeros.substr(0, shown_max) + "0"},
      {cat({"-", zeros}), "2147483648", token::number, INT32_MIN, 51,
       cat({"-", zeros.substr(0, shown_max)})},
      {"99999999999999999999999 ", "", token::out_of_range, 0, 24,
       "99999999999999999999999"},
      // Once it is no number, enough of a token for the message, and no more.
      {cat({"1", letters}), " 5", token::not_number, 0, shown_max + 1,
       cat({"1", letters.substr(0, shown_max)})},
  };
  for (const auto &c : cases) {
    const std::string what = "'" + c.first + "' then '" + c.rest + "'";
    const slow_reading r = read_slowly(c.first, c.rest);
    EXPECT_EQ(r.got.kind, c.kind) << what;
    if (c.kind == token::number) {
      EXPECT_EQ(r.got.value, c.value) << what;
    }
    EXPECT_EQ(r.consumed, c.consumed) << what;
    if (!c.shown.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.token.shown),
                            r.token.length),
                c.shown)
          << what;
      EXPECT_EQ(r.token.offset, (c.first + c.rest).find_first_not_of(" \t\n"))
          << what;
    }
  }
}

// Each whitespace byte ends a token, whichever read brings it.
TEST(read_int_slowly, every_whitespace_byte_ends_a_token) {
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (!is_whitespace(byte)) continue;
    const std::string space(1, static_cast<char>(byte));
    for (const auto &[first, rest] :
         {std::pair{cat({"-42", space, "7"}), std::string()},
          std::pair{std::string("-4"), cat({"2", space, "7"})},
          std::pair{std::string("-42"), space + "7"},
          std::pair{cat({space, space}), cat({"-42", space})}}) {
      const slow_reading r = read_slowly(first, rest);
      EXPECT_EQ(r.got.kind, token::number) << c;
      EXPECT_EQ(r.got.value, -42) << c;
      EXPECT_EQ(r.consumed, (first + rest).find("42") + 3) << c;
    }
  }
}

// head, then count times c, then tail. (Written as a sum of strings, GCC
// 12 warns of an overlapping copy there that cannot happen.)
std::string repeated(std::string_view head, std::size_t count, char c,
                     std::string_view tail) {
  return std::string(head).append(count, c).append(tail);
}

// Tokens longer than the quick reader takes: the exact reader's alone.
TEST(read_int_slowly, takes_tokens_of_any_length) {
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

// ---------------------------------------------------------------------------
// Both readers, the quick one and the exact one, near the limits.

TEST(both_readers, take_every_value_near_the_limits_with_every_byte_around) {
  sweeps::tally t;
  unit::sweep_near_the_limits(sweeps::check_readers, t);
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// Every text of up to five digits, and the ten-digit texts near the limits,
// leading zeros and signs too.
TEST(both_readers, take_every_digit_text) {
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

}  // namespace
