// What the SSE2 and AVX2 builds of the pair loops share: x86-64 compares
// bytes as signed only.
#pragma once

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

}  // namespace
}  // namespace program
