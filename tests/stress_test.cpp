// Mangled inputs, made from a fixed seed: whatever the bytes, the program
// ends in time with status 0 and well-framed listings, or status 1 and a
// message.
#include <gtest/gtest.h>

#include <random>

#include "robustness.h"

namespace {

std::string mangle(std::mt19937_64 &rng) {
  const auto any = [&](std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
  };
  static const std::string seeds[] = {"2 1 5 3 7 0", "1 4 9 0", "-3 1 -4 -9 0",
                                      "1 -2147483648 2147483647 0",
                                      "3 1 1 258 2 -256 3\n2 0 0 0 0\n0\n"};
  static const std::string pieces[] = {"0",
                                       "-",
                                       "+",
                                       " ",
                                       "\n",
                                       "\t\r\v\f",
                                       std::string(1, '\0'),
                                       "\xff",
                                       "2147483648",
                                       "-2147483649",
                                       "99999999999999999999",
                                       "x7",
                                       std::string(70000, '0'),
                                       std::string(40, '9'),
                                       "2147483647",
                                       "-0"};
  std::string s = seeds[any(0, std::size(seeds) - 1)];
  for (std::size_t edits = any(1, 6); edits > 0; --edits) {
    const std::size_t at = any(0, s.size());
    switch (any(0, 3)) {
      case 0:  // insert a piece
        s.insert(at, pieces[any(0, std::size(pieces) - 1)]);
        break;
      case 1:  // delete a run
        s.erase(at, any(1, 4));
        break;
      case 2:  // truncate
        s.resize(at);
        break;
      default:  // replace a byte
        if (at < s.size()) s[at] = static_cast<char>(any(0, 255));
    }
  }
  return s;
}

TEST(stress, mangled_inputs_end_cleanly) {
  std::mt19937_64 rng(4242);
  for (int i = 0; i < 1500; ++i) {
    const std::string input = mangle(rng);
    ASSERT_EQ(robustness_finding(PROGRAM_PATH, input), "")
        << testing::PrintToString(input.substr(0, 200));
  }
}

}  // namespace
