/*
 * Models the target machine for the tests: parse reads one listing's text into instructions,
 * stopping at the first malformed line and keeping the reason in listing.error, and run executes a
 * parsed listing on a stack of 128-bit values that starts with the input. run passes a parse error
 * straight into its outcome, so run(parse(text), x) reports either kind of failure. split cuts a
 * program's whole output into views of single listings for parse to take one by one, and to_string
 * prints the 128-bit values, which std::to_string does not take.
 */
#include "machine.h"

#include <charconv>
#include <limits>

#include "target.h"

namespace machine {
namespace {

// Accepts only what "%d" would print for an int32_t: "-" alone, "007", "-0" and "+5" fail, a blank
// before or after fails at from_chars or at the end check, and reading into int32_t makes
// "2147483648" fail as out of range.
bool parse_operand(std::string_view text, value &out) {
  // As "%d" prints: an optional minus, no plus, no leading zeros, no "-0".
  std::string_view digits = text.substr(text.starts_with('-') ? 1 : 0);
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0') ||
      (text.starts_with('-') && digits == "0"))
    return false;
  int32_t v = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

// The match is exact and case-sensitive, so "dup" and "DUP " fail; NUM is not in the table, so a
// bare "NUM" fails too, and code is left untouched on a miss.
bool mnemonic(std::string_view line, op &code) {
  static constexpr std::pair<std::string_view, op> table[] = {
      {"DUP", op::dup}, {"SWP", op::swp}, {"ADD", op::add}, {"SUB", op::sub},
      {"MUL", op::mul}, {"MOD", op::mod}, {"INV", op::inv}, {"END", op::end}};
  for (const auto &[text, c] : table)
    if (line == text) {
      code = c;
      return true;
    }
  return false;
}

}  // namespace

// Builds the digits lowest first. In C++, v % 10 is negative for a negative v, so each digit is
// negated instead of v, which could overflow at the most negative value; e.g. -25 yields -5 and
// then -2, written "25", then "-25".
std::string to_string(value v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string s;
  while (v != 0) {
    const int digit = static_cast<int>(v % 10);
    s.insert(s.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    v /= 10;
  }
  return negative ? "-" + s : s;
}

listing parse(std::string_view text) {
  listing out;
  std::size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      out.error = "line " + std::to_string(line_no) + " has no line feed";
      return out;
    }
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    instruction ins{op::num, 0};
    if (line.starts_with("NUM ")) {
      if (!parse_operand(line.substr(4), ins.operand)) {
        out.error = "line " + std::to_string(line_no) + ": bad operand: '" +
                    std::string(line) + "'";
        return out;
      }
    } else if (!mnemonic(line, ins.code)) {
      out.error = "line " + std::to_string(line_no) +
                  ": not an instruction: '" + std::string(line) + "'";
      return out;
    }
    out.code.push_back(ins);
    if (ins.code == op::end) {
      // After "END\n\n" the rest of text is exactly "\n"; "END\n" leaves it empty and "END\n\n\n"
      // leaves "\n\n", and both set the error after END was already appended.
      if (text != "\n")
        out.error = "\"END\" is not followed by exactly one empty line";
      return out;
    }
  }
  out.error = "no \"END\"";
  return out;
}

outcome run(const listing &program, value input) {
  outcome out;
  if (!program.error.empty()) {
    out.error = program.error;
    return out;
  }
  std::vector<value> stack{input};
  out.max_depth = 1;
  const auto fail = [&](std::size_t at, const std::string &why) {
    out.error = "instruction " + std::to_string(at + 1) + ": " + why;
    return out;
  };
  for (std::size_t at = 0; at < program.code.size(); ++at) {
    const instruction &ins = program.code[at];
    const std::size_t needs =
        ins.code == op::num || ins.code == op::end
            ? 0
            : (ins.code == op::dup || ins.code == op::inv ? 1 : 2);
    if (stack.size() < needs) return fail(at, "too few values");
    // q is the top and p the value under it, both read before the switch and taken as 0 when
    // absent, so NUM and END never index past the stack. A binary result r replaces p once q is
    // popped: input 10, NUM 3, SUB gives [10, 3], then 10 - 3 = 7.
    value q = stack.empty() ? 0 : stack.back();
    value p = stack.size() < 2 ? 0 : stack[stack.size() - 2];
    value r = 0;
    bool overflow = false;
    switch (ins.code) {
      case op::num:
        stack.push_back(ins.operand);
        break;
      case op::dup:
        stack.push_back(q);
        break;
      case op::swp:
        stack[stack.size() - 1] = p;
        stack[stack.size() - 2] = q;
        break;
      case op::add:
        overflow = __builtin_add_overflow(p, q, &r);
        break;
      case op::sub:
        overflow = __builtin_sub_overflow(p, q, &r);
        break;
      case op::mul:
        overflow = __builtin_mul_overflow(p, q, &r);
        break;
      case op::mod:
        if (p < 0) return fail(at, "MOD of a negative value");
        if (q != target::modulus) return fail(at, "MOD by " + to_string(q));
        r = p % q;
        break;
      case op::inv:
        overflow = __builtin_sub_overflow(value{0}, q, &r);
        stack.back() = r;
        break;
      case op::end:
        if (stack.size() != 1)
          return fail(at, "END with " + std::to_string(stack.size()) +
                              " values on the stack");
        out.result = stack.back();
        return out;
    }
    if (overflow) return fail(at, "arithmetic overflow");
    if (needs == 2 && ins.code != op::swp) {
      stack.pop_back();
      stack.back() = r;
    }
    out.max_depth = std::max(out.max_depth, stack.size());
  }
  out.error = "ran past the last instruction";
  return out;
}

// A listing ends at "END\n\n" found at the start of output or right after a line feed, so
// "XEND\n\n" is passed over. "DUP\nEND\n\nEND\n\n" finds END at 4 and cuts at 4 + 5 = 9, giving
// "DUP\nEND\n\n" and then "END\n\n". The views point into output's buffer, and on error the
// listings found so far are returned.
std::vector<std::string_view> split(std::string_view output,
                                    std::string &error) {
  std::vector<std::string_view> listings;
  error.clear();
  while (!output.empty()) {
    std::size_t end = output.find("END\n\n");
    while (end != std::string_view::npos && end != 0 && output[end - 1] != '\n')
      end = output.find("END\n\n", end + 1);
    if (end == std::string_view::npos) {
      error = "output does not end with \"END\" and an empty line";
      return listings;
    }
    listings.push_back(output.substr(0, end + 5));
    output.remove_prefix(end + 5);
  }
  return listings;
}

}  // namespace machine
