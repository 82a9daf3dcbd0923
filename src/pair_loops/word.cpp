// The word implementation of the pair loops: eight bytes at a time in a word,
// on any machine.
#include "kernel.h"

namespace program {
namespace {

// The line feeds in GCC's vectors where the machine has a vector unit
// that GCC compiles them to (SSE2, NEON, s390x's vector facility);
// elsewhere GCC lowers each compare to a byte at a time, and words count
// them: on s390x without the vector facility, Debian's target, they took
// a wide pair from 351.7 instructions to 215.9, the line feeds from about
// 150 to 21. Where the vectors are compiled, words cost a wide pair 4 to
// 5 % more (make count, word implementation: 167.9 -> 176.4 on x86-64, 155.0 ->
// 161.7 on AArch64).
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__VX__)
using word_line_feeds = line_feeds_in_16_bytes;
#else
using word_line_feeds = line_feeds_in_words;
#endif

// The word implementation: eight bytes at a time in a word, on any machine. Its
// byte masks hold the top bit of each byte.
struct word_implementation
    : implementation_keeping_no_constant<word_implementation, word_line_feeds> {
  static constexpr std::size_t bytes_per_load = 8;
  static constexpr std::size_t window_registers = 0;  // it is in words
  using text_vector = program::text_vector;
  static constexpr std::size_t vector_registers = 16;
  [[gnu::always_inline]] static void keep_text(text_vector &v) {
    program::keep_text(v);
  }
  using byte_constant = uint64_t;
  struct range_constant {
    uint64_t low, past;  // low, and 0x80 - count, in every byte
  };

  static uint64_t load(const unsigned char *p) { return load8(p); }
  static byte_constant splat(unsigned char c) { return bytes_of(c); }
  // count <= 0x80.
  static range_constant range(unsigned char low, unsigned char count) {
    return {bytes_of(low), bytes_of(static_cast<unsigned char>(0x80 - count))};
  }
  // Exactly: no carry crosses a byte.
  static uint64_t equal(uint64_t word, byte_constant c) {
    const uint64_t x = word ^ c;
    return ~(((x & bytes_of(0x7f)) + bytes_of(0x7f)) | x) & bytes_of(0x80);
  }
  static uint64_t within(uint64_t word, const range_constant &r) {
    const uint64_t x = (word | bytes_of(0x80)) - r.low;  // no borrow
    const uint64_t below_low = ~x & bytes_of(0x80);
    const uint64_t past =
        (((x & bytes_of(0x7f)) + r.past) | below_low | (word & bytes_of(0x80)));
    return ~past & bytes_of(0x80);
  }
  static uint64_t either(uint64_t a, uint64_t b) { return a | b; }
  // The top bits, gathered into the low eight bits.
  static uint64_t mask(uint64_t word) {
    return (word * 0x0002040810204081u) >> 56;
  }
};

}  // namespace

const unit_table PROGRAM_IMPLEMENTATION_UNIT =
    unit_table_of<word_implementation>();

}  // namespace program
