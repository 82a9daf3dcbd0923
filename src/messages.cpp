/*
 * Builds each fatal message on the stack and writes it at once: die_input puts the line and column
 * before the parts, die_token and die_unfinished turn numbers and the escaped token into parts,
 * and all of them end in die_with, which writes and exits.
 */
#include "messages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system.h"

namespace program {

[[noreturn]] void die_with(int status, std::string_view prefix,
                           std::initializer_list<std::string_view> parts) {
  // A message is cut at 1023 bytes: add copies only what still fits, so a long part loses its end
  // and later parts are dropped.
  char text[1024];
  std::size_t len = 0;
  auto add = [&](std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof text - 1 - len);
    std::memcpy(text + len, s.data(), n);
    len += n;
  };
  add(name);
  add(": ");
  add(prefix);
  for (std::string_view part : parts) add(part);
  add("\n");
  write_all(STDERR_FILENO, text, len);
  // _Exit runs no atexit handlers and flushes no stdio, so output that the caller has not written
  // out is lost.
  std::_Exit(status);
}

[[noreturn]] void die(std::initializer_list<std::string_view> parts) {
  die_with(1, "", parts);
}

[[noreturn]] void die_errno(std::string_view what) {
  die({what, ": ", std::strerror(errno)});
}

[[noreturn]] void die_input(place at,
                            std::initializer_list<std::string_view> parts) {
  decimal line_text, column_text;
  // The longest prefix is "line ", 20 digits, ", column ", 20 digits and ": ", which is 56 bytes,
  // so 64 holds it.
  char prefix[64];
  char *p = prefix;
  for (const std::string_view part :
       {std::string_view{"line "}, decimal_text(line_text, at.line),
        std::string_view{", column "}, decimal_text(column_text, at.column),
        std::string_view{": "}})
    p = std::copy(part.begin(), part.end(), p);
  die_with(1, {prefix, static_cast<std::size_t>(p - prefix)}, parts);
}

[[noreturn]] void die_token(place at, uint64_t test_case, uint64_t pair,
                            std::string_view expected, std::string_view shown,
                            bool out_of_range) {
  decimal case_text, pair_text;
  escaped_text<shown_max> token_text;
  const std::string_view why = out_of_range ? " (out of the 32-bit range)" : "";
  const std::string_view found = escape<shown_max>(shown, token_text);
  const std::string_view case_number = decimal_text(case_text, test_case);
  // Pair 0 means the pair count was expected, so the message names no pair; die_input never
  // returns, so the second call is reached only for a value of a pair.
  if (pair == 0)
    die_input(at, {"test case ", case_number, ": expected ", expected,
                   ", found '", found, "'", why});
  die_input(
      at, {"test case ", case_number, ", pair ", decimal_text(pair_text, pair),
           ": expected ", expected, ", found '", found, "'", why});
}

[[noreturn]] void die_unfinished(place at, uint64_t test_case, uint64_t done,
                                 int32_t count) {
  decimal case_text, done_text, count_text;
  die_input(at,
            {"test case ", decimal_text(case_text, test_case),
             ": input ended after ", decimal_text(done_text, done), " of ",
             decimal_text(count_text, static_cast<uint64_t>(count)), " pairs"});
}

}  // namespace program
