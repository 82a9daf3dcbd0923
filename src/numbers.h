// Decimal numbers of 32 bits, read and written a word at a time: the
// digit tricks, the quick reader of the common token, the formatter, and
// the exact path's reader that writes what it reads in its shortest form.
// Each is checked against the standard library over its whole domain.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "grammar.h"
#include "words.h"

namespace program {
namespace {

constexpr std::size_t int_width = 11;  // "-2147483648"

// "21474836" as first_byte_highest reads it: ten-digit numbers whose first
// eight digits are below it are in the 32-bit range whatever their sign.
constexpr uint64_t ten_digit_limit = 0x3231343734383336;
// Of the numbers that start with those eight digits, 2147483647 is the
// largest in range, and with a minus 2147483648.
constexpr unsigned largest_last_two = 47;

// The top bit of the first byte of word, from the lowest, that is not a
// digit once xored with '0' (that is, does not hold 0..9), and perhaps of
// later bytes. A byte of 10 or more sets the top bit of its sum with 0x76
// (0x80 - 10), or is itself 0x80 or more; the carry it may pass on reaches
// only later bytes.
inline uint64_t digit_stops(uint64_t word,
                            uint64_t past_digits = bytes_of(0x80 -
                                                            digit_values)) {
  return ((word + past_digits) | word) & bytes_of(0x80);
}

// A constant word that a loop uses again and again, in a register: GCC for
// s390x makes a 64-bit constant afresh from its halves (llihf, oilf) at
// every use in a loop, two instructions, where it could keep it; an opaque
// copy of it is made once, before the loop.
[[gnu::always_inline]] inline uint64_t held_constant(uint64_t word) {
  asm("" : "+r"(word));
  return word;
}

// How many of the eight bytes of word, from the lowest, are digits once
// xored with '0'.
inline int digits_at_start(uint64_t word) {
  return std::countr_zero(digit_stops(word)) >> 3;  // 8 when there is no stop
}

// The value of four digits 0..9, the most significant in the lowest byte.
inline uint32_t four_digit_value(uint32_t digits) {
  digits = digits * 10 + (digits >> 8);  // pairs in bytes 0 and 2
  return ((digits & 0x00ff00ff) * (1 + (100 << 16))) >> 16;
}

// The value of eight digits 0..9, the most significant in the lowest byte.
inline uint32_t eight_digit_value(uint64_t digits) {
  digits = (digits * 10) + (digits >> 8);
  digits =
      (((digits & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
       (((digits >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(digits);
}

// The common case, read without a loop over digits: at cursor, after any
// whitespace, an optional sign and one to ten digits, all in the buffer and
// followed by whitespace, which is consumed too. The buffer is padded, so
// the wide loads past the token stay inside it, and the sentinel stops the
// digits. False, with nothing consumed, for anything else.
inline bool read_int_quickly(const unsigned char *&cursor, int32_t &value) {
  const unsigned char *p = cursor;
  while (is_whitespace(*p)) ++p;
  const bool negative = *p == minus_sign;
  p += static_cast<std::size_t>(negative || *p == plus_sign);
  const uint64_t head = load8(p) ^ bytes_of(first_digit);
  int count = digits_at_start(head);
  uint32_t magnitude;
  if (count <= 4) {
    if (count == 0) return false;
    magnitude =
        four_digit_value(static_cast<uint32_t>(head) << (32 - 8 * count));
  } else if (count < 8) {
    magnitude = eight_digit_value(head << (64 - 8 * count));
  } else {
    const uint64_t rest = load8(p + 8) ^ bytes_of(first_digit);
    const int more = digits_at_start(rest);
    if (more > 2) return false;
    uint64_t wide = eight_digit_value(head);
    if (more > 0) wide = wide * 10 + (rest & 0xf);
    if (more > 1) {
      wide = wide * 10 + ((rest >> 8) & 0xf);
      if (wide > uint64_t{INT32_MAX} + static_cast<uint64_t>(negative))
        return false;
    }
    magnitude = static_cast<uint32_t>(wide);
    count += more;
  }
  p += count;
  if (!is_whitespace(*p)) return false;
  cursor = p + 1;
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

// Skips the whitespace at p: runs of blanks, as in columns, a word at a
// time, any other whitespace a byte at a time. The buffer is padded and
// its sentinel is no whitespace, so the loads stay inside it.
inline const unsigned char *skip_whitespace(const unsigned char *p) {
  while (is_whitespace(*p)) {
    ++p;
    uint64_t others;
    while ((others = load8(p) ^ bytes_of(blank)) == 0) p += 8;
    p += lowest_bit(others) >> 3;
  }
  return p;
}

// How many of the eight bytes at p are digits, counted from the first,
// with the first byte highest, as a big-endian machine loads them: or one
// fewer, where a 9 stands before a byte of 0x80 or more, whose carry makes
// the 9 a stop too. That byte ends no number, and the byte counted to is
// then a digit, which ends none either.
inline int digits_from_highest(const unsigned char *p) {
  const uint64_t digits =
      first_byte_highest(p) ^ held_constant(bytes_of(first_digit));
  return std::countl_zero(digit_stops(
             digits, held_constant(bytes_of(0x80 - digit_values)))) >>
         3;  // 8 when there is no stop
}

// How many of the eight bytes at p are digits, counted from the first, in
// the order that the machine loads them (or one fewer, as above, on a
// big-endian machine: then the byte at the count ends no number).
inline int digits_at(const unsigned char *p) {
  if constexpr (std::endian::native == std::endian::big)
    return digits_from_highest(p);
  else
    return digits_at_start(load8(p) ^ bytes_of(first_digit));
}

// Past the leading zeros of the digits at p: their first other digit, or
// the last zero where only zeros follow. A word at a time, and out of
// line: the common number has no leading zero, and the loop that reads it
// keeps the registers that this loop would take.
[[gnu::noinline]] inline const unsigned char *past_leading_zeros(
    const unsigned char *p) {
  uint64_t head = load8(p) ^ bytes_of(first_digit);
  int count = digits_at_start(head);
  while ((head & 0xff) == 0 && count > 1) {
    p += std::min(static_cast<int>(lowest_bit(head) >> 3), count - 1);
    head = load8(p) ^ bytes_of(first_digit);
    count = digits_at_start(head);
  }
  return p;
}

// What copy_int_quickly may write from where it writes: a copy of whole
// words of the token from its minus, or, after leading zeros, a sign and
// then such a copy of the digits. Either copy holds a sign and the digits.
constexpr std::size_t copied_digits = 16;
constexpr std::size_t copied_int_width = 1 + copied_digits;
static_assert(copied_digits >= int_width);

// copy_int_quickly looks whitespace up only at a byte up to the blank.
constexpr bool whitespace_above_blank() {
  for (unsigned c = blank + 1U; c < 256; ++c)
    if (is_whitespace(static_cast<unsigned char>(c))) return true;
  return false;
}
static_assert(!whitespace_above_blank());

// The quick reader and the formatter in one: at cursor, after any
// whitespace, a number in the 32-bit range (a sign, then any number of
// leading zeros, then digits) followed by whitespace, all in the buffer,
// as at the quick reader; it writes at out what format_int writes of its
// value, which is the token without its plus and its leading zeros, and
// takes the whitespace byte after it. Up to copied_int_width bytes from
// out may be written. False, with nothing consumed or moved, for anything
// else.
inline bool copy_int_quickly(const unsigned char *&cursor, char *&out) {
  const unsigned char *p = cursor;
  if (*p <= blank) p = skip_whitespace(p);
  const bool negative = *p == minus_sign;
  p += static_cast<std::size_t>(negative || *p == plus_sign);
  // What is written is a copy of the token from its minus, where no zero
  // stands between the minus and the digits that are kept.
  const unsigned char *from = p - static_cast<std::size_t>(negative);
  char *to = out;
  if (*p == first_digit) [[unlikely]] {
    p = past_leading_zeros(p);
    // A zero is written without its sign.
    *to = static_cast<char>(minus_sign);
    to += static_cast<std::size_t>(negative && *p != first_digit);
    from = p;
  }
  int count = digits_at(p);
  if (count == 0) return false;
  if (count == 8) {
    const int more = digits_at(p + 8);
    if (more > 2) return false;
    count += more;
    if (const uint64_t first_eight = first_byte_highest(p);
        count == 10 && first_eight >= ten_digit_limit &&
        (first_eight > ten_digit_limit ||
         (p[8] - first_digit) * 10U + (p[9] - first_digit) >
             largest_last_two + static_cast<unsigned>(negative)))
      return false;
  }
  if (!is_whitespace(p[count])) return false;
  std::memcpy(to, from, copied_digits);
  out = to + (p - from) + count;
  cursor = p + count + 1;
  return true;
}

// The numbers below 1000, the commonest in practice, come from a table:
// up to three digits, and their count in the top byte.
struct small_number_table {
  uint32_t entry[1000];
  constexpr small_number_table() : entry{} {
    for (uint32_t n = 0; n < 1000; ++n) {
      const uint32_t digits[] = {n / 100, n / 10 % 10, n % 10};
      const uint32_t count = n >= 100 ? 3 : n >= 10 ? 2 : 1;
      uint32_t text = 0;
      for (uint32_t i = 0; i < count; ++i)
        text |= ('0' + digits[3 - count + i]) << (8 * i);
      entry[n] = text | count << 24;
    }
  }
};
constexpr small_number_table small_numbers;

// The eight decimal digits of n < 10^8 as byte values 0..9, the most
// significant in the lowest byte: n is split in halves of four digits, then
// each half in two, then each quarter in two, by multiplying with scaled
// reciprocals that are exact in these ranges.
inline uint64_t eight_digits(uint32_t n) {
  uint64_t x = n;
  uint64_t high = (x * 109951163) >> 40;  // x / 10000
  x = high | ((x - high * 10000) << 32);
  high = ((x * 5243) >> 19) & 0x0000007f0000007fu;  // each half / 100
  x = high | ((x - high * 100) << 16);
  high = ((x * 103) >> 10) & 0x000f000f000f000fu;  // each quarter / 10
  return high | ((x - high * 10) << 8);
}

// magnitude / 10^8, by a scaled reciprocal that is exact below 2^32: the
// digits of a ten-digit number that come before its last eight.
inline uint32_t hundred_millions(uint32_t magnitude) {
  return static_cast<uint32_t>(
      (static_cast<uint64_t>(magnitude) * 1441151881) >> 57);
}

// Writes value in the shortest decimal form. Stores four or eight bytes at
// a time, so up to int_width bytes from p may be written.
inline char *format_int(char *p, int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;
  }
  if (magnitude < 1000) {
    const uint32_t entry = small_numbers.entry[magnitude];
    store4(p, entry);
    return p + (entry >> 24);
  }
  if (magnitude < 100000000) {
    const uint64_t digits = eight_digits(magnitude);
    const int zeros = std::countr_zero(digits) / 8;
    store8(p, (digits + bytes_of('0')) >> (8 * zeros));
    return p + 8 - zeros;
  }
  const uint32_t high = hundred_millions(magnitude);
  const uint32_t entry = small_numbers.entry[high];
  store4(p, entry);
  p += entry >> 24;
  store8(p, eight_digits(magnitude - high * 100000000) + bytes_of('0'));
  return p + 8;
}

}  // namespace
}  // namespace program
