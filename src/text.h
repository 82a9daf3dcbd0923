// Text made at compile time, exactly as long as what it holds, and padded
// to whole pieces so that it is copied with a few wide moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace program {
namespace {

// Text made at compile time: a writer, called once with a counter and once
// with a builder of the counted size, so that the text is exactly as long
// as what it holds.
struct text_counter {
  std::size_t length = 0;
  constexpr text_counter &add(std::string_view text) {
    length += text.size();
    return *this;
  }
  constexpr text_counter &add(uint64_t n) {
    do ++length;
    while ((n /= 10) != 0);
    return *this;
  }
};

template <std::size_t size>
struct text_builder {
  char bytes[size + 1] = {};  // with a terminating NUL, for no one but gdb
  std::size_t length = 0;
  constexpr text_builder &add(std::string_view text) {
    for (const char c : text) bytes[length++] = c;
    return *this;
  }
  constexpr text_builder &add(uint64_t n) {
    char digits[20];
    std::size_t count = 0;
    do digits[count++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    while (count > 0) bytes[length++] = digits[--count];
    return *this;
  }
  constexpr std::string_view view() const { return {bytes, length}; }
};

template <typename writer>
constexpr std::size_t length_of(writer write) {
  text_counter counter;
  write(counter);
  return counter.length;
}

template <std::size_t size, typename writer>
constexpr text_builder<size> text_of(writer write) {
  text_builder<size> text;
  write(text);
  return text;
}

// Constant text padded to whole 16-byte pieces, so that it is copied with a
// few wide moves instead of a byte loop or "rep movs".
constexpr std::size_t piece = 16;

// The pieces are a whole number of units, so that text copied a unit at a
// time stays inside it.
template <std::size_t length_, std::size_t unit = piece>
struct padded_text {
  static_assert(unit % piece == 0);
  static constexpr std::size_t length = length_;
  static constexpr std::size_t pieces =
      (length + unit - 1) / unit * (unit / piece);
  alignas(piece) char bytes[pieces * piece];
  constexpr padded_text(std::string_view text) : bytes{} {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = text[i];
  }
  constexpr std::string_view view() const { return {bytes, length}; }
};
template <std::size_t size>
padded_text(const char (&)[size]) -> padded_text<size - 1>;

template <auto write, std::size_t unit = piece>
constexpr padded_text<length_of(write), unit> padded_text_of() {
  return {text_of<length_of(write)>(write).view()};
}

// The widest vector that a pair loop copies block text in.
constexpr std::size_t wide_piece = 32;

// Where the machine moves up to 256 bytes from memory to memory in one
// instruction (s390x's mvc, which GCC emits for a memcpy of a constant
// size), a text is copied whole, in one move, and held in no register.
constexpr bool moves_text_whole =
#if defined(__s390x__)
    true;
#else
    false;
#endif

// A piece in a vector of the machine's own, where it has them: what the
// code for any machine of an architecture holds text in.
typedef char text_vector __attribute__((vector_size(piece)));

// Stores v at p, in one store where the machine has vectors: a copy of
// its bytes (memcpy) may go through general registers instead.
inline void store_piece(char *p, text_vector v) {
  typedef char unaligned_vector
      __attribute__((vector_size(piece), aligned(1), may_alias));
  *reinterpret_cast<unaligned_vector *>(p) = v;
}

// Tells the compiler that v is in a vector register here, where the
// machine has them, so that a loop that stores it holds it there: else
// the compiler may fold the text into constants and load each again for
// every store, from an address of its own on AArch64.
[[gnu::always_inline]] inline void keep_text(text_vector &v) {
#if defined(__x86_64__)
  asm("" : "+x"(v));
#elif defined(__aarch64__)
  asm("" : "+w"(v));
#else
  (void)v;  // left to the compiler
#endif
}

}  // namespace
}  // namespace program
