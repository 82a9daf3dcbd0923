// A reference generator, written plainly and apart from the program: the
// exact standard output, standard error and exit status that the program
// must give for any input, valid or not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reference {

// The match block of the pair (input, output), line by line.
std::string block(int64_t input, int64_t output);

// The sum tail of a listing with this many terms.
std::string sum(int64_t terms);

// The listing of a case of the one pair (4, 9), which many tests write.
inline const std::string listing_4_9 = block(4, 9) + sum(1);

// Test cases of (input value, output value) pairs as an input, one case a
// line, with the terminating 0.
using pairs = std::vector<std::pair<long long, long long>>;
std::string input_of(const std::vector<pairs> &cases);

struct result {
  std::string out, err;
  int status = 0;
};

result run(std::string_view input);

}  // namespace reference
