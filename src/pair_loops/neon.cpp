// The NEON implementation of the pair loops, which every AArch64 processor
// runs.
#include <arm_neon.h>

#include <type_traits>

#include "kernel.h"

namespace program {
namespace {

// Byte-wide counters of line feeds in four vectors, a load of 64 bytes at a
// time, as line_feeds_in_vectors counts them (GCC lowers a vector of 64
// bytes a byte at a time).
struct line_feeds_in_64_bytes {
  struct counters {
    uint8x16x4_t in;
  };
  [[gnu::always_inline]] static void add(counters &sum,
                                         const unsigned char *p) {
    const uint8x16x4_t bytes = vld1q_u8_x4(p);
    const uint8x16_t line_feed = vdupq_n_u8('\n');
    for (int i = 0; i < 4; ++i)  // a match is all ones: minus one adds one
      sum.in.val[i] =
          vsubq_u8(sum.in.val[i], vceqq_u8(bytes.val[i], line_feed));
  }
  static uint64_t total(const counters &sum) {
    uint64_t count = 0;
    for (int i = 0; i < 4; ++i) count += vaddlvq_u8(sum.in.val[i]);
    return count;
  }
};

// What both of the NEON implementation's sets of primitives share: the
// text in vector registers, and ten_digit_limit in a general one.
template <typename self>
struct neon_common : implementation_entry_points<self, line_feeds_in_64_bytes> {
  typedef char text_vector __attribute__((vector_size(piece)));
  static constexpr std::size_t vector_registers = 32;
  template <typename vector>  // text_vector or tail_vector
  [[gnu::always_inline]] static void keep_text(vector &v) {
    asm("" : "+w"(v));
  }
  // Its loops have registers to spare. Without this the compiler makes
  // ten_digit_limit again for each value, in four instructions.
  static constexpr bool keeps_constants = true;
  static void keep(uint64_t &word) { asm("" : "+r"(word)); }
};

// The classes of the bytes below 64, as a window's vectors look them up for
// a layout: two classes a table, one in the top bits of an entry and one in
// the bottom half's (a table of one class has it in both). No byte from 64
// on is in a class, and a lookup past a table's end gives 0: such a byte is
// a stop and in no class, as it must be.
inline constexpr std::size_t class_table_bytes = 64;
struct class_tables {
  unsigned char digits_spaces[class_table_bytes];
  unsigned char signs_zeros[class_table_bytes];
};
constexpr bool classes_fit_the_tables() {
  for (unsigned c = class_table_bytes; c < 256; ++c) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_digit(byte) || is_whitespace(byte) || byte == minus_sign ||
        byte == plus_sign)
      return false;
  }
  return true;
}
static_assert(classes_fit_the_tables(), "a class has a byte past the tables");
// The bits of a class in an entry, in the top half and in the bottom one.
struct class_bits {
  unsigned char high, low;
};
template <class_bits bits>
constexpr class_tables class_tables_of(unsigned layout) {
  // An entry of a table of two classes, and of a table of one.
  const auto entry = [](bool in_high, bool in_low) {
    return static_cast<unsigned char>((in_high ? bits.high : 0) |
                                      (in_low ? bits.low : 0));
  };
  const comparisons uses = comparisons_of(layout);
  class_tables t{};
  for (unsigned i = 0; i < class_table_bytes; ++i) {
    const auto c = static_cast<unsigned char>(i);
    const bool sign = c == minus_sign || (uses.plus && c == plus_sign);
    const bool zero = uses.zero && c == first_digit;
    t.digits_spaces[i] = uses.runs ? entry(is_digit(c), is_whitespace(c))
                                   : entry(is_digit(c), is_digit(c));
    t.signs_zeros[i] = uses.runs && uses.zero ? entry(sign, zero)
                       : uses.runs            ? entry(sign, sign)
                                              : entry(zero, zero);
  }
  return t;
}
// The tables' registers while a window is classified.
constexpr std::size_t table_registers(unsigned layout) {
  const comparisons uses = comparisons_of(layout);
  return (uses.runs || uses.zero ? 2 : 1) * class_table_bytes /
         sizeof(uint8x16_t);
}

// Each 16-bit lane i of both holds bits 4 to 7 of byte 2i of the word's
// next eight bits and bits 0 to 3 of byte 2i + 1, which the shift narrows
// into byte i of the word.
inline uint64_t word_of(uint8x16_t both) {
  uint64_t bits = vget_lane_u64(
      vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(both), 4)), 0);
  asm("" : "+r"(bits));  // moved out once, not again for every use
  return bits;
}
// The class in the top halves of t's bytes, or in their bottom halves, put
// in both halves first.
inline uint64_t high_word(uint8x16_t t) { return word_of(vsriq_n_u8(t, t, 4)); }
inline uint64_t low_word(uint8x16_t t) { return word_of(vsliq_n_u8(t, t, 4)); }

