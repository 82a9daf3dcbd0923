#include "messages.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "pair_loops/builds.h"
#include "system.h"

namespace program {
namespace {

struct place {
  uint64_t line, column;  // counted from 1
};

// Where the byte at offset in the input stands. It is in the buffer or,
// for a token that began before it, no further back than the last line
// feed.
place place_of(uint64_t offset) {
  if (offset < input.offset)
    return {input.lines_before + 1,
            input.column_before - (input.offset - offset) + 1};
  const unsigned char *const at = in_buf + (offset - input.offset);
  const unsigned char *const feed = last_line_feed(in_buf, at);
  if (feed == nullptr)
    return {input.lines_before + 1,
            input.column_before + static_cast<uint64_t>(at - in_buf) + 1};
  return {input.lines_before +
              chosen_build->loops->count_line_feeds(in_buf, at) + 1,
          static_cast<uint64_t>(at - feed)};
}

}  // namespace

[[noreturn]] void die_with(int status, std::string_view prefix,
                           std::initializer_list<std::string_view> parts) {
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
  std::_Exit(status);
}

[[noreturn]] void die(std::initializer_list<std::string_view> parts) {
  die_with(1, "", parts);
}

[[noreturn]] void die_errno(std::string_view what) {
  die({what, ": ", std::strerror(errno)});
}

[[noreturn]] void die_input(uint64_t offset,
                            std::initializer_list<std::string_view> parts) {
  flush_output();
  const place at = place_of(offset);
  decimal line_text, column_text;
  char prefix[64];
  char *p = prefix;
  for (const std::string_view part :
       {std::string_view{"line "}, decimal_text(line_text, at.line),
        std::string_view{", column "}, decimal_text(column_text, at.column),
        std::string_view{": "}})
    p = std::copy(part.begin(), part.end(), p);
  die_with(1, {prefix, static_cast<std::size_t>(p - prefix)}, parts);
}

[[noreturn]] void die_token(token got, uint64_t pair,
                            std::string_view expected) {
  decimal case_text, pair_text;
  escaped_text<shown_max> token_text;
  const std::string_view why =
      got == token::out_of_range ? " (out of the 32-bit range)" : "";
  const std::string_view found = escape<shown_max>(
      {reinterpret_cast<const char *>(last_token.shown), last_token.length},
      token_text);
  const std::string_view case_number =
      decimal_text(case_text, input.test_cases);
  if (pair == 0)
    die_input(last_token.offset, {"test case ", case_number, ": expected ",
                                  expected, ", found '", found, "'", why});
  die_input(last_token.offset, {"test case ", case_number, ", pair ",
                                decimal_text(pair_text, pair), ": expected ",
                                expected, ", found '", found, "'", why});
}

[[noreturn]] void die_unfinished(uint64_t done, int32_t count) {
  decimal case_text, done_text, count_text;
  die_input(end_offset(),
            {"test case ", decimal_text(case_text, input.test_cases),
             ": input ended after ", decimal_text(done_text, done), " of ",
             decimal_text(count_text, static_cast<uint64_t>(count)), " pairs"});
}

}  // namespace program
