// What the generator writes for valid input: the exact text, and what the
// listings compute on the model of the target machine.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "listings.h"
#include "machine.h"
#include "reference.h"
#include "run.h"
#include "target.h"

namespace {

using reference::block;
using reference::sum;
using target::modulus;

// The listing of the one pair (4, 9), written out apart from the
// reference, which must agree with it.
std::string single_pair_listing() {
  // The listing is spelled out by hand rather than built from reference::block or sum, so it
  // checks those helpers independently. Each pass adds DUP, MUL, then MOD by target::modulus,
  // repeated target::squaring_steps times; a change to the modulus or the step count in target.h
  // changes this text with it.
  const std::string step =
      "DUP\nMUL\nNUM " + std::to_string(target::modulus) + "\nMOD\n";
  std::string steps;
  for (int i = 0; i < target::squaring_steps; ++i) steps += step;
  // The pair's 4 enters through "NUM 4" and its 9 through "NUM 9". The listing ends with END and
  // an empty line, so the whole output ends in two newlines.
  return "DUP\nNUM 4\nSUB\n" + steps +
         "NUM 1\nSUB\nINV\nNUM 9\nMUL\nSWP\n"
         "DUP\nSUB\nADD\nEND\n\n";
}

// name becomes the test's name, input is the program's whole standard input, and output is the
// exact standard output it must write.
struct text_case {
  const char *name;
  std::string input;
  std::string output;
};

// Keeps test names short: ctest lists each case by name.
void PrintTo(const text_case &c, std::ostream *os) { *os << c.name; }

// The fixture is empty; it exists only so that TEST_P can draw each text_case from GetParam().
class exact_text : public testing::TestWithParam<text_case> {};

// The reference must agree too: it is the oracle of the stress test.
TEST_P(exact_text, is_written_byte_for_byte) {
  // The program must exit with status 0, write nothing to standard error, and match the expected
  // text to the byte.
  const run_result r = run_program(GetParam().input);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, GetParam().output);
  // The same input also goes through the reference, and it must match the same text. A wrong row
  // in the table therefore fails both halves.
  const reference::result want = reference::run(GetParam().input);
  EXPECT_EQ(want.status, 0);
  EXPECT_EQ(want.out, GetParam().output);
}

// In "negative_count_reads_no_pairs", the count -3 yields sum(0) and no pairs. The next token, 1,
// then starts a new case holding the pair (4, 9). In "nothing_read_after_the_zero", the bytes
// after the final 0 produce no output, not even an error.
INSTANTIATE_TEST_SUITE_P(
    listings, exact_text,
    testing::Values(
        text_case{"terminating_zero_alone", "0\n", ""},
        text_case{"single_pair", "1\n4 9\n0\n", single_pair_listing()},
        text_case{"worked_example", "2 1 5 3 7 0",
                  block(1, 5) + block(3, 7) + sum(2)},
        text_case{"negative_count_reads_no_pairs", "-3 1 4 9 0",
                  sum(0) + single_pair_listing()},
        text_case{"negative_values", "1 -4 -9 0", block(-4, -9) + sum(1)},
        text_case{"extremes", "1 -2147483648 2147483647 0",
                  block(INT_MIN, INT_MAX) + sum(1)},
        text_case{"zero_operands", "1 0 0 0", block(0, 0) + sum(1)},
        text_case{"signs_and_leading_zeros", "+1 -0007 +000 0",
                  block(-7, 0) + sum(1)},
        text_case{"eight_to_ten_digits",
                  "4 12345678 -12345678 123456789 -123456789 1000000000 "
                  "-1000000000 2999999 -99999999 0",
                  block(12345678, -12345678) + block(123456789, -123456789) +
                      block(1000000000, -1000000000) +
                      block(2999999, -99999999) + sum(4)},
        text_case{"near_the_range_limits",
                  "3 2147483599 -2147483600 2147483646 -2147483647 "
                  "2147483647 -2147483648 0",
                  block(2147483599, -2147483600) +
                      block(2147483646, -2147483647) + block(INT_MAX, INT_MIN) +
                      sum(3)},
        text_case{"written_in_shortest_form",
                  "5 -0 00 -00 0000000000 0123456789 -0123456789 +5 "
                  "-0000000001 0000000007 -7 0",
                  block(0, 0) + block(0, 0) + block(123456789, -123456789) +
                      block(5, -1) + block(7, -7) + sum(5)},
        text_case{
            "many_leading_zeros",
            "2 000000000012345678 -0000000099990000 00000000002147483647 "
            "-000000000000002147483648 0",
            block(12345678, -99990000) + block(INT_MAX, INT_MIN) + sum(2)},
        text_case{"any_whitespace", "\t2\r\n\v1\f5\n\n 3   7\r0",
                  block(1, 5) + block(3, 7) + sum(2)},
        text_case{"last_token_without_newline", "1 4 9 0",
                  single_pair_listing()},
        text_case{"several_cases_in_order", "1 1 2 1 3 4 2 5 6 7 8 0",
                  block(1, 2) + sum(1) + block(3, 4) + sum(1) + block(5, 6) +
                      block(7, 8) + sum(2)},
        text_case{"nothing_read_after_the_zero", "0 garbage \xff", ""},
        text_case{"same_input_values", "2 1 2 1 3 0",
                  block(1, 2) + block(1, 3) + sum(2)}),
    [](const testing::TestParamInfo<text_case> &info) {
      // Names must be unique, valid identifiers, since gtest appends them to the suite name, as in
      // listings/exact_text.is_written_byte_for_byte/single_pair.
      return info.param.name;
    });

