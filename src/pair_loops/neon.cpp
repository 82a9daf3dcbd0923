// The NEON implementation of the pair loops, which every AArch64 processor
// runs.
#include <arm_neon.h>

#include <type_traits>

#include "kernel.h"

namespace program {
namespace {

// What both of the NEON implementation's sets of primitives share: the
// text and the constants in vector registers, and the constants made alike.
template <typename self>
struct neon_common : implementation_entry_points<self> {
  typedef char text_vector __attribute__((vector_size(piece)));
  static constexpr std::size_t vector_registers = 32;
  template <typename vector>  // text_vector or tail_vector
  [[gnu::always_inline]] static void keep_text(vector &v) {
    asm("" : "+w"(v));
  }
  using byte_constant = uint8x16_t;
  struct range_constant {
    uint8x16_t low, count;
  };
  // Its loops have registers to spare. Without these the compiler makes
  // ten_digit_limit again for each value, in four instructions, and the
  // vector constants again for each test case.
  static constexpr bool keeps_constants = true;
  static void keep(uint64_t &word) { asm("" : "+r"(word)); }
  static void keep(uint8x16_t &c) { asm("" : "+w"(c)); }
  static void keep(range_constant &r) { asm("" : "+w"(r.low), "+w"(r.count)); }
  static uint8x16_t splat(unsigned char c) { return vdupq_n_u8(c); }
  static range_constant range(unsigned char low, unsigned char count) {
    return {vdupq_n_u8(low), vdupq_n_u8(count)};
  }
};

// The NEON implementation's primitives for a wide window, one bit a byte: its
// 64 bytes loaded apart into four vectors, byte i in vector i % 4, whose
// comparisons three shifts and inserts put side by side, four bits of
// each byte, and a narrowing shift gathers into a word in order.
struct neon_wide_window : neon_common<neon_wide_window> {
  static constexpr std::size_t bytes_per_load = wide_window;
  static constexpr unsigned bits_per_byte = 1;
  static constexpr std::size_t window_registers = 2;  // a pair window's
  static uint8x16x4_t load(const unsigned char *p) { return vld4q_u8(p); }
  static uint8x16x4_t equal(uint8x16x4_t v, uint8x16_t c) {
    return {{vceqq_u8(v.val[0], c), vceqq_u8(v.val[1], c),
             vceqq_u8(v.val[2], c), vceqq_u8(v.val[3], c)}};
  }
  static uint8x16x4_t within(uint8x16x4_t v, const range_constant &r) {
    return {{vcltq_u8(vsubq_u8(v.val[0], r.low), r.count),
             vcltq_u8(vsubq_u8(v.val[1], r.low), r.count),
             vcltq_u8(vsubq_u8(v.val[2], r.low), r.count),
             vcltq_u8(vsubq_u8(v.val[3], r.low), r.count)}};
  }
  static uint8x16x4_t either(uint8x16x4_t a, uint8x16x4_t b) {
    return {{vorrq_u8(a.val[0], b.val[0]), vorrq_u8(a.val[1], b.val[1]),
             vorrq_u8(a.val[2], b.val[2]), vorrq_u8(a.val[3], b.val[3])}};
  }
  // Each byte of a comparison is all ones or none: the inserts leave
  // bytes 4i to 4i + 3 in bits 4 to 7 of byte i (and again in bits 0 to
  // 3), and the shift narrows bytes 2j and 2j + 1 into byte j of the word.
  static uint64_t mask(uint8x16x4_t v) {
    const uint8x16_t low = vsriq_n_u8(v.val[1], v.val[0], 1);
    const uint8x16_t high = vsriq_n_u8(v.val[3], v.val[2], 1);
    const uint8x16_t four = vsriq_n_u8(high, low, 2);
    const uint8x16_t twice = vsriq_n_u8(four, four, 4);
    uint64_t bits = vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(twice), 4)), 0);
    asm("" : "+r"(bits));  // moved out once, not again for every use
    return bits;
  }
};

// The NEON implementation, which every AArch64 processor has: a pair window in
// two 16-byte vectors, loaded apart into its even and its odd bytes. NEON has
// no instruction that gathers a bit of each byte, but a narrowing shift
// takes four bits of each byte of a vector, in order, into a word: after a
// select that puts two bits of each byte of the one vector beside two of
// the other, that word holds two bits for each of the window's 32 bytes,
// in their order. Three instructions a class; one bit a byte costs more.
struct neon_implementation : neon_common<neon_implementation> {
  template <unsigned window>
  using for_window = std::conditional_t<window == pair_window,
                                        neon_implementation, neon_wide_window>;
  static constexpr std::size_t bytes_per_load = pair_window;
  static constexpr unsigned bits_per_byte = 2;
  static constexpr std::size_t window_registers = 2;
  // The even bytes of the window in val[0], the odd ones in val[1].
  static uint8x16x2_t load(const unsigned char *p) { return vld2q_u8(p); }
  static uint8x16x2_t equal(uint8x16x2_t v, uint8x16_t c) {
    return {{vceqq_u8(v.val[0], c), vceqq_u8(v.val[1], c)}};
  }
  // The subtraction wraps, so that one unsigned comparison finds the range.
  static uint8x16x2_t within(uint8x16x2_t v, const range_constant &r) {
    return {{vcltq_u8(vsubq_u8(v.val[0], r.low), r.count),
             vcltq_u8(vsubq_u8(v.val[1], r.low), r.count)}};
  }
  static uint8x16x2_t either(uint8x16x2_t a, uint8x16x2_t b) {
    return {{vorrq_u8(a.val[0], b.val[0]), vorrq_u8(a.val[1], b.val[1])}};
  }
  // The select takes bits 0, 1, 4 and 5 of each byte from the even bytes,
  // the others from the odd ones. A 16-bit lane i of it then holds two
  // bits of each of window bytes 4i to 4i + 3, in order, in its bits 4 to
  // 11 (those of bytes 4i and 4i + 1 in its low byte), which the shift
  // narrows into byte i of the word.
  static uint64_t mask(uint8x16x2_t v) {
    const uint8x16_t mixed = vbslq_u8(vdupq_n_u8(0x33), v.val[0], v.val[1]);
    uint64_t bits = vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mixed), 4)), 0);
    asm("" : "+r"(bits));  // moved out once, not again for every use
    return bits;
  }
};
}  // namespace

const unit_table PROGRAM_IMPLEMENTATION_UNIT =
    unit_table_of<neon_implementation>();

}  // namespace program
