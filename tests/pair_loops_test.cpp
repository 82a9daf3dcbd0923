// The pair loops (src/pair_loops/): the table of implementations and the list
// of layouts, each implementation's classifier byte by byte and its line-feed
// counter, and the loops on one pair and near the limits, against the exact
// path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input.h"
#include "output.h"
#include "pair_loops/implementations.h"
#include "pair_loops/kernel.h"
#include "processor.h"
#include "reference.h"
#include "solve.h"
#include "sweeps.h"
#include "unit.h"

using namespace program;
using unit::has_flags_of;
using unit::told;

namespace {

// ---------------------------------------------------------------------------
// The table of implementations. An implementation's tests below skip only where
// the processor lacks its flags, so that a runs_here that refuses an
// implementation where it could run fails here by name, rather than turning the
// implementation's tests into skips.

TEST(pair_loop_implementations, run_where_the_processor_has_their_flags) {
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    const std::string why =
        why_the_processor_may_lack(implementation.processor_flags);
    EXPECT_EQ(implementation.runs_here(), why.empty())
        << implementation.name << " needs '" << implementation.processor_flags
        << "'; " << why;
  }
}

// The program's table is this machine's rows of the list, in their order,
// as CMake read them.
TEST(pair_loop_implementations, are_the_lists_rows_for_this_machine) {
  std::vector<std::string> listed, built;
  for (const listed_implementation &row : listed_implementations())
    if (row.machine == "any" || row.machine == this_machine())
      listed.push_back(row.name + ": " + row.needs);
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations)
    built.push_back(std::string(implementation.name) + ": " +
                    std::string(implementation.processor_flags));
  EXPECT_EQ(built, listed);
}

// Each set of layout bits takes the loop of the narrowest row of the list
// that has them all; a row left to the exact path has one that copies
// nothing, and every other row a loop of its own.
TEST(layout_list, each_set_of_bits_takes_the_loop_of_its_row) {
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    const auto loop = implementation.loops->for_layout;
    for (unsigned bits = 0; bits < layouts; ++bits) {
      const layout_row &row = layout_list[row_of(bits)];
      EXPECT_EQ((bits & ~row.bits), 0U) << bits;
      for (const layout_row &other : layout_list) {
        if ((bits & ~other.bits) == 0) {
          EXPECT_GE(std::popcount(other.bits), std::popcount(row.bits)) << bits;
        }
      }
      EXPECT_EQ(loop[bits], loop[row.bits])
          << implementation.name << " " << bits;
      EXPECT_EQ((implementation.loops->left_to_exact >> bits & 1) != 0,
                !has_loop(row, implementation.name))
          << implementation.name << " " << bits;
    }
    for (const layout_row &row : layout_list) {
      for (const layout_row &other : layout_list) {
        if (&row != &other && has_loop(row, implementation.name) &&
            has_loop(other, implementation.name)) {
          EXPECT_NE(loop[row.bits], loop[other.bits])
              << implementation.name << " " << row.bits << " " << other.bits;
        }
      }
    }
  }
}

// The layouts of the list that the implementation has a loop for.
std::vector<unsigned> loop_layouts(
    const pair_loop_implementation &implementation) {
  std::vector<unsigned> bits;
  for (const layout_row &row : layout_list)
    if (has_loop(row, implementation.name)) bits.push_back(row.bits);
  return bits;
}

// ---------------------------------------------------------------------------
// The classifiers.

class classify_sweep
    : public testing::TestWithParam<const pair_loop_implementation *> {};

