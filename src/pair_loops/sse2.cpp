// The SSE2 implementation of the pair loops, which every x86-64 processor runs.
#include <immintrin.h>

#include "kernel.h"
#include "x86.h"

namespace program {
namespace {

// The SSE2 implementation: sixteen bytes at a time, which every x86-64 has.
struct sse2_implementation
    : implementation_keeping_no_constant<sse2_implementation> {
  static constexpr std::size_t bytes_per_load = 16;
  // A pair window takes one load, and so one register, for each 16 of its bytes.
  static constexpr std::size_t window_registers = pair_window / bytes_per_load;
  typedef char text_vector __attribute__((vector_size(piece)));
  static constexpr std::size_t vector_registers = 16;
  [[gnu::always_inline]] static void keep_text(text_vector &v) {
    asm("" : "+x"(v));
  }
  using byte_constant = __m128i;
  struct range_constant {
    __m128i shift, limit;
  };

  static __m128i load(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  static __m128i splat(unsigned char c) {
    return _mm_set1_epi8(static_cast<char>(c));
  }
  static range_constant range(unsigned char low, unsigned count) {
    return {_mm_set1_epi8(range_shift(low)), _mm_set1_epi8(range_limit(count))};
  }
  static __m128i equal(__m128i v, __m128i c) { return _mm_cmpeq_epi8(v, c); }
  // Adds shift to each byte and keeps those that compare below limit as signed bytes, since SSE2
  // has no unsigned byte comparison; range builds both constants from low and count with
  // range_shift and range_limit.
  static __m128i within(__m128i v, const range_constant &r) {
    return _mm_cmpgt_epi8(r.limit, _mm_add_epi8(v, r.shift));
  }
  static __m128i either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  // One bit a byte, the top bit of each of the 16 bytes in order, in the word's low 16 bits; the
  // rest stay zero.
  static uint64_t mask(__m128i v) {
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
  }
};

}  // namespace

const unit_table PROGRAM_IMPLEMENTATION_UNIT =
    unit_table_of<sse2_implementation>();

}  // namespace program
