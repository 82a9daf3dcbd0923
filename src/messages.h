// Messages: each one line on standard error, "program: " and what went
// wrong, written in one write, and then the exit. Those about the input
// say where in it the fault is, by line and column. Each takes what it
// prints; the caller writes out the output that goes before it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace program {

constexpr std::string_view name = "program";

// Where a byte of the input stands, counted from 1: its line and, in
// bytes, its column.
struct place {
  uint64_t line, column;
};

// A message shows at most this many bytes of a token.
constexpr std::size_t shown_max = 32;

// Joins "program: ", prefix, the parts and a newline into one write, so
// that the message is not interleaved with another process's, and exits
// with status.
[[noreturn]] void die_with(int status, std::string_view prefix,
                           std::initializer_list<std::string_view> parts);

[[noreturn]] void die(std::initializer_list<std::string_view> parts);

// what, then the system's words for errno.
[[noreturn]] void die_errno(std::string_view what);

// Ends the run on bad input; the message starts with where in the input
// the fault is.
[[noreturn]] void die_input(place at,
                            std::initializer_list<std::string_view> parts);

// A token at that is not what test case test_case expected: its pair
// count when pair is 0, else a value of that pair. shown is its first
// bytes, shown_max of them and one more when it is longer.
[[noreturn]] void die_token(place at, uint64_t test_case, uint64_t pair,
                            std::string_view expected, std::string_view shown,
                            bool out_of_range);

// The input ended, at, inside test case test_case, after done of its
// count pairs.
[[noreturn]] void die_unfinished(place at, uint64_t test_case, uint64_t done,
                                 int32_t count);

namespace {

using decimal = char[24];

inline std::string_view decimal_text(decimal &text, uint64_t n) {
  const char *const end = std::to_chars(text, text + sizeof text, n).ptr;
  return {text, static_cast<std::size_t>(end - text)};
}

// Room for up to limit bytes escaped, and the "..." that marks a cut.
template <std::size_t limit>
using escaped_text = char[4 * limit + 3];

// Up to limit bytes of text as they stand, with quotes, backslashes and
// anything unprintable escaped, and "..." when text is longer.
template <std::size_t limit>
std::string_view escape(std::string_view text, escaped_text<limit> &out) {
  char *p = out;
  for (const char byte :
       std::string_view{text.data(), std::min(text.size(), limit)}) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\'' || c == '\\') {
      *p++ = '\\';
      *p++ = byte;
    } else if (c >= 0x20 && c < 0x7f) {
      *p++ = byte;
    } else {
      constexpr char hex[] = "0123456789abcdef";
      *p++ = '\\';
      *p++ = 'x';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 15];
    }
  }
  if (text.size() > limit) p = std::copy_n("...", 3, p);
  return {out, static_cast<std::size_t>(p - out)};
}

}  // namespace
}  // namespace program
