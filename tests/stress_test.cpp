// Mangled inputs, made from fixed seeds: whatever the bytes, the program
// gives exactly what the reference gives. The inputs come in shards that
// ctest runs in parallel.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <vector>

#include "differential.h"
#include "pair_loops/layouts.h"
#include "processor.h"
#include "reference.h"
#include "run.h"
#include "target.h"

namespace {

// Under a forced implementation (PAIR_LOOPS_UNDER_TEST) that the processor
// lacks the flags for, no test of program_tests runs; the line that says so is
// ctest's sign of a skip.
class implementation_under_test : public testing::Environment {
  void SetUp() override {
    const std::string reason = why_the_implementation_under_test_cannot_run();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
};
[[maybe_unused]] testing::Environment *const registered =
    testing::AddGlobalTestEnvironment(new implementation_under_test);

std::string mangle(std::mt19937_64 &rng) {
  const auto any = [&](std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
  };
  // Input values that collide modulo M, and equal ones.
  static const std::string collisions =
      "3 1 1 " + std::to_string(1 + target::modulus) + " 2 " +
      std::to_string(1 - target::modulus) + " 3\n2 0 0 0 0\n0\n";
  static const std::string seeds[] = {
      "2 1 5 3 7 0",
      "1 4 9 0",
      "-3 1 -4 -9 0",
      "1 -2147483648 2147483647 0",
      collisions,
      std::string("4\r\n  +12 -0000034\r\n\t1234567890 -1999999999\n") +
          "2147483599 +0\n-7 99\n\n0\n"};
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
                                       std::string(32, '7'),
                                       std::string(33, '0') + "5",
                                       "99999999999",
                                       "\r\n",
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

class stress : public testing::TestWithParam<int> {};

TEST_P(stress, mangled_inputs_match_the_reference) {
  std::mt19937_64 rng(4242 + static_cast<uint64_t>(GetParam()));
  const int inputs = sample_under_test().stress_inputs;
  if (inputs == whole_sample.stress_inputs)
    std::cout << "shard " << GetParam() << ": " << inputs << " inputs\n";
  else
    std::cout << "shard " << GetParam() << ": the first " << inputs << " of "
              << whole_sample.stress_inputs << " inputs, under an emulator\n";
  for (int i = 0; i < inputs; ++i) {
    const std::string input = mangle(rng);
    ASSERT_EQ(difference_from_reference(command_under_test(), input, rng()), "")
        << testing::PrintToString(input.substr(0, 200));
  }
}

INSTANTIATE_TEST_SUITE_P(shards, stress, testing::Range(0, 8));

// Cases in the layouts that other tools write, each of which the program
// copies in a pair loop of its own, and changes of layout in the middle of
// a case; every value in its shortest form or not. Long cases are mixed
// with runs of short ones, of counts on either side of what a pair loop
// takes from one case into the next.
TEST(layouts, cases_match_the_reference) {
  std::mt19937_64 rng(20261217);
  const auto any = [&](long long lo, long long hi) {
    return std::uniform_int_distribution<long long>(lo, hi)(rng);
  };
  const auto value = [&] {
    switch (any(0, 3)) {
      case 0:
        return any(-300, 300);
      case 1:
        return std::vector<long long>{
            INT32_MIN,   INT32_MAX, INT32_MIN + 1, INT32_MAX - 1, 2147483599,
            -2147483600, 0}[static_cast<std::size_t>(any(0, 6))];
      default:
        return any(INT32_MIN, INT32_MAX);
    }
  };
  // How a value is written: plain, with a plus, zero-padded, in a column
  // of 11 bytes, or of up to 40 (wider than a pair loop's window, and a
  // pair wider than its wide one).
  const auto written = [&](long long v, int form) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    const char *const sign = v < 0 ? "-" : form == 1 ? "+" : "";
    if (form == 2) digits.insert(0, static_cast<std::size_t>(any(0, 4)), '0');
    std::string text = sign + digits;
    const auto width =
        static_cast<std::size_t>(any(0, 3) == 0 ? any(12, 40) : 11);
    if (form == 3 && text.size() < width)
      text = std::string(width - text.size(), ' ') + text;
    return text;
  };
  const char *const gaps[] = {" ", "\n", "\r\n", "\t", "  ", "\n\n", " \t "};
  for (int layout = 0; layout < 6; ++layout) {
    std::string input;
    for (int c = 0; c < 400; ++c) {
      const int counts[] = {1, 2, 5, 9, 10, 16, 17, 40, -1};
      const int pairs = c % 100 == 0 ? static_cast<int>(any(1, 1500))
                                     : counts[any(0, std::size(counts) - 1)];
      input += std::to_string(pairs) + "\n";
      for (int i = 0; i < pairs; ++i) {
        // Layouts 0 to 3 keep one form of value, 4 and 5 mix them; layout 5
        // mixes the gaps too.
        const int form = layout < 4 ? layout : static_cast<int>(any(0, 3));
        const char *gap = layout == 5   ? gaps[any(0, 6)]
                          : layout == 0 ? "\r\n"
                                        : " ";
        input += written(value(), form) + gap + written(value(), form) +
                 (layout == 5 ? gaps[any(0, 6)] : "\n");
      }
    }
    input += "0\n";
    EXPECT_EQ(difference_from_reference(command_under_test(), input, rng()), "")
        << "layout " << layout;
  }
}

// After a case of one pair, the pair loop reads the next count itself
// where it is one digit and whitespace: every byte value standing there,
// then whitespace and more input, in the plainest layout and after a run
// of whitespace. Named layouts/..., so that the forced implementations' layout
// tests take it with the rest.
struct next_count_context {
  const char *name;
  std::string before;
};
const next_count_context next_count_contexts[] = {
    {"plain", "1\n5 6\n"}, {"after_whitespace", "1\n5  6\n \t"}};
constexpr unsigned contexts = std::size(next_count_contexts);

class every_byte_where_the_next_count_stands
    : public testing::TestWithParam<unsigned> {};

TEST_P(every_byte_where_the_next_count_stands, matches_the_reference) {
  const unsigned context = GetParam();
  const bool every = sample_under_test().every_byte_in_every_context;
  const unsigned first = every ? 0 : context, step = every ? 1 : contexts;
  if (every)
    std::cout << "all 256 byte values\n";
  else
    std::cout << "the " << (256 - first + step - 1) / step
              << " byte values c with c % " << contexts << " == " << context
              << ", under an emulator: each of the " << contexts
              << " contexts takes its share of the 256\n";
  for (unsigned c = first; c < 256; c += step) {
    const std::string input = next_count_contexts[context].before +
                              static_cast<char>(c) + "\n1 2\n0\n";
    const run_result got = run_program(input);
    const reference::result want = reference::run(input);
    const std::string what = "byte " + std::to_string(c);
    ASSERT_EQ(got.err, want.err) << what;
    ASSERT_EQ(got.status, want.status) << what;
    ASSERT_EQ(got.out, want.out) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(layouts, every_byte_where_the_next_count_stands,
                         testing::Range(0u, contexts),
                         [](const testing::TestParamInfo<unsigned> &info) {
                           return next_count_contexts[info.param].name;
                         });

// A loop of a wider layout takes a stretch of pairs at most, then the
// layout narrows to the next pair's: pairs of each layout of the list, one
// or a few, just before, at and just after the ends of stretches, in cases
// that end there too; and a case whose every pair is of the layout, which
// narrows to the same one every stretch.
TEST(layouts, odd_pairs_about_the_ends_of_stretches_match_the_reference) {
  constexpr int stretch = program::narrowing_stretch;
  std::mt19937_64 rng(512);
  // A pair as a layout of those bits has it, every bit shown.
  const auto pair = [&](unsigned bits) {
    const auto value = [&](bool last) {
      const long long v =
          (bits & program::range_ends) != 0
              ? (last ? -2147483648LL : 2147483647LL)
              : static_cast<long long>(rng() % 2000001) - 1000000;
      std::string digits = std::to_string(v < 0 ? -v : v);
      if ((bits & program::leading_zeros) != 0) digits = "00" + digits;
      const char *const sign = v < 0                               ? "-"
                               : (bits & program::plus_signs) != 0 ? "+"
                                                                   : "";
      // Where the pair is wide, it is so by a run before its first value.
      std::string run = (bits & program::whitespace_runs) != 0 ? " \t " : "";
      if ((bits & program::wide_pairs) != 0 && !last)
        run += std::string(27, ' ');
      return run + sign + digits;
    };
    return value(false) + " " + value(true) + "\n";
  };
  for (const program::layout_row &row : program::layout_list) {
    std::string input;
    const auto add_case = [&](int pairs, const std::set<int> &odd, bool every) {
      input += std::to_string(pairs) + "\n";
      for (int i = 0; i < pairs; ++i)
        input += pair(every || odd.contains(i) ? row.bits : program::plain);
    };
    for (const int pairs : {stretch - 1, stretch, stretch + 1, 3 * stretch + 2})
      add_case(pairs,
               {0, stretch - 1, stretch, stretch + 1, 2 * stretch - 1,
                2 * stretch, 2 * stretch + 1, pairs - 1},
               false);
    add_case(2 * stretch + 1, {}, true);
    add_case(1, {0}, false);
    add_case(2 * stretch, {1, 2, 3, stretch + 1}, false);
    input += "0\n";
    EXPECT_EQ(difference_from_reference(command_under_test(), input, rng()), "")
        << "layout " << row.bits;
  }
}

// The exact path's edges, under EXACT_PAIRS_UNDER_TEST on every pair:
// values of every form (signs, zeros of any number, the ends of the
// range, eleven digits and more), runs of whitespace longer than a word,
// and each of them cut by the end of a read: at random in the chunks of a
// pipe, and at the end of the program's first read of a file, which a
// blank run, a long token and a pair straddle; then a bad token after
// them, whose message tells its line and column.
TEST(layouts, exact_path_edges_match_the_reference) {
  std::mt19937_64 rng(38);
  const std::vector<std::string> values = {"0",
                                           "-0",
                                           "+0",
                                           "7",
                                           "-7",
                                           "+7",
                                           "2147483647",
                                           "-2147483648",
                                           "+2147483647",
                                           "2147483646",
                                           "-2147483647",
                                           "2147483599",
                                           "-2147483600",
                                           "02147483647",
                                           "-000000002147483648",
                                           "+00000000000000000000000000001",
                                           "00000000000",
                                           "-0000000000000000",
                                           "100000000",
                                           "-99999999",
                                           "12345678",
                                           "00000000012",
                                           "1000000000",
                                           "-1999999999"};
  const std::vector<std::string> gaps = {" ",
                                         "\n",
                                         "\r\n",
                                         "\t",
                                         std::string(9, ' '),
                                         std::string(17, ' '),
                                         std::string(40, ' '),
                                         " \t \r\n        \n",
                                         std::string(8, ' ') + "\n"};
  const auto any = [&](const std::vector<std::string> &list) {
    return list[rng() % list.size()];
  };
  // Pairs of every form, to size bytes at least, counted.
  const auto pairs_up_to = [&](std::string &pairs, int &count,
                               std::size_t size) {
    for (; pairs.size() < size; ++count)
      pairs += any(values) + any(gaps) + any(values) + any(gaps);
  };
  // A count of a fixed number of digits (leading zeros), so that the pairs
  // stand where they were written for.
  constexpr std::size_t count_size = 8;
  const auto as_case = [&](int count, const std::string &pairs) {
    const std::string digits = std::to_string(count);
    return std::string(count_size - 1 - digits.size(), '0') + digits + "\n" +
           pairs;
  };
  std::vector<std::string> inputs;
  for (const std::size_t size : {2000, 20000, 300000}) {
    std::string pairs;
    int count = 0;
    pairs_up_to(pairs, count, size);
    inputs.push_back(as_case(count, pairs) + "0\n");
  }
  // A pair whose bytes the first read of a file ends in, from before
  // bytes before its end.
  constexpr std::size_t first_read = 65536;
  for (const std::string &cut : {std::string(40, ' ') + "5 6\n",
                                 "-" + std::string(40, '0') + "2147483648 1\n",
                                 std::string("2147483647 -2147483648\n")})
    for (const std::size_t before :
         {std::size_t{1}, std::size_t{9}, std::size_t{24}, cut.size() - 2}) {
      std::string pairs;
      int count = 0;
      const std::size_t at = first_read - before - count_size;
      pairs_up_to(pairs, count, at - 200);
      pairs.resize(at, ' ');
      inputs.push_back(as_case(count + 1, pairs + cut) + "2\n3 4 5 6\n0\n");
    }
  // A bad token as the last pair's output value, after whitespace on a
  // line of its own.
  for (const std::string bad :
       {"2147483648", "-2147483649", "+2147483648", "12345678901",
        "000000000012345678901", "1x", "+-1", "-", "x"}) {
    std::string pairs;
    int count = 0;
    pairs_up_to(pairs, count, 3000);
    pairs += '\n';
    pairs.append(rng() % 30, ' ');
    pairs += '5';
    pairs += any(gaps);
    pairs += bad;
    pairs += " 1\n0\n";
    inputs.push_back(as_case(count + 1, pairs));
  }
  for (const std::string &input : inputs)
    EXPECT_EQ(difference_from_reference(command_under_test(), input, rng()), "")
        << testing::PrintToString(input.substr(input.size() - 100));
}

// Past the first few MiB the output buffer grows, in whatever writes out
// the bytes that reach that point, and the pair loops fill the larger one:
// long cases of values that make more output per read of input than the
// larger buffer holds, wide values, and a long sum tail, each where the
// buffer may grow.
TEST(layouts, a_listing_past_the_growth_of_the_buffer_matches_the_reference) {
  std::mt19937_64 rng(4194304);
  std::string input;
  for (const long long spread : {100LL, 4294967296LL, 1000LL}) {
    input += "9000\n";
    for (int i = 0; i < 9000; ++i)
      input +=
          std::to_string(static_cast<long long>(rng() % spread) - spread / 2) +
          " " + std::to_string(i % 7) + "\n";
  }
  input += "-1\n0\n";
  EXPECT_EQ(difference_from_reference(command_under_test(), input, rng()), "");
}

// The fuzz seed "collisions" is there for input values that differ but
// match the same machine inputs. A seed is data and does not follow the
// modulus by itself, so its values are checked against it here.
TEST(fuzz_seeds, collisions_collide_modulo_the_modulus) {
  std::ifstream seed(PROGRAM_SOURCE_DIR "/tests/fuzz/seeds/collisions");
  ASSERT_TRUE(seed.is_open());
  const std::string remedy = "; a seed that does: 3 1 10 " +
                             std::to_string(1 + target::modulus) + " 20 " +
                             std::to_string(1 - target::modulus) + " 30 0";
  std::size_t count = 0;
  seed >> count;
  std::vector<long long> inputs;
  for (long long a = 0, b = 0; inputs.size() < count && seed >> a >> b;)
    inputs.push_back(a);
  long long end = -1;
  seed >> end;
  ASSERT_EQ(inputs.size(), count) << remedy;
  ASSERT_GE(count, 2u) << remedy;
  EXPECT_EQ(end, 0) << remedy;
  EXPECT_EQ(std::set<long long>(inputs.begin(), inputs.end()).size(), count)
      << "input values repeat" << remedy;
  for (const long long a : inputs)
    EXPECT_EQ((a - inputs[0]) % target::modulus, 0)
        << a << " and " << inputs[0] << " differ modulo " << target::modulus
        << remedy;
}

}  // namespace
