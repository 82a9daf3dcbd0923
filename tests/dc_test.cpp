// Listings run on dc, the arbitrary-precision calculator, as a real stack
// machine from outside the project: each instruction becomes its dc
// command, and at "END" dc prints the result and the stack depth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string_view>
#include <utility>

#include "listings.h"
#include "machine.h"
#include "reference.h"
#include "run.h"
#include "target.h"

namespace {

std::string find_in_path(const std::string &name) {
  const char *const dirs = std::getenv("PATH");
  std::istringstream path(dirs != nullptr ? dirs : "");
  for (std::string dir; std::getline(path, dir, ':');) {
    dir += '/';
    dir += name;
    if (access(dir.c_str(), X_OK) == 0) return dir;
  }
  return "";
}

// dc writes a minus as "_".
std::string dc_number(long long v) {
  std::string text = std::to_string(v < 0 ? -v : v);
  if (v < 0) text.insert(text.begin(), '_');
  return text;
}

// The dc command for each instruction. At "END" dc prints the result and
// the depth, then clears the stack for the next run.
constexpr std::pair<std::string_view, std::string_view> dc_commands_for[] = {
    {"DUP", "d"}, {"SWP", "r"}, {"ADD", "+"},   {"SUB", "-"},
    {"MUL", "*"}, {"MOD", "%"}, {"INV", "_1*"}, {"END", "p z p c"}};

// The listing as dc commands, run with x alone on the stack.
std::string dc_commands(std::string_view listing, long long x) {
  std::string script = dc_number(x) + "\n";
  std::istringstream lines{std::string(listing)};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line.starts_with("NUM ")) {
      script += dc_number(std::stoll(line.substr(4)));
    } else {
      const auto *const known =
          std::find_if(std::begin(dc_commands_for), std::end(dc_commands_for),
                       [&](const auto &entry) { return entry.first == line; });
      if (known == std::end(dc_commands_for)) {
        ADD_FAILURE() << "no dc command for '" << line << "'";
        continue;
      }
      script += known->second;
    }
    script += "\n";
  }
  return script;
}

TEST(dc, listings_leave_the_lookup_sum_alone) {
  const std::string dc = find_in_path("dc");
  ASSERT_NE(dc, "") << "dc not found (apt-get install dc)";
  std::mt19937_64 rng(20261216);
  const auto any = [&](long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(rng);
  };
  const long long extremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, INT_MAX};
  std::vector<reference::pairs> cases;
  for (int c = 0; c < 30; ++c) {
    reference::pairs pairs;
    const int n = static_cast<int>(any(1, 8));
    for (int i = 0; i < n; ++i) {
      const long long a = any(0, 3) == 0   ? extremes[any(0, 5)]
                          : any(0, 1) == 0 ? any(-600, 600)
                                           : any(INT_MIN, INT_MAX);
      const long long b =
          any(0, 3) == 0 ? extremes[any(0, 5)] : any(INT_MIN, INT_MAX);
      pairs.emplace_back(a, b);
    }
    cases.push_back(pairs);
  }
  listings_of_cases got;
  ASSERT_TRUE(run_cases(cases, got));
  const auto &listings = got.listings;

  // Machine inputs that match a pair, that match none, and the extremes.
  std::string script;
  std::vector<long long> expected;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<long long> xs(std::begin(extremes), std::end(extremes));
    for (const auto &pair : cases[c]) {
      xs.push_back(pair.first + target::modulus * any(-1000, 1000));
      xs.push_back(pair.first + any(1, target::modulus - 1));
    }
    for (const long long x : xs) {
      long long sum = 0;
      for (const auto &[a, b] : cases[c])
        if ((x - a) % target::modulus == 0) sum += b;
      expected.push_back(sum);
      script += dc_commands(listings[c], x);
    }
  }
  run_options o;
  o.command = {dc};
  o.input = script;
  const run_result ran = run_program(o);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  std::istringstream printed(ran.out);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string result, depth;
    ASSERT_TRUE(std::getline(printed, result) && std::getline(printed, depth))
        << "run " << i;
    std::replace(result.begin(), result.end(), '_', '-');
    EXPECT_EQ(result, std::to_string(expected[i])) << "run " << i;
    EXPECT_EQ(depth, "1") << "run " << i;
  }
}

}  // namespace
