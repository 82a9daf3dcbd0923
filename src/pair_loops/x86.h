// What the SSE2 and AVX2 implementations of the pair loops share: x86-64
// compares bytes as signed only.
#pragma once

#include "../grammar.h"

namespace program {
namespace {

// Adding 0x80 - low moves the bytes low.. to -128.., so that one signed
// comparison of bytes finds a range of them; the add wraps.
constexpr char range_shift(unsigned char low) {
  return static_cast<char>(0x80 - low);
}
constexpr char range_limit(unsigned count) {
  return static_cast<char>(-128 + static_cast<int>(count));
}

// A table that a byte's low four bits index (as PSHUFB reads it, where a
// byte with its top bit set gives 0): at each, the whitespace byte with
// those low bits, or one with other low bits, so that a byte equals its
// entry exactly when it is whitespace.
struct whitespace_table {
  unsigned char entry[16];
  constexpr whitespace_table() : entry{} {
    for (unsigned low = 0; low < 16; ++low)
      entry[low] = static_cast<unsigned char>((low + 1) % 16);
    for (unsigned c = 0; c < 128; ++c)
      if (is_whitespace(static_cast<unsigned char>(c)))
        entry[c % 16] = static_cast<unsigned char>(c);
  }
  constexpr bool finds_whitespace_alone() const {
    for (unsigned c = 0; c < 256; ++c) {
      const unsigned char looked_up = c >= 128 ? 0 : entry[c % 16];
      if ((looked_up == c) != is_whitespace(static_cast<unsigned char>(c)))
        return false;
    }
    return true;
  }
};
constexpr whitespace_table whitespace_by_low_bits;
static_assert(whitespace_by_low_bits.finds_whitespace_alone(),
              "two whitespace bytes share their low four bits");

}  // namespace
}  // namespace program
