// The AVX2 implementation of the pair loops, for x86-64 processors with AVX2,
// BMI1, BMI2 and MOVBE: the one unit compiled for them (see CMakeLists.txt),
// and reached only through the table, once the processor is known to have them.
#include <immintrin.h>

#include "kernel.h"
#include "x86.h"

namespace program {
namespace {

// The AVX2 implementation: a pair window in one 32-byte vector, and the block
// text stored 32 bytes at a time.
struct avx2_implementation
    : implementation_entry_points<avx2_implementation,
                                  line_feeds_in_vector_groups<bytes32, 4>> {
  static constexpr std::size_t bytes_per_load = 32;
  static constexpr unsigned bits_per_byte = 1;
  using byte_constant = __m256i;
  struct range_constant {
    __m256i shift, limit;
  };
  static constexpr bool keeps_constants = true;
  static constexpr std::size_t window_registers = 1;
  // No more than 16-byte aligned: a local of 32-byte alignment makes the
  // loop realign its stack frame, which costs it a register.
  typedef char text_vector
      __attribute__((vector_size(wide_piece), aligned(piece)));
  // The tail in one as well, with the next block's head.
  typedef text_vector tail_vector;
  static constexpr std::size_t vector_registers = 16;
  // In the loops of wide pairs with plus signs (mixed input's), the sign
  // and zero constants would crowd the block text out of the vector
  // registers: reading signs and zeros from the tokens' bytes takes mixed
  // input from 142.0 instructions a pair to 117.0, where in the other loops
  // it costs more than it saves (crlf 104.8 against 87.8, columns24 118.7
  // against 108.7, read so in every loop of runs of whitespace).
  static constexpr unsigned tokens_by_byte() { return wide_pairs | plus_signs; }

  // n - 1 where a < b, else n: a loop that reads tokens by byte takes it
  // so, with no branch.
  static std::size_t less_one_if_below(std::size_t n, uint64_t a, uint64_t b) {
    asm("cmp %[b], %[a]\n\tsbb $0, %[n]"
        : [n] "+r"(n)
        : [a] "r"(a), [b] "r"(b)
        : "cc");
    return n;
  }
  static __m256i load(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  static __m256i splat(unsigned char c) {
    return _mm256_set1_epi8(static_cast<char>(c));
  }
  static range_constant range(unsigned char low, unsigned count) {
    return {_mm256_set1_epi8(range_shift(low)),
            _mm256_set1_epi8(range_limit(count))};
  }
  // Hidden from the compiler, which would otherwise make each constant
  // again for every pair.
  static void keep(__m256i &c) { asm("" : "+x"(c)); }
  static void keep(range_constant &r) {
    asm("" : "+x"(r.shift), "+x"(r.limit));
  }
  static void keep(uint64_t &word) { asm("" : "+r"(word)); }
  [[gnu::always_inline]] static void keep_text(text_vector &v) {
    asm("" : "+x"(v));
  }
  static __m256i equal(__m256i v, __m256i c) { return _mm256_cmpeq_epi8(v, c); }
  static __m256i within(__m256i v, const range_constant &r) {
    return _mm256_cmpgt_epi8(r.limit, _mm256_add_epi8(v, r.shift));
  }
  static __m256i either(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
  // One shuffle and one comparison, where a range and a byte take four.
  static __m256i whitespace_table() {
    __m128i table;
    std::memcpy(&table, whitespace_by_low_bits.entry, sizeof table);
    return _mm256_broadcastsi128_si256(table);
  }
  static __m256i whitespace(__m256i v, __m256i table) {
    return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
  }
  static uint64_t mask(__m256i v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }
};

}  // namespace

const unit_table PROGRAM_IMPLEMENTATION_UNIT =
    unit_table_of<avx2_implementation>();

}  // namespace program
