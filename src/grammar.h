// The grammar of the input, byte by byte: whitespace, digits and signs, as
// "%d" reads them in the C locale. Everything that tells bytes apart (the
// byte table, the exact reader and the classifiers of the pair loops)
// takes its constants from here.
#pragma once

#include <cstdint>

namespace program {
namespace {

// Whitespace is what "%d" skips in the C locale: the blank and the five
// control bytes from tab to carriage return (\t \n \v \f \r).
constexpr unsigned char blank = ' ';
constexpr unsigned char first_control_space = '\t';
constexpr unsigned control_spaces = 5;
constexpr unsigned char first_digit = '0';
constexpr unsigned digit_values = 10;
constexpr unsigned char minus_sign = '-';
constexpr unsigned char plus_sign = '+';

constexpr bool in_range(unsigned char c, unsigned char first, unsigned count) {
  return static_cast<unsigned char>(c - first) < count;
}
constexpr bool is_digit(unsigned char c) {
  return in_range(c, first_digit, digit_values);
}

// What a byte is, in bits, in one table, so that the pair loops keep one
// address for it: whitespace, a byte that may start a value (a digit or a
// minus), a plus.
enum byte_role : unsigned char {
  space_byte = 1,
  value_start_byte = 2,
  plus_byte = 4,
};
struct byte_role_table {
  unsigned char of[256];
  constexpr byte_role_table() : of{} {
    for (unsigned c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      const bool whitespace =
          byte == blank || in_range(byte, first_control_space, control_spaces);
      of[c] = static_cast<unsigned char>(
          (whitespace ? space_byte : 0) |
          (is_digit(byte) || byte == minus_sign ? value_start_byte : 0) |
          (byte == plus_sign ? plus_byte : 0));
    }
  }
};
constexpr byte_role_table byte_roles;
// From the table, which the pair loops keep at hand anyway.
constexpr bool is_whitespace(unsigned char c) {
  return (byte_roles.of[c] & space_byte) != 0;
}

}  // namespace
}  // namespace program
