// Output: one buffer, written out when a block might not fit, before every
// read, and at the end; in a long run it moves to a larger one, and an
// output pipe grows to match. The writers of constant text and numbers
// copy whole pieces.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "listing.h"
#include "numbers.h"
#include "text.h"

namespace program {

// 128 KiB to start: some hundreds of blocks a write, so that writes are
// few, in a buffer that stays in the processor's second-level cache and
// costs a short run few page faults. Once grow_after bytes have gone out,
// the buffer moves to a larger one on huge pages, and an output pipe grows
// to match: a write then takes all that one read of wide pairs makes, and
// a reader that takes that much at a time finds it waiting. On small pages
// a MiB measured 1.2 to 1.6 ms of page faults, more than its writes save
// before some 150 MiB of output; one huge page costs about 0.25 ms, which
// the writes make up within a few tens of MiB. A run of 10,000 pairs never
// gets that far.
constexpr std::size_t out_size = std::size_t{128} * 1024;
// What one read of wide pairs makes, a power of two (input.cpp asserts it).
constexpr std::size_t large_out_size = std::size_t{1} << 20;
constexpr uint64_t grow_after = uint64_t{4} * 1024 * 1024;
static_assert(out_size / widest_block >= 256);
static_assert(large_out_size > out_size);
static_assert(10000 * widest_block < grow_after);
// A piece of slack past the end.
extern char out_buf[out_size + piece];

struct output_state {
  char *begin = out_buf;
  char *pos = out_buf;
  char *end = out_buf + out_size;
  // A block is written only where block_room bytes remain before end.
  char *block_limit = out_buf + out_size - block_room;
  uint64_t written = 0;  // by flush_output, until the buffer has grown
  bool grown = false;
  // The most that one write of standard output may take: lowered by
  // write_all where a datagram socket refuses a record that large.
  std::size_t most_a_write = SIZE_MAX;
};
extern output_state output;

// Enlarges standard output to size bytes where it is a pipe smaller than
// that, or, where the size is refused (above /proc/sys/fs/pipe-max-size for
// a user), to the largest half, quarter... of it that is allowed. A pipe
// that the caller made larger stays so; where standard output is no pipe,
// this does nothing.
void grow_pipe(std::size_t size);

// Moves the output, once, to the larger buffer, with the buffer empty, so
// nothing moves. Where the system has no huge page to give, the same bytes
// come in small pages, all at once; where it has no memory to map (or an
// address space too small), the output stays in out_buf, and the pipe as
// it is: it grows only to take the larger buffer's writes whole.
void grow_output();

// Writes out what is pending; a write error ends the run.
void flush_output();

// Any sum tail, wherever the output stands.
void write_long_sum(uint64_t terms);

// The exact path's block, for a pair whose values are already read. The
// caller makes sure that the block fits.
void write_block(int32_t input_value, int32_t output_value);

namespace {

// The output's state as a process starts with it, for callers that run the
// program many times in one process (see reset_run). The larger buffer
// stays mapped, for the next run that grows to take.
inline void reset_output() { output = {}; }

// Where the pair loops, which keep the output position in a register,
// leave it.
inline void written_up_to(char *pos) { output.pos = pos; }

// The writers below take and return the output position in a local
// variable: stores through a char pointer may alias any global, so going
// through output.pos would reload it after every store.

template <std::size_t size, std::size_t unit, std::size_t... i>
inline char *copy_pieces(char *p, const padded_text<size, unit> &text,
                         std::index_sequence<i...>) {
  if constexpr (moves_text_whole)
    std::memcpy(p, text.bytes, size);
  else if constexpr (size <= 8)
    std::memcpy(p, text.bytes, 8);
  else
    (std::memcpy(p + i * piece, text.bytes + i * piece, piece), ...);
  return p + text.length;
}

// The caller makes sure that text.pieces * piece bytes fit before the end
// of out_buf.
template <std::size_t size, std::size_t unit>
inline char *copy_text(char *p, const padded_text<size, unit> &text) {
  return copy_pieces(
      p, text, std::make_index_sequence<padded_text<size, unit>::pieces>{});
}

// Constant text loaded once into vectors that the loop that writes it
// again and again holds in registers (keep_text); where the machine moves
// text whole, the text itself, which it copies from memory to memory.
template <std::size_t size, std::size_t unit>
struct held_text {
  static constexpr std::size_t pieces =
      moves_text_whole ? 0 : padded_text<size, unit>::pieces;
  const padded_text<size, unit> &text;
  std::array<text_vector, pieces> vectors;
  explicit held_text(const padded_text<size, unit> &text_) : text(text_) {
    load(std::make_index_sequence<pieces>{});
  }
  template <std::size_t... i>
  [[gnu::always_inline]] void load(std::index_sequence<i...>) {
    (std::memcpy(&vectors[i], text.bytes + i * piece, piece), ...);
    (keep_text(vectors[i]), ...);
  }
};

// The caller makes sure that pieces * piece bytes fit before the end of
// out_buf.
template <std::size_t size, std::size_t unit, std::size_t... i>
inline char *copy_held_pieces(char *p, const held_text<size, unit> &text,
                              std::index_sequence<i...>) {
  if constexpr (moves_text_whole) return copy_text(p, text.text);
  (store_piece(p + i * piece, text.vectors[i]), ...);
  return p + size;
}
template <std::size_t size, std::size_t unit>
inline char *copy_text(char *p, const held_text<size, unit> &text) {
  return copy_held_pieces(
      p, text, std::make_index_sequence<held_text<size, unit>::pieces>{});
}

// Where the text fits before the end of the buffer.
inline void put(std::string_view text) {
  std::memcpy(output.pos, text.data(), text.size());
  output.pos += text.size();
}

template <std::size_t size, std::size_t unit>
inline void put(const padded_text<size, unit> &text) {
  output.pos = copy_text(output.pos, text);
}

// A sum tail of up to short_sum_terms terms, where short_sum_room bytes
// remain before output.end.
inline char *copy_short_sum(char *p, uint64_t terms) {
  p = copy_text(p, sum_head);
  for (std::size_t i = 0; i < short_sum_pieces; ++i)
    std::memcpy(p + i * piece, sum_lines.bytes, piece);
  return copy_text(p + terms * sum_line.size(), sum_end);
}

inline void write_sum(uint64_t terms) {
  if (terms > short_sum_terms ||
      static_cast<std::size_t>(output.end - output.pos) < short_sum_room) {
    write_long_sum(terms);
    return;
  }
  output.pos = copy_short_sum(output.pos, terms);
}

}  // namespace
}  // namespace program
