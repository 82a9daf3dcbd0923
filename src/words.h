// Words of four and eight bytes, the first byte lowest on either byte
// order, and the bit tricks on them that the readers and the pair loops
// share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace program {
namespace {

inline uint64_t load8(const void *p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

inline void store4(void *p, uint32_t word) {
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap32(word);
  std::memcpy(p, &word, sizeof word);
}

inline void store8(void *p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  std::memcpy(p, &word, sizeof word);
}

constexpr uint64_t bytes_of(unsigned char c) { return 0x0101010101010101u * c; }

// Eight bytes at p as a number, the first byte highest, so that strings of
// digits compare as the numbers do.
inline uint64_t first_byte_highest(const unsigned char *p) {
  return __builtin_bswap64(load8(p));
}

// The place of the lowest set bit of a word, 64 for none.
inline std::size_t lowest_bit(uint64_t word) {
  return static_cast<unsigned>(std::countr_zero(word));
}

}  // namespace
}  // namespace program
