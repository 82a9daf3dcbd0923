// The messages of the executable (src/messages.*): each bad input ends the
// run with its message, its place counted across the ends of reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>

#include "reference.h"
#include "run.h"

namespace {

using reference::block;
using reference::listing_4_9;

// One bad input, with the message on standard error and the standard output that both the
// executable and the reference must produce.
struct bad_input {
  const char *name;
  std::string input;
  // Everything after "program: ": the place first, then the case and pair, then what was found.
  std::string message;  // after "program: "
  // May be nonempty when the fault comes after earlier cases or pairs, as in
  // "end_in_the_second_case".
  std::string output;   // what standard output must hold
};

// Keeps test names short: ctest lists each case by name.
void PrintTo(const bad_input &c, std::ostream *os) { *os << c.name; }

class bad_inputs : public testing::TestWithParam<bad_input> {};

// Runs the executable, then the reference, on the same input; both must exit with status 1 and
// write exactly the same two streams.
TEST_P(bad_inputs, end_the_run_with_a_message) {
  const bad_input &c = GetParam();
  const run_result r = run_program(c.input);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "program: " + c.message + "\n");
  EXPECT_EQ(r.out, c.output);
  // The reference must agree too: it is the oracle of the stress test.
  const reference::result want = reference::run(c.input);
  EXPECT_EQ(want.status, 1);
  EXPECT_EQ(want.err, "program: " + c.message + "\n");
  EXPECT_EQ(want.out, c.output);
}

// 100 bytes, past the 32 that a message shows before "...".
const std::string long_token(100, 'a');

INSTANTIATE_TEST_SUITE_P(
    inputs, bad_inputs,
    testing::Values(
        bad_input{"empty", "",
                  "line 1, column 1: input ended before the terminating 0", ""},
        bad_input{"only_whitespace", " \n\t ",
                  "line 2, column 3: input ended before the terminating 0", ""},
        bad_input{"end_after_a_case", "1 4 9\n",
                  "line 2, column 1: input ended before the terminating 0",
                  listing_4_9},
        bad_input{
            "end_inside_a_pair", "2 1 5 3",
            "line 1, column 8: test case 1: input ended after 1 of 2 pairs",
            block(1, 5)},
        bad_input{
            "end_in_the_second_case", "1 4 9 10 1 2 3 4",
            "line 1, column 17: test case 2: input ended after 2 of 10 pairs",
            listing_4_9 + block(1, 2) + block(3, 4)},
        bad_input{
            "end_after_the_count", "7",
            "line 1, column 2: test case 1: input ended after 0 of 7 pairs",
            ""},
        bad_input{"word_as_count", "x7",
                  "line 1, column 1: test case 1: expected the pair count, "
                  "found 'x7'",
                  ""},
        bad_input{"word_as_input_value", "1 4 9 2 1 2 zz 3",
                  "line 1, column 13: test case 2, pair 2: expected the input "
                  "value, found 'zz'",
                  listing_4_9 + block(1, 2)},
        bad_input{"word_as_output_value", "1 4 x7",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found 'x7'",
                  ""},
        bad_input{"trailing_letters", "1 12abc 3",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found '12abc'",
                  ""},
        bad_input{"sign_alone", "1 - 3",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found '-'",
                  ""},
        bad_input{"two_signs", "1 --3 3",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found '--3'",
                  ""},
        bad_input{"sign_after_digits", "1 3- 3",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found '3-'",
                  ""},
        bad_input{"digit_neighbours", "1 4 9: 0",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found '9:'",
                  ""},
        bad_input{"minus_after_plus", "2 +1 2 +-4 9 0",
                  "line 1, column 8: test case 1, pair 2: expected the input "
                  "value, found '+-4'",
                  block(1, 2)},
        bad_input{"hexadecimal", "0x10",
                  "line 1, column 1: test case 1: expected the pair count, "
                  "found '0x10'",
                  ""},
        bad_input{"nul_byte", std::string("1 4\0 9", 6),
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found '4\\x00'",
                  ""},
        bad_input{"unprintable_bytes", "1 \x01\xff'\\ 0",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found "
                  "'\\x01\\xff\\'\\\\'",
                  ""},
        // Only the quote that the message puts around the token is escaped.
        bad_input{"quotes", "1 a'b\"c 0",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found 'a\\'b\"c'",
                  ""},
        bad_input{"long_token_is_cut", "1 " + long_token,
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found '" +
                      std::string(32, 'a') + "...'",
                  ""},
        bad_input{"count_too_large", "2147483648 1 2",
                  "line 1, column 1: test case 1: expected the pair count, "
                  "found '2147483648' "
                  "(out of the 32-bit range)",
                  ""},
        bad_input{"value_too_large", "1 4 2147483648",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found "
                  "'2147483648' (out of the 32-bit range)",
                  ""},
        bad_input{"value_too_small", "1 -2147483649 4",
                  "line 1, column 3: test case 1, pair 1: expected the input "
                  "value, found "
                  "'-2147483649' (out of the 32-bit range)",
                  ""},
        bad_input{"ten_digits_too_large", "2 1 1 9999999999 4 0",
                  "line 1, column 7: test case 1, pair 2: expected the input "
                  "value, found "
                  "'9999999999' (out of the 32-bit range)",
                  block(1, 1)},
        bad_input{"just_too_large_mid_input", "2 1 1 4 2147483648 0",
                  "line 1, column 9: test case 1, pair 2: expected the output "
                  "value, found "
                  "'2147483648' (out of the 32-bit range)",
                  block(1, 1)},
        bad_input{"zero_padded_too_large", "2 1 1 4 02147483648 0",
                  "line 1, column 9: test case 1, pair 2: expected the output "
                  "value, found '02147483648' (out of the 32-bit range)",
                  block(1, 1)},
        bad_input{"eleven_digits", "1 4 -10000000000",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found "
                  "'-10000000000' (out of the 32-bit range)",
                  ""},
        bad_input{"many_digits", "1 4 " + std::string(40, '9'),
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found '" +
                      std::string(32, '9') + "...' (out of the 32-bit range)",
                  ""},
        // Digits are read to the end of the token, however many: a byte
        // that is not a digit makes it no number, past what is shown too.
        bad_input{"many_digits_then_a_letter",
                  "1 4 " + std::string(70000, '9') + "x 0",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found '" +
                      std::string(32, '9') + "...'",
                  ""},
        bad_input{"too_large_then_a_letter", "1 5 99999999999x",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found '99999999999x'",
                  ""},
        bad_input{"zeros_then_too_large", "1 4 000000000004294967296",
                  "line 1, column 5: test case 1, pair 1: expected the output "
                  "value, found "
                  "'000000000004294967296' (out of the 32-bit range)",
                  ""}),
    [](const testing::TestParamInfo<bad_input> &info) {
      // Each case's name becomes its test name, so names must be unique and use only letters,
      // digits and underscores.
      return info.param.name;
    });

