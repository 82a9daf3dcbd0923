// Input: a buffer with a sentinel byte after the data, where the input
// stands in it, and the exact reader. The sentinel is neither whitespace
// nor a digit, so the scanning loops stop at it without a bounds check per
// byte; a token that meets it is finished by the exact byte-at-a-time
// reader, which reads any token, wherever it stands, whatever cut it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grammar.h"
#include "messages.h"
#include "numbers.h"

namespace program {

// 64 KiB: what a pipe holds by default, so that one read takes all that a
// writer has left in it; from a pipe, that much past the terminating 0 may
// be consumed.
constexpr std::size_t in_size = std::size_t{64} * 1024;
constexpr unsigned char sentinel = 'x';
static_assert(!is_whitespace(sentinel) && !is_digit(sentinel));
// Past the sentinel: the pair loops read a window of up to wide_window
// bytes from where a pair may start, up to the sentinel, and copy 16 bytes
// from a value that starts near the window's end; the exact reader loads
// 16 bytes from where a token starts, and copy_int_quickly copies
// copied_digits bytes from a token's minus or where its digits start, up
// to the sentinel.
constexpr std::size_t in_padding = 64;
static_assert(in_padding >= copied_digits);
extern unsigned char in_buf[in_size + 1 + in_padding];

// Where the input stands. Lines are counted a whole buffer at a time when
// it is used up, not per token, so the pair loops pay nothing for them.
struct input_state {
  const unsigned char *pos = in_buf;
  const unsigned char *end = in_buf;
  bool eof = false;
  uint64_t offset = 0;         // of in_buf[0] in the input
  uint64_t lines_before = 0;   // line feeds before in_buf[0]
  uint64_t column_before = 0;  // bytes between the last of them and in_buf[0]
  uint64_t test_cases = 0;     // begun so far; the last is being read
};
extern input_state input;

// The last line feed in [begin, end), or nullptr when there is none.
const unsigned char *last_line_feed(const unsigned char *begin,
                                    const unsigned char *end);

// Counts the line feeds in [begin, end): the chosen implementation's counter,
// which run_on_standard_streams() gives count_lines_with, or one byte at a time
// until it does.
using line_feed_counter = uint64_t(const unsigned char *begin,
                                   const unsigned char *end);
void count_lines_with(line_feed_counter *counter);

// Where the byte at offset in the input stands. It is in the buffer or,
// for a token that began before it, no further back than the last line
// feed.
place place_of(uint64_t offset);

// The offset in the input of the end of the buffer's data.
uint64_t end_offset();

// Refills the empty input buffer; false at the end of the input. What is
// pending goes out first, so that an interactive user sees each listing
// once it is complete.
bool refill();

// Hands the input that follows the last token back to the file, so that
// the next reader of a shared regular file goes on from there.
void give_back_input();

enum class token { number, end, not_number, out_of_range };

// What a read found, with the value when it is a number. Small enough to
// come back in registers, so the values never go through memory.
struct reading {
  token kind;
  int32_t value;
};

// The first bytes of the last token that the exact reader read, and where
// it began, for messages. A message shows shown_max bytes; one byte more
// tells whether the token was cut.
struct token_record {
  unsigned char shown[shown_max + 1];
  std::size_t length = 0;
  uint64_t offset = 0;
  std::string_view text() const {
    return {reinterpret_cast<const char *>(shown), length};
  }
};
extern token_record last_token;

// Reads the next token, from wherever input.pos is: skips whitespace
// across refills, then reads the token one byte at a time, however long it
// is. A token is a number when it is a sign, then digits, leading zeros
// allowed, with a value in the 32-bit range; out of that range when it is a
// sign and digits with a value beyond it; else not a number.
reading read_int_slowly();

namespace {

// The input's state as a process starts with it, for callers that run the
// program many times in one process (see reset_run).
inline void reset_input() {
  input = {};
  last_token = {};
  in_buf[0] = sentinel;  // the first count is looked at before any read
}

// The readers outside this room (the pair loops, one test case) keep the
// position in a local and hand it back here.
inline void consumed_up_to(const unsigned char *cursor) { input.pos = cursor; }

// A test case begins: its count is read.
inline void begin_test_case() { ++input.test_cases; }

// Reads the next whitespace-separated token as a 32-bit integer.
// The caller keeps its position in a local, cursor, which the compiler can
// hold in a register; input.pos is brought up to date only around the
// slow path.
inline reading read_int(const unsigned char *&cursor) {
  if (int32_t value; read_int_quickly(cursor, value)) [[likely]]
    return {token::number, value};
  input.pos = cursor;
  const reading got = read_int_slowly();
  cursor = input.pos;
  return got;
}

// What one_digit_count gives for anything but a one-digit count: no
// digit has that value.
constexpr unsigned not_one_digit = digit_values;

// A pair count of one digit followed by whitespace at p, as in many inputs
// of small cases, or not_one_digit for anything else.
inline unsigned one_digit_count(const unsigned char *p) {
  const unsigned digit = p[0] - first_digit;
  if (digit >= digit_values || !is_whitespace(p[1])) return not_one_digit;
  return digit;
}

}  // namespace
}  // namespace program