// Random integers from lo to hi, the same on every run for a seed.
class uniform {
 public:
  // A fixed seed makes a failing case reproducible from run to run.
  explicit uniform(uint64_t seed) : rng_(seed) {}
  // Both bounds are inclusive, so any(0, 9) has ten outcomes.
  long long operator()(long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(rng_);
  }

 private:
  std::mt19937_64 rng_;
};

// A long case crosses many ends of input reads and many output flushes, in
// the middle of values of every form, some not in their shortest form.
TEST(long_case, is_written_byte_for_byte_across_buffer_edges) {
  uniform any(20261216);
  // About one value in ten gets one to three leading zeros. A negative value always gets "-", and
  // about one nonnegative value in twenty gets "+". Each token is followed by one of five
  // whitespace forms, so tokens vary in length and in what ends them.
  const auto token = [&](long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (any(0, 9) == 0)
      digits.insert(0, static_cast<std::size_t>(any(1, 3)), '0');
    const char *sign = value < 0 ? "-" : any(0, 19) == 0 ? "+" : "";
    const char *space[] = {" ", "\n", "\t", "  ", "\r\n"};
    return sign + digits + space[any(0, 4)];
  };
  constexpr int pairs = 30000;
  std::string input = std::to_string(pairs) + "\n";
  std::string expected;
  for (int i = 0; i < pairs; ++i) {
    // Half the values come from the whole int range and half from a small one, which mixes
    // ten-digit tokens with short ones.
    const long long a = any(0, 1) == 1 ? any(INT_MIN, INT_MAX) : any(-300, 300);
    const long long b =
        any(0, 1) == 1 ? any(INT_MIN, INT_MAX) : any(-1000, 1000);
    input += token(a) + token(b);
    expected += block(a, b);
  }
  input += "0\n";
  expected += sum(pairs);
  // The same input is run with two chunk settings. EXPECT_TRUE on == is used in place of
  // EXPECT_EQ, so a mismatch does not print both multi-megabyte strings.
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{4093}}) {
    run_options o;
    o.input = input;
    o.chunk = chunk;
    const run_result r = run_program(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "chunk " << chunk;
  }
}