// Every byte at every lane on every background, and every two bytes at
// every two neighbouring lanes on the commonest backgrounds (make sweep
// takes them on every background).
TEST_P(classify_sweep, every_byte_and_byte_pair_at_every_lane) {
  const pair_loop_implementation &implementation = *GetParam();
  if (const std::string why =
          why_the_processor_may_lack(implementation.processor_flags);
      !why.empty())
    GTEST_SKIP() << why << ", which " << implementation.name << " needs";
  ASSERT_TRUE(implementation.runs_here()) << implementation.name;
  sweeps::tally t;
  for (std::size_t layout = 0; layout < sweeps::classify_layouts(); ++layout)
    for (std::size_t background = 0;
         background < sweeps::classify_backgrounds(); ++background) {
      const uint64_t lane_0 =
          sweeps::classify_unit(implementation, layout, background);
      const auto check = background < sweeps::commonest_backgrounds
                             ? sweeps::check_classes
                             : sweeps::check_class_bytes;
      check(lane_0, lane_0 + program::pair_window, t);
    }
  EXPECT_EQ(t.mismatches, 0U) << told(t);
}

// The classes of a wide window, as a loop of wide pairs makes them (the
// sweep's classify part takes those of a pair window).
namespace wide_classes {

// What each class must hold for one byte, from the grammar.
bool is_stop(unsigned char c) { return !is_digit(c); }
bool is_sign_in(unsigned layout, unsigned char c) {
  return c == minus_sign || ((layout & plus_signs) != 0 && c == plus_sign);
}

void check_window(const pair_loop_implementation &implementation,
                  unsigned layout, const unsigned char *window,
                  const std::string &what) {
  const byte_classes got =
      classifiers_of(implementation).classify_wide[layout](window);
  // Each byte has bits bits, all alike; the bits past the window are stops.
  const unsigned bits = classifiers_of(implementation).wide_bits_per_byte;
  const uint64_t byte_bits = (uint64_t{1} << bits) - 1;
  const unsigned window_bits = wide_window * bits;
  ASSERT_LE(window_bits, 64U);
  uint64_t stops = window_bits < 64 ? ~uint64_t{0} << window_bits : 0;
  uint64_t spaces = 0, signs = 0, zero = 0;
  for (unsigned lane = 0; lane < wide_window; ++lane) {
    const unsigned char c = window[lane];
    const unsigned at = lane * bits;
    stops |= static_cast<uint64_t>(is_stop(c)) * byte_bits << at;
    spaces |= static_cast<uint64_t>(is_whitespace(c)) * byte_bits << at;
    signs |= static_cast<uint64_t>(is_sign_in(layout, c)) * byte_bits << at;
    zero |= static_cast<uint64_t>(c == first_digit) * byte_bits << at;
  }
  const std::string where = std::string(implementation.name) + " layout " +
                            std::to_string(layout) + what;
  ASSERT_EQ(got.stops, stops) << where;
  const bool by_byte =
      (classifiers_of(implementation).wide_tokens_by_byte >> layout & 1) != 0;
  if ((layout & whitespace_runs) != 0) {
    ASSERT_EQ(got.spaces, spaces) << where;
    if (!by_byte) {
      ASSERT_EQ(got.signs, signs) << where;
    }
  }
  if ((layout & leading_zeros) != 0 && !by_byte) {
    ASSERT_EQ(got.zero, zero) << where;
  }
}

// Every byte value in every lane, on backgrounds of a digit, a blank, a
// letter and a byte with its top bit set; and every pair of byte values in
// neighbouring lanes, inside a word and across words, where a carry or a
// borrow could pass from one byte to the next, and where the classes of
// the window's vectors meet (at 16 and 32 bytes).
void check_classes(const pair_loop_implementation &implementation,
                   unsigned layout) {
  unsigned char window[wide_window + in_padding];
  constexpr unsigned lanes = wide_window;
  for (const unsigned char background : {'5', ' ', 'a', '\xc0'}) {
    for (unsigned lane = 0; lane < lanes; ++lane)
      for (unsigned c = 0; c < 256; ++c) {
        std::memset(window, background, sizeof window);
        window[lane] = static_cast<unsigned char>(c);
        check_window(
            implementation, layout, window,
            " lane " + std::to_string(lane) + " byte " + std::to_string(c));
        if (testing::Test::HasFatalFailure()) return;
      }
  }
  for (const unsigned lane : {3u, 7u, 15u, 16u, 30u, 31u, 47u, 62u}) {
    for (unsigned c = 0; c < 256; ++c)
      for (unsigned d = 0; d < 256; ++d) {
        std::memset(window, 'a', sizeof window);
        window[lane] = static_cast<unsigned char>(c);
        window[lane + 1] = static_cast<unsigned char>(d);
        check_window(implementation, layout, window,
                     " lanes " + std::to_string(lane) + " bytes " +
                         std::to_string(c) + " " + std::to_string(d));
        if (testing::Test::HasFatalFailure()) return;
      }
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

}  // namespace wide_classes

TEST_P(classify_sweep, every_byte_at_every_lane_of_a_wide_window) {
  const pair_loop_implementation &implementation = *GetParam();
  if (const std::string why =
          why_the_processor_may_lack(implementation.processor_flags);
      !why.empty())
    GTEST_SKIP() << why << ", which " << implementation.name << " needs";
  for (unsigned layout = 0; layout < layouts; ++layout)
    if (wide_classes::compares_as_none_before(layout))
      wide_classes::check_classes(implementation, layout);
}

std::vector<const pair_loop_implementation *> every_implementation() {
  std::vector<const pair_loop_implementation *> implementations;
  for (const pair_loop_implementation &implementation :
       program::pair_loop_implementations)
    implementations.push_back(&implementation);
  return implementations;
}

INSTANTIATE_TEST_SUITE_P(implementations, classify_sweep,
                         testing::ValuesIn(every_implementation()),
                         [](const auto &info) {
                           return std::string(info.param->name);
                         });

// ---------------------------------------------------------------------------
// The line-feed counters, which count in bytes that must not wrap: each
// implementation's, and each kind of counter that an implementation may take,
// whichever the implementations take here (the word implementation's words
// count only where the machine has no vectors).

TEST(count_line_feeds, count_as_a_byte_at_a_time_does) {
  struct counter {
    std::string name;
    uint64_t (*count)(const unsigned char *, const unsigned char *);
  };
  std::vector<counter> counters = {
      {"words", count_line_feeds_by<line_feeds_in_words>},
      {"16-byte vectors", count_line_feeds_by<line_feeds_in_vectors<bytes16>>},
      {"32-byte vectors", count_line_feeds_by<line_feeds_in_vectors<bytes32>>},
      {"four 32-byte vectors",
       count_line_feeds_by<line_feeds_in_vector_groups<bytes32, 4>>}};
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations)
    if (has_flags_of(implementation.processor_flags))
      counters.push_back({std::string(implementation.name),
                          implementation.loops->count_line_feeds});
  // Line feeds alone, which wrap a counter that is summed too late; random
  // bytes, a quarter of them line feeds; and line feeds beside bytes that
  // differ from one in a bit, which a carry across bytes would miscount.
  constexpr std::size_t widest_load = 128, size = 40000;
  static_assert(size - 40 > 256 * widest_load + 1 + 33);
  std::mt19937_64 rng(5);
  std::vector<unsigned char> feeds(size, '\n'), random(size), near(size);
  for (unsigned char &c : random)
    c = static_cast<unsigned char>(rng() % 4 == 0 ? '\n' : rng() % 256);
  for (unsigned char &c : near)
    c = static_cast<unsigned char>('\n' ^
                                   (rng() % 2 == 1 ? 0 : 1 << rng() % 8));
  // Around one load of each width and around 255 loads of it, the most
  // that a counter sums before it may wrap, and far past them.
  std::vector<std::size_t> lengths{0, size - 40};
  for (const std::size_t lanes :
       {std::size_t{8}, std::size_t{16}, std::size_t{32}, std::size_t{64},
        widest_load})
    for (const std::size_t loads : {1, 255, 256})
      lengths.insert(lengths.end(),
                     {loads * lanes - 1, loads * lanes, loads * lanes + 1});
  for (const std::vector<unsigned char> *data : {&feeds, &random, &near})
    for (const std::size_t length : lengths)
      // From every place in a vector of 32 bytes and a byte past it, and
      // back from the end of the data, where a load past the end would
      // read outside it.
      for (std::size_t offset = 0; offset <= 33; ++offset)
        for (const bool from_end : {false, true}) {
          const unsigned char *const p =
              from_end ? data->data() + size - offset - length
                       : data->data() + offset;
          const auto want =
              static_cast<uint64_t>(std::count(p, p + length, '\n'));
          for (const counter &c : counters)
            ASSERT_EQ(c.count(p, p + length), want)
                << c.name << ", " << length << " bytes "
                << (from_end ? "ending " : "from ") << offset
                << (from_end ? " before the end" : "");
        }
}

// ---------------------------------------------------------------------------
// The pair loops, on one pair: which values each copies, and exactly.

struct loop_result {
  std::string out;
  int32_t done;
  std::size_t consumed;
};

// Runs the pair loop of implementation for the layout over text, a test case
// of count pairs, as solve would: text is the whole input buffer, after it
// the sentinel and bytes that look like more input.
loop_result run_pair_loop(const pair_loop_implementation &implementation,
                          unsigned layout, const std::string &text,
                          int32_t count) {
  reset_run();
  std::memset(in_buf, '1', sizeof in_buf);
  for (std::size_t i = 1; i < sizeof in_buf; i += 2) in_buf[i] = ' ';
  std::copy(text.begin(), text.end(), in_buf);
  in_buf[text.size()] = sentinel;
  input.end = in_buf + text.size();
  use_implementation(implementation);
  const case_run run =
      implementation.loops->for_layout[layout]({in_buf, count, 0});
  return {std::string(out_buf, static_cast<std::size_t>(output.pos - out_buf)),
          run.done, static_cast<std::size_t>(run.cursor - in_buf)};
}

// A layout that an implementation leaves to the exact path copies no pair
// there, and solve takes them exactly.
TEST(pair_loops, a_layout_left_to_the_exact_path_copies_none) {
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    for (const layout_row &row : layout_list) {
      if (has_loop(row, implementation.name)) continue;
      const loop_result got =
          run_pair_loop(implementation, row.bits, "1 2\n0\n", 1);
      EXPECT_EQ(got.done, 0) << implementation.name << " " << row.bits;
      EXPECT_EQ(got.consumed, 0U) << implementation.name << " " << row.bits;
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
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(implementation))
      for (const int64_t v : values)
        for (const bool first : {true, false}) {
          const std::string value = std::to_string(v);
          const std::string text =
              (first ? value + " 5" : "5 " + value) + "\n0\n";
          const bool in_range = v >= INT32_MIN && v <= INT32_MAX;
          const bool copied = in_range && ((layout & range_ends) != 0 ||
                                           (v > -2147483600 && v < 2147483600));
          const loop_result got =
              run_pair_loop(implementation, layout, text, 1);
          const std::string what = std::string(implementation.name) +
                                   " layout " + std::to_string(layout) + " '" +
                                   text + "'";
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

// Each block's head where a loop's blocks meet another's text: at the
// loop's start, after a block (whose tail may store it), after the short
// sum tail of a case that ends in the loop, and at a pair that the loop
// leaves, which every loop does with a value out of range.
TEST(pair_loops, each_block_has_its_head_after_what_came_before_it) {
  const std::string text = "1 2\n3 4\n1\n5 6\n2\n7 8\n2147483648 9\n0\n";
  const std::string copied = reference::block(1, 2) + reference::block(3, 4) +
                             reference::sum(2) + reference::block(5, 6) +
                             reference::sum(1) + reference::block(7, 8);
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(implementation)) {
      const loop_result got = run_pair_loop(implementation, layout, text, 2);
      const std::string what = std::string(implementation.name) + " layout " +
                               std::to_string(layout);
      EXPECT_EQ(got.out, copied) << what;
      EXPECT_EQ(got.done, 1) << what;
      EXPECT_EQ(got.consumed, text.find("2147483648")) << what;
    }
  }
}

// A pair wider than the window from where it stands: a loop of wide pairs
// copies it where it ends within wide_window bytes of its start, the
// whitespace after its second token included; another loop where it ends
// within pair_window bytes of its first token. A pair past those, or cut
// by the end of the input, is left. Each place where a pair meets an edge
// of either window (at pair_window and at wide_window from its start, and
// at pair_window from its first token): the first token's last byte, a run
// of whitespace, the second token and the whitespace after it there.
TEST(pair_loops, wide_pairs_at_every_edge_of_the_window) {
  const std::string column = "-1234567890", spaces = " \t\r\n\v\f";
  const auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  const auto pair = [&](std::size_t before, std::size_t between) {
    return blanks(before) + column + blanks(between) + column + "\n";
  };
  static_assert(pair_window == 32 && wide_window == 64,
                "the places below are those of these windows");
  const struct {
    std::string text;   // one pair, then the end of the input
    bool narrow, wide;  // copied by a loop of each window
  } cases[] = {
      {blanks(20) + "-1234567890 -1234567890\n", true, true},
      {pair(9, 9), true, true},
      {pair(9, 10), false, true},  // its end at pair_window from its first
      {blanks(31) + "1 2\n", true, true},
      {blanks(32) + "1 2\n", false, true},
      // The first token's last byte at the first vector's last.
      {blanks(21) + column + " 7\n", true, true},
      // A run of whitespace across byte 32, of every kind of byte.
      {blanks(5) + "12" + spaces + spaces + spaces + spaces + spaces + "-3\n",
       false, true},
      // The second token across byte 32.
      {blanks(15) + "1234567890" + blanks(3) + column + "\n", true, true},
      // 64 bytes, the whitespace after the pair the window's last byte;
      // then 65.
      {pair(30, 11), false, true},
      {pair(31, 11), false, false},
      {pair(30, 12), false, false},
      // The first token's last byte at byte 63, and the second token
      // across it.
      {blanks(53) + column + " 7\n", false, false},
      {blanks(40) + "1234567890" + blanks(10) + column + "\n", false, false},
      // The end of the input after the second token, in the window.
      {blanks(20) + "1" + blanks(20) + "2", false, false},
      {blanks(20) + "1" + blanks(20) + "-", false, false},
  };
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(implementation)) {
      if ((layout & whitespace_runs) == 0) continue;
      const bool wide = (layout & wide_pairs) != 0;
      for (const auto &c : cases) {
        const bool copied = wide ? c.wide : c.narrow;
        const bool ended = c.text.back() == '\n';
        const std::string text = ended ? c.text + "0\n" : c.text;
        const std::string what = std::string(implementation.name) + " layout " +
                                 std::to_string(layout) + " '" + text + "'";
        const loop_result got = run_pair_loop(implementation, layout, text, 1);
        ASSERT_EQ(got.done, copied ? 1 : 0) << what;
        if (copied) {
          std::istringstream values(text);
          int32_t input_value = 0, output_value = 0;
          values >> input_value >> output_value;
          EXPECT_EQ(got.out, reference::block(input_value, output_value))
              << what;
          EXPECT_EQ(got.consumed, c.text.size()) << what;
        } else {
          EXPECT_EQ(got.consumed, 0U) << what;
        }
      }
    }
  }
}

