// The generator's tricks, each checked directly against the standard
// library or over its whole domain, through the headers of the program's
// units, whose objects the tests link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "grammar.h"
#include "input.h"
#include "listing.h"
#include "numbers.h"
#include "output.h"
#include "pair_loops/builds.h"
#include "pair_loops/kernel.h"
#include "processor.h"
#include "reference.h"
#include "solve.h"

using namespace program;

namespace {

// ---------------------------------------------------------------------------
// The table of builds. A build's tests below skip only where the processor
// lacks its flags, so that a runs_here that refuses a build where it could
// run fails here by name, rather than turning the build's tests into skips.

TEST(pair_loop_builds, run_where_the_processor_has_their_flags) {
  for (const pair_loop_build &build : pair_loop_builds) {
    const std::string why = why_the_processor_may_lack(build.processor_flags);
    EXPECT_EQ(build.runs_here(), why.empty())
        << build.name << " needs '" << build.processor_flags << "'; " << why;
  }
}

// The program's table is this machine's rows of the list, in their order,
// as CMake read them.
TEST(pair_loop_builds, are_the_lists_rows_for_this_machine) {
  std::vector<std::string> listed, built;
  for (const listed_build &row : listed_builds())
    if (row.machine == "any" || row.machine == this_machine())
      listed.push_back(row.name + ": " + row.needs);
  for (const pair_loop_build &build : pair_loop_builds)
    built.push_back(std::string(build.name) + ": " +
                    std::string(build.processor_flags));
  EXPECT_EQ(built, listed);
}

// Each set of layout bits takes the loop of the narrowest row of the list
// that has them all; a row left to the exact path has one that copies
// nothing, and every other row a loop of its own.
TEST(layout_list, each_set_of_bits_takes_the_loop_of_its_row) {
  for (const pair_loop_build &build : pair_loop_builds) {
    const auto loop = build.loops->for_layout;
    for (unsigned bits = 0; bits < layouts; ++bits) {
      const layout_row &row = layout_list[row_of(bits)];
      EXPECT_EQ((bits & ~row.bits), 0U) << bits;
      for (const layout_row &other : layout_list) {
        if ((bits & ~other.bits) == 0) {
          EXPECT_GE(std::popcount(other.bits), std::popcount(row.bits)) << bits;
        }
      }
      EXPECT_EQ(loop[bits], loop[row.bits]) << build.name << " " << bits;
      EXPECT_EQ((build.loops->left_to_exact >> bits & 1) != 0,
                !has_loop(row, build.name))
          << build.name << " " << bits;
    }
    for (const layout_row &row : layout_list) {
      for (const layout_row &other : layout_list) {
        if (&row != &other && has_loop(row, build.name)) {
          EXPECT_NE(loop[row.bits], loop[other.bits])
              << build.name << " " << row.bits << " " << other.bits;
        }
      }
    }
  }
}

// The layouts of the list that the build has a loop for.
std::vector<unsigned> loop_layouts(const pair_loop_build &build) {
  std::vector<unsigned> bits;
  for (const layout_row &row : layout_list)
    if (has_loop(row, build.name)) bits.push_back(row.bits);
  return bits;
}

// Whether the processor has every flag that a build of the pair loops
// needs.
bool has_flags_of(std::string_view flags) {
  return missing_processor_flags(flags).empty();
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

// ---------------------------------------------------------------------------
// The exact path's quick reader.

// A sign, then digits, then one more byte, and then either the sentinel or
// a blank, in a padded buffer as the reader sees the input. Where the byte
// is no whitespace it belongs to the token, which then ends at the blank.
TEST(read_int_quickly, matches_from_chars) {
  std::mt19937_64 rng(11);
  std::vector<std::string> numbers = {"2147483647", "2147483648", "2147483649",
                                      "4294967295", "9999999999", "0000000000",
                                      "0000000001"};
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
      for (const std::string before : {"", " ", "\t\n "})
        for (unsigned after = 0; after < 256; ++after)
          for (const unsigned char last : {sentinel, blank}) {
            const auto byte = static_cast<unsigned char>(after);
            unsigned char text[64];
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
            const bool accepted = (ends_here || last == blank) &&
                                  digit_count <= 10 && error == std::errc{} &&
                                  end == number.data() + number.size();
            const unsigned char *cursor = text;
            int32_t got = 0;
            ASSERT_EQ(read_int_quickly(cursor, got), accepted)
                << "'" << head << "' then bytes " << after << " and "
                << unsigned{last};
            if (accepted) {
              EXPECT_EQ(got, want) << head;
              EXPECT_EQ(cursor, text + before.size() + token.size() + 1)
                  << head;
            } else {
              EXPECT_EQ(cursor, text) << head;
            }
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
  use_build(pair_loop_builds.front());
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

// ---------------------------------------------------------------------------
// The count of a test case of one digit, which solve takes without a reader.

// text in a buffer of size bytes with sentinels after it, as the input
// buffer holds a token that it ends with.
template <std::size_t size>
std::array<unsigned char, size> before_sentinels(const char *text) {
  std::array<unsigned char, size> bytes;
  bytes.fill(sentinel);
  std::memcpy(bytes.data(), text, std::strlen(text));
  return bytes;
}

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
    const auto text = before_sentinels<8>(c.text);
    EXPECT_EQ(one_digit_count(text.data()), c.count) << "'" << c.text << "'";
  }
}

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
// The classifiers of the builds.

// What each class must hold for one byte, from the grammar.
bool is_stop(unsigned char c) { return !is_digit(c); }
bool is_sign_in(unsigned layout, unsigned char c) {
  return c == minus_sign || ((layout & plus_signs) != 0 && c == plus_sign);
}

void check_window(const pair_loop_build &build, unsigned layout,
                  const unsigned char *window, const std::string &what) {
  const byte_classes got = classifiers_of(build).classify[layout](window);
  // Each byte has bits bits, all alike; the bits past the window are stops.
  const unsigned bits = classifiers_of(build).bits_per_byte;
  const uint64_t byte_bits = (uint64_t{1} << bits) - 1;
  const unsigned window_bits = pair_window * bits;
  ASSERT_LE(window_bits, 64U);
  uint64_t stops = window_bits < 64 ? ~uint64_t{0} << window_bits : 0;
  uint64_t spaces = 0, signs = 0, zero = 0;
  for (unsigned lane = 0; lane < pair_window; ++lane) {
    const unsigned char c = window[lane];
    const unsigned at = lane * bits;
    stops |= static_cast<uint64_t>(is_stop(c)) * byte_bits << at;
    spaces |= static_cast<uint64_t>(is_whitespace(c)) * byte_bits << at;
    signs |= static_cast<uint64_t>(is_sign_in(layout, c)) * byte_bits << at;
    zero |= static_cast<uint64_t>(c == first_digit) * byte_bits << at;
  }
  ASSERT_EQ(got.stops, stops) << build.name << " layout " << layout << what;
  if ((layout & whitespace_runs) != 0) {
    ASSERT_EQ(got.spaces, spaces) << build.name << " layout " << layout << what;
    ASSERT_EQ(got.signs, signs) << build.name << " layout " << layout << what;
  }
  if ((layout & leading_zeros) != 0) {
    ASSERT_EQ(got.zero, zero) << build.name << " layout " << layout << what;
  }
}

// Every byte value in every lane, on backgrounds of a digit, a blank, a
// letter and a byte with its top bit set; and every pair of byte values in
// neighbouring lanes, inside a word and across words, where a carry or a
// borrow could pass from one byte to the next.
void check_classes(const pair_loop_build &build, unsigned layout) {
  unsigned char window[pair_window + in_padding];
  for (const unsigned char background : {'5', ' ', 'a', '\xc0'}) {
    for (unsigned lane = 0; lane < pair_window; ++lane)
      for (unsigned c = 0; c < 256; ++c) {
        std::memset(window, background, sizeof window);
        window[lane] = static_cast<unsigned char>(c);
        check_window(
            build, layout, window,
            " lane " + std::to_string(lane) + " byte " + std::to_string(c));
        if (testing::Test::HasFatalFailure()) return;
      }
  }
  for (const unsigned lane : {3u, 7u, 15u, 16u, 30u})
    for (unsigned c = 0; c < 256; ++c)
      for (unsigned d = 0; d < 256; ++d) {
        std::memset(window, 'a', sizeof window);
        window[lane] = static_cast<unsigned char>(c);
        window[lane + 1] = static_cast<unsigned char>(d);
        check_window(build, layout, window,
                     " lanes " + std::to_string(lane) + " bytes " +
                         std::to_string(c) + " " + std::to_string(d));
        if (testing::Test::HasFatalFailure()) return;
      }
}

// A layout's classes depend on it only through what it compares with, so
// of the layouts that compare with the same, the first is checked.
constexpr bool compares_as_none_before(unsigned layout) {
  for (unsigned before = 0; before < layout; ++before) {
    const comparisons a = comparisons_of(before), b = comparisons_of(layout);
    if (a.runs == b.runs && a.plus == b.plus && a.zero == b.zero) return false;
  }
  return true;
}

// Each build of the table, compiled in its own unit.
class classify : public testing::TestWithParam<const pair_loop_build *> {};

TEST_P(classify, every_byte_in_every_lane_of_every_layout) {
  const pair_loop_build &build = *GetParam();
  if (const std::string why = why_the_processor_may_lack(build.processor_flags);
      !why.empty())
    GTEST_SKIP() << why << ", which " << build.name << " needs";
  for (unsigned layout = 0; layout < layouts; ++layout)
    if (compares_as_none_before(layout)) check_classes(build, layout);
}

std::vector<const pair_loop_build *> every_build() {
  std::vector<const pair_loop_build *> builds;
  for (const pair_loop_build &build : pair_loop_builds)
    builds.push_back(&build);
  return builds;
}

INSTANTIATE_TEST_SUITE_P(builds, classify, testing::ValuesIn(every_build()),
                         [](const auto &info) {
                           return std::string(info.param->name);
                         });

// ---------------------------------------------------------------------------
// The line-feed counters, which count in bytes that must not wrap.

TEST(count_line_feeds, long_runs_and_random_bytes) {
  std::mt19937_64 rng(5);
  std::vector<unsigned char> bytes(300000, '\n');
  std::vector<unsigned char> random(300000);
  for (unsigned char &c : random)
    c = static_cast<unsigned char>(rng() % 4 == 0 ? '\n' : rng() % 256);
  for (const pair_loop_build &build : pair_loop_builds) {
    if (!has_flags_of(build.processor_flags)) continue;
    // Lengths far past 255 vectors of any width, at every alignment.
    for (const std::vector<unsigned char> *data : {&bytes, &random})
      for (const std::size_t length :
           {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{255},
            std::size_t{255 * 16 + 15}, std::size_t{256 * 32 + 1},
            std::size_t{257} * 32 * 3, std::size_t{299000}})
        for (std::size_t start = 0; start < 33; start += 8) {
          const unsigned char *const p = data->data() + start;
          const auto want =
              static_cast<uint64_t>(std::count(p, p + length, '\n'));
          ASSERT_EQ(build.loops->count_line_feeds(p, p + length), want)
              << build.name << " length " << length << " from " << start;
        }
  }
}

// ---------------------------------------------------------------------------
// The pair loops, on one pair: which values each copies, and exactly.

struct loop_result {
  std::string out;
  int32_t done;
  std::size_t consumed;
};

// Runs the pair loop of build for the layout over text, a test case
// of count pairs, as solve would: text is the whole input buffer, after it
// the sentinel and bytes that look like more input.
loop_result run_pair_loop(const pair_loop_build &build, unsigned layout,
                          const std::string &text, int32_t count) {
  reset_run();
  std::memset(in_buf, '1', sizeof in_buf);
  for (std::size_t i = 1; i < sizeof in_buf; i += 2) in_buf[i] = ' ';
  std::copy(text.begin(), text.end(), in_buf);
  in_buf[text.size()] = sentinel;
  input.end = in_buf + text.size();
  use_build(build);
  const case_run run = build.loops->for_layout[layout]({in_buf, count, 0});
  return {std::string(out_buf, static_cast<std::size_t>(output.pos - out_buf)),
          run.done, static_cast<std::size_t>(run.cursor - in_buf)};
}

// A layout that a build leaves to the exact path copies no pair there, and
// solve takes them exactly.
TEST(pair_loops, a_layout_left_to_the_exact_path_copies_none) {
  for (const pair_loop_build &build : pair_loop_builds) {
    if (!has_flags_of(build.processor_flags)) continue;
    for (const layout_row &row : layout_list) {
      if (has_loop(row, build.name)) continue;
      const loop_result got = run_pair_loop(build, row.bits, "1 2\n0\n", 1);
      EXPECT_EQ(got.done, 0) << build.name << " " << row.bits;
      EXPECT_EQ(got.consumed, 0U) << build.name << " " << row.bits;
    }
  }
}

// Ten-digit values on both sides of 2147483600, where a loop without the
// range_ends bit stops, and of the range's ends, where every loop stops.
TEST(pair_loops, ten_digit_values_on_both_sides_of_the_limits) {
  const int64_t values[] = {999999999,   1000000000,  2147483599,  2147483600,
                            2147483646,  2147483647,  2147483648,  2147483649,
                            4294967296,  9999999999,  -2147483599, -2147483600,
                            -2147483647, -2147483648, -2147483649};
  for (const pair_loop_build &build : pair_loop_builds) {
    if (!has_flags_of(build.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(build))
      for (const int64_t v : values)
        for (const bool first : {true, false}) {
          const std::string value = std::to_string(v);
          const std::string text =
              (first ? value + " 5" : "5 " + value) + "\n0\n";
          const bool in_range = v >= INT32_MIN && v <= INT32_MAX;
          const bool copied = in_range && ((layout & range_ends) != 0 ||
                                           (v > -2147483600 && v < 2147483600));
          const loop_result got = run_pair_loop(build, layout, text, 1);
          const std::string what = std::string(build.name) + " layout " +
                                   std::to_string(layout) + " '" + text + "'";
          ASSERT_EQ(got.done, copied ? 1 : 0) << what;
          if (copied) {
            EXPECT_EQ(got.out,
                      first ? reference::block(v, 5) : reference::block(5, v))
                << what;
            EXPECT_EQ(got.consumed, text.size() - 2) << what;
          } else {
            EXPECT_EQ(got.consumed, 0U) << what;
          }
        }
  }
}

// A pair wider than the window from where it stands is copied from its
// first token on, where it fits; one that does not fit even so is left.
TEST(pair_loops, wide_columns_from_their_first_token) {
  const std::string columns = "-1234567890";
  const struct {
    std::string text;
    bool copied;
    int32_t input, output;
  } cases[] = {
      {std::string(20, ' ') + "-1234567890 -1234567890\n0\n", true, -1234567890,
       -1234567890},
      {std::string(9, ' ') + columns + std::string(9, ' ') + columns + "\n0\n",
       true, -1234567890, -1234567890},
      {std::string(9, ' ') + columns + std::string(10, ' ') + columns + "\n0\n",
       false, 0, 0},
      {std::string(31, ' ') + "1 2\n0\n", true, 1, 2},
      {std::string(32, ' ') + "1 2\n0\n", false, 0, 0},
  };
  for (const pair_loop_build &build : pair_loop_builds) {
    if (!has_flags_of(build.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(build)) {
      if ((layout & whitespace_runs) == 0) continue;
      for (const auto &c : cases) {
        const loop_result got = run_pair_loop(build, layout, c.text, 1);
        ASSERT_EQ(got.done, c.copied ? 1 : 0) << build.name << " '" << c.text;
        if (c.copied) {
          EXPECT_EQ(got.out, reference::block(c.input, c.output)) << build.name;
          EXPECT_EQ(got.consumed, c.text.size() - 2) << build.name;
        } else {
          EXPECT_EQ(got.consumed, 0U) << build.name;
        }
      }
    }
  }
}

// The pair loops read the next count when it is one digit 1..9, after
// whitespace where the layout has runs of it; the terminating 0 and every
// other count is left to solve.
TEST(read_small_count, takes_a_digit_from_one_to_nine_before_whitespace) {
  const struct {
    const char *text;
    int32_t plain, runs;  // the count taken; the cursor moves past it
    std::size_t moved_plain, moved_runs;
  } cases[] = {
      {"3 ", 3, 3, 2, 2},       {"1\n", 1, 1, 2, 2},
      {"9\r", 9, 9, 2, 2},      {"0 ", 0, 0, 0, 0},
      {"10 ", 0, 0, 0, 0},      {"3", 0, 0, 0, 0},  // the sentinel after it
      {"3x", 0, 0, 0, 0},       {"+3 ", 0, 0, 0, 0},
      {"-3 ", 0, 0, 0, 0},      {"/ ", 0, 0, 0, 0},
      {": ", 0, 0, 0, 0},       {" 3 ", 0, 3, 0, 3},
      {"\n\t 5\v", 0, 5, 0, 5}, {"  ", 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    const auto text = before_sentinels<16>(c.text);
    const unsigned char *plain_cursor = text.data(), *runs_cursor = text.data();
    EXPECT_EQ(read_small_count<plain>(plain_cursor), c.plain)
        << "'" << c.text << "'";
    EXPECT_EQ(plain_cursor, text.data() + c.moved_plain)
        << "'" << c.text << "'";
    EXPECT_EQ(read_small_count<whitespace_runs>(runs_cursor), c.runs)
        << "'" << c.text << "'";
    EXPECT_EQ(runs_cursor, text.data() + c.moved_runs) << "'" << c.text << "'";
  }
}

// ---------------------------------------------------------------------------
// The layout that solve finds in a pair that the loop of its layout left.

TEST(layout_of_pair, names_what_the_pair_has_beyond_the_plainest) {
  const struct {
    const char *text;
    unsigned layout;
  } cases[] = {
      {"1 2\n", plain},
      {"-1 -2\n", plain},
      {"0 0\n", plain},
      {" 1 2\n", whitespace_runs},
      {"1 \t2\n", whitespace_runs},
      {"+1 2\n", plus_signs},
      {"1 +2\n", plus_signs},
      {"01 2\n", leading_zeros},
      {"1 -02\n", leading_zeros},
      {"-0 2\n", leading_zeros},  // a signed zero
      {"2147483599 -2147483599\n", plain},
      {"2147483600 1\n", range_ends},
      {"1 -2147483648\n", range_ends},
      {"02147483647 1\n", leading_zeros | range_ends},
      {"21474836470 1\n", plain},  // eleven digits: read exactly
      {"  +007   2147483647\n",
       whitespace_runs | plus_signs | leading_zeros | range_ends},
      // Only what comes before the first byte that is no part of a pair.
      {"1x +2\n", plain},
      {"1 2 +3\n", plain},
  };
  for (const auto &c : cases) {
    const auto text = before_sentinels<64>(c.text);
    EXPECT_EQ(layout_of_pair(text.data()), c.layout) << "'" << c.text << "'";
  }
}

// ---------------------------------------------------------------------------
// The output buffer, which grows once grow_after bytes have gone out.

// Standard output into a temporary file while a test writes, so that what
// flush_output writes can be read back.
class captured_output {
 public:
  captured_output() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    char path[] = "/tmp/program-unit-XXXXXX";
    file_ = mkstemp(path);
    unlink(path);
    dup2(file_, STDOUT_FILENO);
  }
  ~captured_output() {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(file_);
  }
  std::string text() const {
    std::string all;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t got = pread(file_, chunk, sizeof chunk, at);
      if (got <= 0) return all;
      all.append(chunk, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  int saved_, file_;
};

std::size_t buffer_size() {
  return static_cast<std::size_t>(output.end - output.begin);
}

// The flush that takes the output to grow_after bytes grows the buffer, and
// no flush before it, wherever the writers stand: in a long sum tail that
// flushes as it goes, or between blocks of the exact path.
TEST(output_buffer, grows_at_the_flush_that_reaches_grow_after) {
  const struct {
    const char *what;
    int64_t before;  // bytes already written, from grow_after
    bool sum;        // a long sum tail, else exact blocks
    uint64_t count;  // terms or blocks
  } cases[] = {
      {"a sum tail ends a byte short", -4013 - 1, true, 1000},
      {"a sum tail ends exactly there", -4013, true, 1000},
      {"a sum tail grows it halfway", -1, true, 200000},
      {"blocks grow it on the way", -200000, false, 3000},
  };
  ASSERT_EQ(reference::sum(1000).size(), 4013U);
  for (const auto &c : cases) {
    std::string want;
    captured_output captured;
    reset_run();
    output.written =
        static_cast<uint64_t>(static_cast<int64_t>(grow_after) + c.before);
    if (c.sum) {
      write_sum(c.count);
      want = reference::sum(static_cast<int64_t>(c.count));
    } else {
      for (uint64_t i = 0; i < c.count; ++i) {
        if (output.pos > output.block_limit) flush_output();
        const auto value = static_cast<int32_t>(i * 2654435761u);
        write_block(value, -value);
        want += reference::block(value, -value);
      }
    }
    flush_output();
    const bool reached = c.before + static_cast<int64_t>(want.size()) >= 0;
    EXPECT_EQ(output.grown, reached) << c.what;
    EXPECT_EQ(buffer_size(), reached ? large_out_size : out_size) << c.what;
    EXPECT_EQ(output.pos, output.begin) << c.what;
    EXPECT_TRUE(captured.text() == want)
        << c.what << ": " << captured.text().size() << " of " << want.size();
  }
  reset_run();
}

// In the grown buffer a pair loop goes on until a block might not fit
// before the new end: it stops at the first block past the new limit.
TEST(output_buffer, pair_loops_fill_the_grown_buffer_to_its_limit) {
  std::string text;
  int32_t pairs = 0;
  for (; text.size() + 16 < in_size; ++pairs)
    text +=
        std::to_string(pairs % 100) + " " + std::to_string(pairs % 7) + "\n";
  text += "0\n";
  for (const pair_loop_build &build : pair_loop_builds) {
    if (!has_flags_of(build.processor_flags)) continue;
    reset_run();
    std::copy(text.begin(), text.end(), in_buf);
    in_buf[text.size()] = sentinel;
    input.end = in_buf + text.size();
    grow_output();
    ASSERT_EQ(buffer_size(), large_out_size);
    use_build(build);
    const case_run run = build.loops->for_layout[plain]({in_buf, pairs, 0});
    std::string want;
    int32_t fit = 0;
    while (want.size() <= large_out_size - block_room) {
      want += reference::block(fit % 100, fit % 7);
      ++fit;
    }
    ASSERT_LT(fit, pairs);  // the buffer stops the loop, not the input
    EXPECT_EQ(run.done, fit) << build.name;
    EXPECT_TRUE(std::string(output.begin, static_cast<std::size_t>(
                                              output.pos - output.begin)) ==
                want)
        << build.name;
    EXPECT_LE(output.pos, output.end) << build.name;
  }
  reset_run();
}

// A pipe size above what a user may ask for (pipe-max-size) is halved
// until it is allowed, however many halvings that takes: once for twice
// the limit, where a quarter would be allowed too. Root is not held to the
// limit, so the child gives up root first.
[[noreturn]] void grow_pipe_as_a_user(std::size_t limit) {
  if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
  for (const std::size_t asked : {2 * limit, 4 * limit}) {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], STDOUT_FILENO) < 0) _exit(3);
    grow_pipe(asked);
    if (fcntl(STDOUT_FILENO, F_GETPIPE_SZ) != static_cast<int>(limit)) _exit(1);
    close(fds[0]);
    close(fds[1]);
  }
  _exit(0);
}

TEST(output_pipe, a_refused_size_is_halved_until_allowed) {
  std::size_t limit = 0;
  if (FILE *const file = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (std::fscanf(file, "%zu", &limit) != 1) limit = 0;
    std::fclose(file);
  }
  if (limit == 0 || !std::has_single_bit(limit))
    GTEST_SKIP() << "no power of two in /proc/sys/fs/pipe-max-size";
  EXPECT_EXIT(grow_pipe_as_a_user(limit), testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Runs, one after another in one process, as the fuzzing harness makes
// them: reset_run sets every one back as a process starts.

// A run of input from a file, as main makes it.
void run_on(const std::string &text) {
  char path[] = "/tmp/program-unit-XXXXXX";
  const int file = mkstemp(path);
  unlink(path);
  if (file < 0 || write(file, text.data(), text.size()) !=
                      static_cast<ssize_t>(text.size()))
    _exit(3);
  lseek(file, 0, SEEK_SET);
  dup2(file, STDIN_FILENO);
  close(file);
  reset_run();
  use_build(choose_build());
  while (solve()) {
  }
  flush_output();
}

[[noreturn]] void run_twice(const std::string &first,
                            const std::string &second) {
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  run_on(first);
  run_on(second);
  _exit(0);
}

TEST(reset_run, a_second_run_counts_from_the_start) {
  EXPECT_EXIT(run_twice("2\n1 2\n3 4\n1\n5 6\n0\n", "x\n"),
              testing::ExitedWithCode(1),
              "^program: line 1, column 1: test case 1: expected the pair "
              "count, found 'x'\n$");
}

}  // namespace