// The classes of a window whose vectors' entries of a table side_by_side
// puts in the halves of a vector's bytes, in order.
template <unsigned layout, const class_tables &tables, typename lookup>
[[gnu::always_inline]] inline byte_classes classes_looked_up(
    lookup side_by_side) {
  constexpr comparisons uses = comparisons_of(layout);
  const uint8x16_t first = side_by_side(vld1q_u8_x4(tables.digits_spaces));
  byte_classes classes{};
  if constexpr (uses.runs) {
    classes.stops = ~high_word(first);
    classes.spaces = low_word(first);
  } else {
    classes.stops = ~word_of(first);
  }
  if constexpr (uses.runs || uses.zero) {
    const uint8x16_t second = side_by_side(vld1q_u8_x4(tables.signs_zeros));
    if constexpr (uses.runs && uses.zero) {
      classes.signs = high_word(second);
      classes.zero = low_word(second);
    } else if constexpr (uses.runs) {
      classes.signs = word_of(second);
    } else {
      classes.zero = word_of(second);
    }
  }
  return classes;
}

// The NEON implementation's primitives for a wide window, one bit a byte: its
// 64 bytes loaded apart into four vectors, byte i in vector i % 4, each
// looked up in the layout's tables of classes, one lookup a vector for two
// classes (comparisons took the loop of every bit some 30 instructions a
// window more). Three shifts and accumulates put the four vectors' entries
// side by side, a class in each half of a byte, and a narrowing shift
// gathers each class into a word in order.
struct neon_wide_window : neon_common<neon_wide_window> {
  static constexpr unsigned bits_per_byte = 1;
  static constexpr std::size_t window_registers = 2;  // a pair window's
  // The tail in two vectors, with the next block's head: a store fewer for
  // each pair. The pair window's loop keeps a tail of one vector: it takes
  // cases of one pair, where the head that each case's first block stores
  // apart costs more (single: 6 instructions a pair more).
  typedef char tail_vector __attribute__((vector_size(wide_piece)));
  // The tables are loaded for each window, one load each: held across the
  // loop, they cost more in the moves that put them in four registers in a
  // row for each lookup.
  struct constants {};
  template <unsigned layout>
  static constants make_constants() {
    return {};
  }
  static constexpr std::size_t constant_registers(unsigned layout) {
    return table_registers(layout);
  }
  template <unsigned layout>
  static constexpr class_tables tables =
      class_tables_of<class_bits{0x80, 0x08}>(layout);
  // Byte j of the result holds the entries' top bits of window bytes 4j to
  // 4j + 3 in its bits 4 to 7, in order, and their bits 3 in bits 0 to 3.
  template <unsigned layout>
  [[gnu::always_inline]] static byte_classes classify(const unsigned char *p,
                                                      const constants &) {
    const uint8x16x4_t v = vld4q_u8(p);
    return classes_looked_up<layout, tables<layout>>(
        [&](const uint8x16x4_t &table) {
          uint8x16_t t = vqtbl4q_u8(table, v.val[3]);
          t = vsraq_n_u8(t, vqtbl4q_u8(table, v.val[2]), 1);
          t = vsraq_n_u8(t, vqtbl4q_u8(table, v.val[1]), 2);
          return vsraq_n_u8(t, vqtbl4q_u8(table, v.val[0]), 3);
        });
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
  using byte_constant = uint8x16_t;
  struct range_constant {
    uint8x16_t low, count;
  };
  // Without these the compiler makes the vector constants again for each
  // test case.
  using neon_common<neon_implementation>::keep;
  static void keep(uint8x16_t &c) { asm("" : "+w"(c)); }
  static void keep(range_constant &r) { asm("" : "+w"(r.low), "+w"(r.count)); }
  static uint8x16_t splat(unsigned char c) { return vdupq_n_u8(c); }
  static range_constant range(unsigned char low, unsigned char count) {
    return {vdupq_n_u8(low), vdupq_n_u8(count)};
  }
  // A layout with runs of whitespace looks its classes up in tables, as the
  // wide window does, two bits a byte: the even bytes' entries shifted
  // beside the odd ones' put two bits of each of window bytes 2j and 2j + 1
  // in each half of byte j, in order (crlf 130.2 -> 124.2 instructions a
  // pair). The other layouts, of few classes, compare.
  struct looked_up {};
  template <unsigned layout>
  static auto make_constants() {
    if constexpr (comparisons_of(layout).runs)
      return looked_up{};
    else
      return constants_of<neon_implementation, layout>();
  }
  static constexpr std::size_t constant_registers(unsigned layout) {
    return comparisons_of(layout).runs
               ? table_registers(layout)
               : constant_vectors<neon_implementation>(layout);
  }
  template <unsigned layout>
  static constexpr class_tables tables =
      class_tables_of<class_bits{0xc0, 0x0c}>(layout);
  template <unsigned layout>
  [[gnu::always_inline]] static byte_classes classify(const unsigned char *p,
                                                      const looked_up &) {
    const uint8x16x2_t v = vld2q_u8(p);
    return classes_looked_up<layout, tables<layout>>(
        [&](const uint8x16x4_t &table) {
          return vsraq_n_u8(vqtbl4q_u8(table, v.val[1]),
                            vqtbl4q_u8(table, v.val[0]), 2);
        });
  }
  template <unsigned layout>
  [[gnu::always_inline]] static byte_classes classify(
      const unsigned char *p,
      const classifier_constants<neon_implementation> &c) {
    return classes_of<neon_implementation, layout>(p, c);
  }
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
  // narrows into byte i of the word (word_of).
  static uint64_t mask(uint8x16x2_t v) {
    return word_of(vbslq_u8(vdupq_n_u8(0x33), v.val[0], v.val[1]));
  }
};
}  // namespace

const unit_table PROGRAM_IMPLEMENTATION_UNIT =
    unit_table_of<neon_implementation>();

}  // namespace program
