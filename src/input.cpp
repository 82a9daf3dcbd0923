#include "input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "confine.h"
#include "messages.h"
#include "output.h"
#include "system.h"

namespace program {

alignas(64) unsigned char in_buf[in_size + 1 + in_padding] = {sentinel};
input_state input;
token_record last_token;

// The larger output buffer takes all that one read of wide pairs makes.
static_assert(large_out_size ==
              std::bit_ceil(in_size / wide_pair_input * wide_pair_output));

const unsigned char *last_line_feed(const unsigned char *begin,
                                    const unsigned char *end) {
  return static_cast<const unsigned char *>(
      memrchr(begin, '\n', static_cast<std::size_t>(end - begin)));
}

namespace {

uint64_t count_each_line_feed(const unsigned char *begin,
                              const unsigned char *end) {
  return static_cast<uint64_t>(std::count(begin, end, '\n'));
}

line_feed_counter *count_line_feeds = count_each_line_feed;

}  // namespace

void count_lines_with(line_feed_counter *counter) {
  count_line_feeds = counter;
}

place place_of(uint64_t offset) {
  if (offset < input.offset)
    return {input.lines_before + 1,
            input.column_before - (input.offset - offset) + 1};
  const unsigned char *const at = in_buf + (offset - input.offset);
  const unsigned char *const feed = last_line_feed(in_buf, at);
  if (feed == nullptr)
    return {input.lines_before + 1,
            input.column_before + static_cast<uint64_t>(at - in_buf) + 1};
  return {input.lines_before + count_line_feeds(in_buf, at) + 1,
          static_cast<uint64_t>(at - feed)};
}

uint64_t end_offset() {
  return input.offset + static_cast<uint64_t>(input.end - in_buf);
}

namespace {

// Takes the used-up buffer into the count of lines.
void count_buffer() {
  const uint64_t feeds = count_line_feeds(in_buf, input.end);
  input.lines_before += feeds;
  if (feeds != 0)
    input.column_before = static_cast<uint64_t>(
        input.end - last_line_feed(in_buf, input.end) - 1);
  else
    input.column_before += static_cast<uint64_t>(input.end - in_buf);
  input.offset += static_cast<uint64_t>(input.end - in_buf);
}

}  // namespace

bool refill() {
  if (input.eof) return false;
  flush_output();
  count_buffer();
  ssize_t got;
  while ((got = read(STDIN_FILENO, in_buf, in_size)) < 0) {
    if (errno == EINTR) continue;
    if (!would_block() || !await_ready(STDIN_FILENO, POLLIN))
      die_errno("read error");
  }
  input.pos = in_buf;
  input.end = in_buf + got;
  in_buf[got] = sentinel;
  input.eof = got == 0;
  return !input.eof;
}

// The readers consume the whitespace after a token; that byte goes back
// too.
void give_back_input() {
  const unsigned char *rest = input.pos;
  if (rest > in_buf && is_whitespace(rest[-1])) --rest;
  if (rest != input.end && input_is_regular_file())
    lseek(STDIN_FILENO, -static_cast<off_t>(input.end - rest), SEEK_CUR);
}

reading read_int_slowly() {
  for (;;) {
    while (input.pos != input.end && is_whitespace(*input.pos)) ++input.pos;
    if (input.pos != input.end) break;
    if (!refill()) return {token::end, 0};
  }
  last_token.offset = input.offset + static_cast<uint64_t>(input.pos - in_buf);
  if (int32_t value; read_int_quickly(input.pos, value))
    return {token::number, value};
  // Reads until the token ends or, once it is not a number, until enough
  // of it is held for the message: a token that never ends must not stall
  // the run. Digits alone can still be a number (after leading zeros) or
  // out of range, so they are read however many there are.
  last_token.length = 0;
  token kind = token::number;
  bool negative = false;
  bool digits = false;
  uint64_t magnitude = 0;  // stops growing past the 32-bit range
  for (;;) {
    if (input.pos == input.end && !refill()) break;
    const unsigned char c = *input.pos;
    if (is_whitespace(c)) {
      ++input.pos;  // as the quick reader does: the next token starts after
      break;
    }
    if (kind == token::not_number && last_token.length > shown_max) break;
    ++input.pos;
    const bool first = last_token.length == 0;
    if (last_token.length <= shown_max)
      last_token.shown[last_token.length++] = c;
    if (is_digit(c)) {
      digits = true;
      if (kind == token::number) {
        magnitude = magnitude * 10 + (c - first_digit);
        if (magnitude > uint64_t{INT32_MAX} + 1) kind = token::out_of_range;
      }
    } else if (first && (c == minus_sign || c == plus_sign)) {
      negative = c == minus_sign;
    } else {
      kind = token::not_number;
    }
  }
  if (!digits) kind = token::not_number;
  if (kind == token::number &&
      magnitude > uint64_t{INT32_MAX} + static_cast<uint64_t>(negative))
    kind = token::out_of_range;
  if (kind != token::number) return {kind, 0};
  return {token::number,
          static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude))};
}

}  // namespace program