// Every byte as the first and as the second byte of either token, where a
// loop reads a sign from its token's first byte or finds it in the classes:
// a sign that starts a token, and no other byte but digits, is copied; a
// sign or any other byte after a token's first is left. At the window's
// start, and with the second token across the wide window's vectors.
TEST(pair_loops, every_byte_at_the_start_of_either_token) {
  const auto copies_first = [](unsigned layout, unsigned char c) {
    return (is_digit(c) && c != first_digit) || c == minus_sign ||
           is_whitespace(c) ||
           (c == first_digit && (layout & leading_zeros) != 0) ||
           (c == plus_sign && (layout & plus_signs) != 0);
  };
  const auto copies_second = [](unsigned, unsigned char c) {
    return is_digit(c) || is_whitespace(c);
  };
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(implementation)) {
      if ((layout & whitespace_runs) == 0) continue;
      for (const std::size_t before : {0u, 28u})
        for (unsigned c = 0; c < 256; ++c)
          for (const bool in_second : {false, true})
            for (const bool at_start : {true, false}) {
              const auto byte = static_cast<unsigned char>(c);
              std::string token = "5";
              token.insert(at_start ? 0 : 1, 1, static_cast<char>(byte));
              const std::string pair =
                  in_second ? "6 " + token + "\n" : token + " 6\n";
              const std::string text = std::string(before, ' ') + pair + "0\n";
              const bool copied = at_start ? copies_first(layout, byte)
                                           : copies_second(layout, byte);
              const std::string what =
                  std::string(implementation.name) + " layout " +
                  std::to_string(layout) + " byte " + std::to_string(c) +
                  (at_start ? " first" : " second") + " in token " +
                  (in_second ? "2" : "1") + " after " + std::to_string(before);
              const loop_result got =
                  run_pair_loop(implementation, layout, text, 1);
              ASSERT_EQ(got.done, copied ? 1 : 0) << what;
              if (!copied) {
                EXPECT_EQ(got.consumed, 0U) << what;
                continue;
              }
              std::istringstream values(text);
              int32_t input_value = 0, output_value = 0;
              values >> input_value >> output_value;
              EXPECT_EQ(got.out, reference::block(input_value, output_value))
                  << what;
              // Up to the whitespace byte after the second token.
              std::size_t end = 0;
              for (int token = 0; token < 2; ++token) {
                while (is_whitespace(static_cast<unsigned char>(text[end])))
                  ++end;
                while (!is_whitespace(static_cast<unsigned char>(text[end])))
                  ++end;
              }
              EXPECT_EQ(got.consumed, end + 1) << what;
            }
    }
  }
}

