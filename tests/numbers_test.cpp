// The decimal numbers (src/numbers.h) and the grammar of the input's bytes
// (src/grammar.h): the digit tricks over their whole domains, the
// formatter and the quick reader against the standard library.
#include "numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "grammar.h"
#include "input.h"
#include "sweeps.h"
#include "unit.h"

using namespace program;
using unit::half_window;
using unit::told;

namespace {

// ---------------------------------------------------------------------------
// The grammar, which everything below takes its expectations from, against
// the C library's own: "%d" skips what isspace is, in the C locale.

TEST(grammar, matches_the_c_locale) {
  for (unsigned c = 0; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_EQ(is_whitespace(byte), std::isspace(static_cast<int>(c)) != 0) << c;
    EXPECT_EQ(is_digit(byte), std::isdigit(static_cast<int>(c)) != 0) << c;
  }
}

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
      {"digit_counts", sweeps::check_digit_counts, sweeps::digit_count_units},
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
// The exact path's number formatter.

TEST(format_int, matches_to_chars) {
  std::vector<int64_t> values = {0, INT32_MIN, INT32_MAX, INT32_MIN + 1,
                                 INT32_MAX - 1};
  for (int64_t power = 1; power <= 1000000000; power *= 10)
    for (const int64_t v : {power - 1, power, power + 1})
      values.insert(values.end(), {v, -v});
  // Each side of every multiple of 10^8: where the ten-digit numbers split.
  for (int64_t k = 1; k <= 21; ++k)
    for (const int64_t v : {k * 100000000 - 1, k * 100000000})
      values.insert(values.end(), {v, -v});
  std::mt19937_64 rng(7);
  for (int i = 0; i < 1000000; ++i) {
    // Every length of number as often as any other.
    const int digits = static_cast<int>(rng() % 10);
    int64_t v = static_cast<int64_t>(rng() % 10000000000u);
    for (int d = 9; d > digits; --d) v /= 10;
    values.push_back(rng() % 2 == 0 ? v : -v);
  }
  for (const int64_t wide : values) {
    if (wide < INT32_MIN || wide > INT32_MAX) continue;
    const auto v = static_cast<int32_t>(wide);
    char want[16];
    const char *const want_end = std::to_chars(want, want + sizeof want, v).ptr;
    char got[int_width + 8];
    const char *const got_end = format_int(got, v);
    ASSERT_EQ(std::string_view(got, static_cast<std::size_t>(got_end - got)),
              std::string_view(want, static_cast<std::size_t>(want_end - want)))
        << v;
  }
}

TEST(format_int, matches_to_chars_near_the_limits) {
  sweeps::tally t;
  unit::sweep_near_the_limits(sweeps::check_format_int, t);
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// ---------------------------------------------------------------------------
// The exact path's quick readers: read_int_quickly, and copy_int_quickly,
// which writes what it reads as format_int would.

// A sign, then digits, then one more byte, and then either the sentinel or
// a blank, in a padded buffer as the readers see the input. Where the byte
// is no whitespace it belongs to the token, which then ends at the blank.
// copy_int_quickly takes every number that ends before the sentinel,
// leading zeros of any number too, after runs of blanks longer than a word.
TEST(read_int_quickly, matches_from_chars) {
  std::mt19937_64 rng(11);
  std::vector<std::string> numbers = {"2147483647",
                                      "2147483648",
                                      "2147483649",
                                      "4294967295",
                                      "9999999999",
                                      "0000000000",
                                      "0000000001",
                                      std::string(17, '0'),
                                      std::string(24, '0') + "2147483647",
                                      std::string(15, '0') + "2147483648",
                                      std::string(9, '0') + "12345678901"};
  for (std::size_t count = 1; count <= 12; ++count) {
    numbers.push_back(std::string(count, '9'));
    // A power of ten. Written as "1" + a string, GCC 12 for s390x and
    // aarch64 warns of an overlapping copy there that cannot happen.
    std::string power(count, '0');
    power.front() = '1';
    numbers.push_back(power);
    numbers.push_back(std::string(count - 1, '0') + "7");
    for (int i = 0; i < 4; ++i) {
      std::string random;
      for (std::size_t d = 0; d < count; ++d)
        random += static_cast<char>('0' + rng() % 10);
      numbers.push_back(random);
    }
  }
  for (const std::string &digits : numbers)
    for (const std::string sign : {"", "-", "+"})
      for (const std::string before :
           {"", " ", "\t\n ", "                 ", "\r\n         \t"})
        for (unsigned after = 0; after < 256; ++after)
          for (const unsigned char last : {sentinel, blank}) {
            const auto byte = static_cast<unsigned char>(after);
            unsigned char text[80];
            std::memset(text, sentinel, sizeof text);
            const bool ends_here = is_whitespace(byte);
            const std::string token =
                sign + digits + (ends_here ? "" : std::string(1, char(byte)));
            const std::string head =
                std::string(before).append(sign).append(digits);
            std::copy(head.begin(), head.end(), text);
            text[head.size()] = byte;
            text[head.size() + 1] = last;
            const std::string number = sign == "+" ? token.substr(1) : token;
            int32_t want = 0;
            const auto [end, error] = std::from_chars(
                number.data(), number.data() + number.size(), want);
            const std::size_t digit_count = token.size() - sign.size();
            const bool a_number = (ends_here || last == blank) &&
                                  error == std::errc{} &&
                                  end == number.data() + number.size();
            const bool accepted = a_number && digit_count <= 10;
            const unsigned char *cursor = text;
            int32_t got = 0;
            ASSERT_EQ(read_int_quickly(cursor, got), accepted)
                << "'" << head << "' then bytes " << after << " and "
                << unsigned{last};
            const unsigned char *const past_token =
                text + before.size() + token.size() + 1;
            if (accepted) {
              EXPECT_EQ(got, want) << head;
              EXPECT_EQ(cursor, past_token) << head;
            } else {
              EXPECT_EQ(cursor, text) << head;
            }
            char written[copied_int_width];
            char *out = written;
            cursor = text;
            ASSERT_EQ(copy_int_quickly(cursor, out), a_number)
                << "'" << head << "' then bytes " << after << " and "
                << unsigned{last};
            if (a_number) {
              char formatted[int_width];
              const char *const formatted_end =
                  std::to_chars(formatted, formatted + sizeof formatted, want)
                      .ptr;
              EXPECT_EQ(
                  std::string_view(written,
                                   static_cast<std::size_t>(out - written)),
                  std::string_view(formatted, static_cast<std::size_t>(
                                                  formatted_end - formatted)))
                  << head;
              EXPECT_EQ(cursor, past_token) << head;
            } else {
              EXPECT_EQ(cursor, text) << head;
              EXPECT_EQ(out, written) << head;
            }
          }
}

}  // namespace