// Line feeds are counted across the ends of reads, and a token that began
// in an earlier read is placed where it began.
TEST(messages, place_is_counted_across_reads) {
  // A count of 100000 keeps the one case open: each row below holds two pairs, (1, 2) and (-3, 4),
  // so 9000 rows give 18000 pairs and the bad token is read as pair 18001's input value.
  std::string input = "100000\n";
  // Each row is 11 bytes with two line feeds; the carriage return and the tabs are whitespace, not
  // line ends.
  for (int i = 0; i < 9000; ++i) input += "1 2\r\n-3\t\t4\n";
  // 70000 zeros, a 7 and a ? make one token far longer than the 4093-byte chunk tried below; the ?
  // makes it no number, and the message shows only its first 32 bytes.
  const std::string bad = "\t " + std::string(70000, '0') + "7?";
  input += bad;
  // Index of the token's first byte, past its tab and space.
  const std::size_t at = input.size() - bad.size() + 2;
  const auto line =
      std::count(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at),
                 '\n') +
      1;
  // rfind finds the line feed that ends the last row, 3 bytes before at, so the column is 3.
  const std::size_t column = at - input.rfind('\n', at);
  // Both chunk settings, 0 and 4093, must give the same message; 4093 is not a multiple of the
  // 11-byte row.
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{4093}}) {
    run_options o;
    o.input = input;
    o.chunk = chunk;
    const run_result r = run_program(o);
    EXPECT_EQ(r.status, 1);
    // Only the first 32 of the token's bytes appear, all of them zeros.
    EXPECT_EQ(r.err, "program: line " + std::to_string(line) + ", column " +
                         std::to_string(column) +
                         ": test case 1, pair 18001: expected the input "
                         "value, found '" +
                         std::string(32, '0') + "...'\n")
        << "chunk " << chunk;
  }
}

}  // namespace
