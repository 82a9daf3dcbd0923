// The target machine's lookup as the tests know it: how many times a match
// block squares x - a. The modulus and the shape of a listing follow from
// it, so that the reference, the model and the tests change with this one
// figure (and the program with its own).
#pragma once

#include <cstdint>

namespace target {

inline constexpr int squaring_steps = 8;

// The power that the squarings raise x - a to, and the modulus one past
// it, a Fermat prime.
inline constexpr int64_t power = int64_t{1} << squaring_steps;
inline constexpr int64_t modulus = power + 1;

constexpr bool is_prime(int64_t n) {
  if (n < 2) return false;
  for (int64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

// By Fermat's little theorem d^(M-1) mod M is 1 for every d that the prime
// M does not divide, and 0 for the rest: a block's squarings reduce x - a
// to a match bit only when they raise it to exactly M - 1.
static_assert(is_prime(modulus),
              "2^S + 1 is prime only for S = 1, 2, 4, 8, 16");
static_assert(power == modulus - 1);

// DUP, MUL, NUM M, MOD.
inline constexpr int64_t step_lines = 4;
// DUP, NUM a, SUB; the squaring steps; NUM 1, SUB, INV, NUM b, MUL, SWP.
inline constexpr int64_t block_lines = 3 + step_lines * squaring_steps + 6;
// Each pair adds its block and one ADD of the sum tail.
inline constexpr int64_t lines_per_pair = block_lines + 1;
// DUP, SUB and END, whatever the pairs; the empty line after END is not
// counted.
inline constexpr int64_t fixed_lines = 3;

constexpr int64_t listing_lines(int64_t pairs) {
  return lines_per_pair * pairs + fixed_lines;
}

}  // namespace target