// Runs of leading zeros of every length up to past a word, on either value,
// signed or not, before a digit, before the end of the token and before
// a value of ten digits: a loop of leading zeros copies them up to seven
// zeros at least, in their shortest form, and where it leaves one, the
// exact path takes it.
TEST(pair_loops, runs_of_leading_zeros_of_every_length) {
  for (const pair_loop_implementation &implementation :
       pair_loop_implementations) {
    if (!has_flags_of(implementation.processor_flags)) continue;
    for (const unsigned layout : loop_layouts(implementation)) {
      if ((layout & leading_zeros) == 0) continue;
      for (std::size_t zeros = 0; zeros <= 12; ++zeros)
        for (const std::string sign : {"", "-", "+"})
          for (const std::string digits : {"5", "", "1234567890"})
            for (const bool in_second : {false, true}) {
              if (sign == "+" && (layout & plus_signs) == 0) continue;
              std::string token = sign;
              token.append(zeros, '0').append(digits);
              if (token.empty() || token == "-" || token == "+") continue;
              const std::string pair =
                  in_second ? "6 " + token + "\n" : token + " 6\n";
              const std::string text = pair + "0\n";
              const std::string what = std::string(implementation.name) +
                                       " layout " + std::to_string(layout) +
                                       " '" + pair + "'";
              const int64_t value = std::stoll(token);
              const bool signed_zero = value == 0 && !sign.empty();
              const bool big = value > INT32_MAX || value < INT32_MIN ||
                               ((layout & range_ends) == 0 &&
                                (value >= 2147483600 || value <= -2147483600));
              const loop_result got =
                  run_pair_loop(implementation, layout, text, 1);
              if (zeros <= 7 && !signed_zero && !big) {
                ASSERT_EQ(got.done, 1) << what;
              }
              if (got.done == 0) {
                EXPECT_EQ(got.consumed, 0U) << what;
                continue;
              }
              const auto v = static_cast<int32_t>(value);
              EXPECT_EQ(got.out, in_second ? reference::block(6, v)
                                           : reference::block(v, 6))
                  << what;
              EXPECT_EQ(got.consumed, pair.size()) << what;
            }
    }
  }
}

// Each window as first values, and backwards as second values, so that
// each value meets others of its size.
TEST(pair_loops, copy_pairs_as_the_exact_writer_does_near_the_limits) {
  sweeps::tally t;
  constexpr uint64_t half = unit::half_window / 2;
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
    const auto text = unit::before_sentinels<16>(c.text);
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

}  // namespace
