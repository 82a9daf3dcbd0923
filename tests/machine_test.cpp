// The model is the oracle of every other test, so it is checked first
// against the contract it has to enforce.
#include "machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "target.h"

namespace {

// input and result are 64-bit while the model computes in 128 bits; result is checked only when
// error is empty.
struct model_case {
  std::string listing;
  int64_t input;
  std::string error;  // a part of the expected error, or "" for success
  int64_t result;
};

// Keeps test names short: ctest lists each case by name.
void PrintTo(const model_case &c, std::ostream *os) {
  *os << testing::PrintToString(c.listing);
}

// The modulus as decimal text, to be spliced into NUM lines.
const std::string modulus = std::to_string(target::modulus);

class model : public testing::TestWithParam<model_case> {};

TEST_P(model, keeps_to_the_contract) {
  const model_case &c = GetParam();
  const machine::outcome o = machine::run(machine::parse(c.listing), c.input);
  if (c.error.empty()) {
    EXPECT_EQ(o.error, "");
    // Compared as decimal text, which puts the 128-bit result and the 64-bit expectation in one
    // type.
    EXPECT_EQ(machine::to_string(o.result), std::to_string(c.result));
  } else {
    // A failing case passes when its error text is a substring of the model's, which may add a
    // line or instruction number around it.
    EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
  }
}

// Some traces: NUM 3, SWP, SUB on 10 goes [10, 3], [3, 10], then 3 - 10 = -7; INV, NUM -2, ADD on
// 5 gives -5 + -2 = -7; the last case, DUP and SUB twice on 1, gives 1 - 1 = 0, then 0 - 0 = 0.
INSTANTIATE_TEST_SUITE_P(
    listings, model,
    testing::Values(
        model_case{"END\n\n", 7, "", 7},
        model_case{"NUM 3\nSUB\nEND\n\n", 10, "", 7},
        model_case{"NUM 3\nSWP\nSUB\nEND\n\n", 10, "", -7},
        // (M - 3)^2 = M^2 - 6M + 9.
        model_case{"DUP\nMUL\nNUM " + modulus + "\nMOD\nEND\n\n",
                   target::modulus - 3, "", 9},
        model_case{"INV\nNUM -2\nADD\nEND\n\n", 5, "", -7},
        model_case{"DUP\nADD\nNUM 1\nMUL\nEND\n\n", 4, "", 8},
        model_case{"NOP\nEND\n\n", 1, "not an instruction", 0},
        model_case{"dup\nEND\n\n", 1, "not an instruction", 0},
        model_case{"DUP \nEND\n\n", 1, "not an instruction", 0},
        model_case{"DUP\r\nEND\n\n", 1, "not an instruction", 0},
        model_case{"NUM 01\nEND\n\n", 1, "bad operand", 0},
        model_case{"NUM +1\nEND\n\n", 1, "bad operand", 0},
        model_case{"NUM -0\nEND\n\n", 1, "bad operand", 0},
        model_case{"NUM 2147483648\nEND\n\n", 1, "bad operand", 0},
        model_case{"NUM  1\nEND\n\n", 1, "bad operand", 0},
        model_case{"END\n", 1, "exactly one empty line", 0},
        model_case{"END\n\n\n", 1, "exactly one empty line", 0},
        model_case{"DUP\n", 1, "no \"END\"", 0},
        model_case{"DUP", 1, "no line feed", 0},
        model_case{"INV\nNUM " + modulus + "\nMOD\nEND\n\n", 1, "negative", 0},
        model_case{
            "NUM " + std::to_string(target::modulus - 1) + "\nMOD\nEND\n\n", 1,
            "MOD by " + std::to_string(target::modulus - 1), 0},
        model_case{"ADD\nEND\n\n", 1, "too few values", 0},
        model_case{"SWP\nEND\n\n", 1, "too few values", 0},
        model_case{"DUP\nEND\n\n", 1, "END with 2 values", 0},
        model_case{"DUP\nSUB\nDUP\nSUB\nEND\n\n", 1, "", 0}));

TEST(model_arithmetic, detects_overflow_of_the_wide_type) {
  // Squaring five times takes 2^31 to 2^992, far past 128 bits.
  std::string text;
  for (int i = 0; i < 5; ++i) text += "DUP\nMUL\n";
  text += "END\n\n";
  // INT32_MAX squared is about 2^62, then 2^124, and the third MUL, near 2^248, already overflows.
  const machine::outcome o = machine::run(machine::parse(text), INT32_MAX);
  EXPECT_NE(o.error.find("overflow"), std::string::npos) << o.error;
}

TEST(model_split, frames_listings_by_their_end) {
  std::string error;
  const auto parts = machine::split("DUP\nEND\n\nEND\n\n", error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], "DUP\nEND\n\n");
  // The second line feed after END is missing.
  machine::split("DUP\nEND\n", error);
  EXPECT_NE(error, "");
  // END does not begin a line here, so it frames nothing.
  machine::split("XEND\n\n", error);
  EXPECT_NE(error, "");
}

}  // namespace
