/*
 * Mirrors the program's reading and output. run splits the input into blank-separated tokens and
 * reads each as a strict 32-bit number. It then walks cases of a pair count followed by that many
 * input and output values, until a count of 0. Each pair adds a block and each case a sum tail to
 * out. The first bad or missing token sets a positioned message and status 1, and the output made
 * so far is kept.
 */
#include "reference.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "target.h"

namespace reference {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct token {
  std::string_view text;
  std::size_t offset;  // of its first byte in the input
};

// Every run of bytes that are not these six blanks is a token, so a NUL or any other control byte
// belongs to a token rather than separating two.
std::vector<token> split(std::string_view input) {
  std::vector<token> tokens;
  std::size_t i = 0;
  while (i < input.size()) {
    if (is_space(input[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < input.size() && !is_space(input[i])) ++i;
    tokens.push_back({input.substr(start, i - start), start});
  }
  return tokens;
}

enum class kind { number, not_number, out_of_range };

struct reading {
  kind what;
  int32_t value;
};

// The strict "%d" form: an optional sign, then digits, within the 32-bit
// range. A sign and digits beyond the range are out of it; anything else
// is not a number.
reading read(std::string_view text) {
  const std::size_t sign =
      !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  const std::string_view digits = text.substr(sign);
  const auto bad = std::find_if_not(digits.begin(), digits.end(), is_digit);
  // A lone '+' or '-' leaves no digits and is not a number; "12a" stops at 'a' and is not one
  // either; "2147483648" is all digits and reads as out of range, while "-2147483648" fits.
  if (digits.empty()) return {kind::not_number, 0};
  if (bad == digits.end()) {
    // from_chars takes a minus but no plus.
    const std::string_view number = text[0] == '+' ? digits : text;
    int32_t value = 0;
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) return {kind::out_of_range, 0};
    return {kind::number, value};
  }
  return {kind::not_number, 0};
}

// Shows at most the first 32 bytes, with quote and backslash escaped and any byte outside
// printable ASCII as \xHH, so a byte 0x07 shows as \x07; a longer token ends in "...".
std::string shown(std::string_view text) {
  std::string s;
  for (const char c : text.substr(0, 32)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\') {
      s += '\\';
      s += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      s += c;
    } else {
      static const char hex[] = "0123456789abcdef";
      s += "\\x";
      s += hex[byte >> 4];
      s += hex[byte & 15];
    }
  }
  if (text.size() > 32) s += "...";
  return s;
}

// "line L, column C: " for the byte at offset, counted from 1.
std::string place(std::string_view input, std::size_t offset) {
  const std::string_view before = input.substr(0, offset);
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const std::size_t feed = before.rfind('\n');
  const std::size_t column =
      feed == std::string_view::npos ? offset + 1 : offset - feed;
  return "line " + std::to_string(line) + ", column " + std::to_string(column) +
         ": ";
}

}  // namespace

std::string block(int64_t input, int64_t output) {
  // The lines DUP, NUM input, SUB are followed by one DUP, MUL, NUM modulus, MOD step for each of
  // target::squaring_steps, then NUM 1, SUB, INV, NUM output, MUL and SWP.
  const std::string step =
      "DUP\nMUL\nNUM " + std::to_string(target::modulus) + "\nMOD\n";
  std::string s = "DUP\nNUM " + std::to_string(input) + "\nSUB\n";
  for (int i = 0; i < target::squaring_steps; ++i) s += step;
  return s + "NUM 1\nSUB\nINV\nNUM " + std::to_string(output) + "\nMUL\nSWP\n";
}

std::string input_of(const std::vector<pairs> &cases) {
  std::string input;
  for (const pairs &one : cases) {
    input += std::to_string(one.size());
    for (const auto &[a, b] : one) {
      input += ' ';
      input += std::to_string(a);
      input += ' ';
      input += std::to_string(b);
    }
    input += '\n';
  }
  // {{{4, 9}}} gives "1 4 9\n0\n"; an empty list of cases gives just "0\n".
  return input + "0\n";
}

std::string sum(int64_t terms) {
  // With 0 terms this is DUP, SUB and END, then a blank line.
  std::string s = "DUP\nSUB\n";
  for (int64_t i = 0; i < terms; ++i) s += "ADD\n";
  return s + "END\n\n";
}

result run(std::string_view input) {
  const std::vector<token> tokens = split(input);
  result r;
  std::size_t next = 0;
  // r.out keeps every block and tail made before the failure, so a failing result still carries
  // the output written up to the bad token.
  const auto fail = [&](std::size_t offset, const std::string &message) {
    r.err = "program: " + place(input, offset) + message + "\n";
    r.status = 1;
    return r;
  };
  // The message for a token that is not what was expected, or none.
  const auto misread = [&](const token &t, const reading &got,
                           const std::string &where,
                           const std::string &expected) {
    std::string message =
        where + ": expected " + expected + ", found '" + shown(t.text) + "'";
    if (got.what == kind::out_of_range) message += " (out of the 32-bit range)";
    return message;
  };
  for (int64_t test_case = 1;; ++test_case) {
    const std::string case_name = "test case " + std::to_string(test_case);
    // Offset input.size() places the error just past the last byte, on the last line.
    if (next == tokens.size())
      return fail(input.size(), "input ended before the terminating 0");
    const token count_token = tokens[next++];
    const reading count = read(count_token.text);
    if (count.what != kind::number)
      return fail(count_token.offset,
                  misread(count_token, count, case_name, "the pair count"));
    // A count of 0 ends the input with status 0; any tokens after it are never read.
    if (count.value == 0) return r;
    for (int64_t pair = 1; pair <= count.value; ++pair) {
      const std::string pair_name =
          case_name + ", pair " + std::to_string(pair);
      int32_t values[2];
      for (int i = 0; i < 2; ++i) {
        if (next == tokens.size())
          return fail(input.size(), case_name + ": input ended after " +
                                        std::to_string(pair - 1) + " of " +
                                        std::to_string(count.value) + " pairs");
        const token t = tokens[next++];
        const reading got = read(t.text);
        if (got.what != kind::number)
          return fail(t.offset,
                      misread(t, got, pair_name,
                              i == 0 ? "the input value" : "the output value"));
        values[i] = got.value;
      }
      r.out += block(values[0], values[1]);
    }
    // A negative count runs no pairs and is clamped here, so "-3" gives the empty sum tail and
    // reading goes on to the next case.
    r.out += sum(std::max<int64_t>(count.value, 0));
  }
}

}  // namespace reference