// Random test cases of several kinds, checked on the model for every
// residue and for machine inputs far outside 0..M-1.
TEST(listing_property, computes_the_sum_of_matching_outputs) {
  uniform any(20261215);
  std::vector<reference::pairs> cases;
  // There are five kinds with twelve cases each, sixty in all, and each case has one to twelve
  // pairs.
  for (int kind = 0; kind < 5; ++kind) {
    for (int c = 0; c < 12; ++c) {
      const int n = static_cast<int>(any(1, 12));
      reference::pairs pairs;
      for (int i = 0; i < n; ++i) {
        long long a = 0, b = 0;
        switch (kind) {
          case 0:  // small values
            a = any(-300, 300), b = any(-1000, 1000);
            break;
          case 1:  // the whole 32-bit range
            a = any(INT_MIN, INT_MAX), b = any(INT_MIN, INT_MAX);
            break;
          case 2:  // input values that collide modulo M, equal ones too
            // Here a is k·M + r with k in -3..3 and r in 0..2, so a case uses at most three
            // residues and often repeats a value.
            a = any(-3, 3) * modulus + any(0, 2), b = any(INT_MIN, INT_MAX);
            break;
          case 3:  // the extremes and their neighbours modulo M
            a = std::vector<long long>{INT_MIN,
                                       INT_MAX,
                                       INT_MIN + modulus,
                                       INT_MAX - modulus,
                                       0,
                                       -1}[static_cast<std::size_t>(any(0, 5))];
            // With every b at INT_MAX or INT_MIN, the matching sums go past the 32-bit range once
            // two pairs match.
            b = any(0, 1) == 1 ? INT_MAX : INT_MIN;
            break;
          default:  // one residue only: every pair matches together
            // Every a is 5 modulo M, so x = 5 must yield the sum of all the b values.
            a = 5 + modulus * any(-1000, 1000), b = any(INT_MIN, INT_MAX);
        }
        pairs.emplace_back(a, b);
      }
      cases.push_back(pairs);
    }
  }
  listings_of_cases got;
  // All cases are generated in one call. On failure the test stops here, since listings would be
  // missing.
  ASSERT_TRUE(run_cases(cases, got));
  const auto &listings = got.listings;

  for (std::size_t c = 0; c < cases.size(); ++c) {
    const auto &pairs = cases[c];
    const std::string_view text = listings[c];
    // The expected count is one more than listing_lines gives, which matches the empty line that
    // ends a listing.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              target::listing_lines(static_cast<int64_t>(pairs.size())) + 1);
    const machine::listing program = machine::parse(text);
    ASSERT_EQ(program.error, "") << "case " << c;
    std::vector<machine::value> inputs;
    inputs.reserve(static_cast<std::size_t>(modulus) + 10 + pairs.size());
    // The inputs are every residue 0..M-1, then ten values outside that range, then each a shifted
    // by a random multiple of M. This is exactly the reserved count.
    for (int64_t x = 0; x < modulus; ++x) inputs.push_back(x);
    for (const int64_t x :
         {int64_t{-1}, 1 - modulus, -modulus, -1 - modulus, modulus,
          int64_t{1000000007}, int64_t{INT_MIN}, int64_t{INT_MAX},
          int64_t{1} << 40, -(int64_t{1} << 40)})
      inputs.push_back(x);
    for (const auto &pair : pairs)
      inputs.push_back(pair.first + modulus * any(-9, 9));
    for (const machine::value x : inputs) {
      machine::value expected = 0;
      for (const auto &[a, b] : pairs)
        if ((x - a) % modulus == 0) expected += b;
      const machine::outcome o = machine::run(program, x);
      ASSERT_EQ(o.error, "") << "case " << c << ", x " << machine::to_string(x);
      ASSERT_EQ(machine::to_string(o.result), machine::to_string(expected))
          << "case " << c << ", x " << machine::to_string(x);
      // The stack may never hold more than the pair count plus two values.
      ASSERT_LE(o.max_depth, pairs.size() + 2);
    }
  }
}

}  // namespace
