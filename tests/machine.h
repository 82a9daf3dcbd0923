// A model of the target stack machine, exact to its contract: it runs a
// listing with unbounded-enough arithmetic and rejects anything the
// contract does not allow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

__extension__ typedef __int128 value;

enum class op { num, dup, swp, add, sub, mul, mod, inv, end };

struct instruction {
  op code;
  value operand;  // for op::num
};

// A listing parsed from text, or the reason it is malformed.
struct listing {
  std::vector<instruction> code;
  std::string error;
};

// Parses one listing: instruction lines, the last of them "END", then one
// empty line. Each line must be exactly a mnemonic or "NUM <int32>".
listing parse(std::string_view text);

struct outcome {
  value result = 0;
  std::size_t max_depth = 0;  // the most values the stack held
  std::string error;          // empty when the run kept to the contract
};

// Runs the listing with the machine input alone on the stack.
outcome run(const listing &program, value input);

// Splits the output of a run into listings, each ending with "END" and one
// empty line; sets error when the output is not framed that way.
std::vector<std::string_view> split(std::string_view output,
                                    std::string &error);

std::string to_string(value v);

}  // namespace machine
