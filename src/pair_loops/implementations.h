// The implementations of the pair loops, each a unit of its own compiled for
// its processor (src/pair_loops/implementations.txt lists them), in one table;
// run_on_standard_streams() chooses one, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "layouts.h"

namespace program {

// A test case under way: where the input stands, how many pairs it has and
// how many of them are written.
struct case_run {
  const unsigned char *cursor;
  int32_t count;
  int32_t done;
};

// A pair window is pair_window bytes from where a pair starts: it holds
// any pair of the layouts that other tools write (two values of 11 bytes,
// or of 12 with zero padding, and the whitespace between them), and it is
// one AVX2 vector, two SSE2 vectors or four words. A pair that does not fit
// in it is copied from a wide window (wide_window in layouts.h) where the
// implementation has a loop of wide pairs, or else read exactly. Its bytes are
// classified at once, an implementation's bits_per_byte bits for each byte
// (one, or two where an implementation gathers two more cheaply than one; all
// of a byte's bits alike), the first byte lowest.
inline constexpr unsigned pair_window = 32;
struct byte_classes {
  uint64_t stops;   // no digit; every bit past the window is set
  uint64_t spaces;  // runs of whitespace only: whitespace
  uint64_t signs;   // runs of whitespace only: a minus, or a plus where
                    // the layout has them; none where the loop reads
                    // them from the tokens' bytes
  uint64_t zero;    // leading zeros only: a '0'; none where the loop
                    // counts them in the tokens' bytes
};

// What an implementation's unit compiles: for each set of layout bits the pair
// loop that copies its pairs (that of its row of layout_list, or one that
// copies none where the implementation leaves the row to the exact path), and
// the count of the line feeds in [p, end).
struct pair_loops {
  case_run (*for_layout[layouts])(case_run);
  uint32_t left_to_exact;  // bit b set: the set of bits b has no loop
  static_assert(layouts <= 32);
  uint64_t (*count_line_feeds)(const unsigned char *p,
                               const unsigned char *end);
};

// What the same unit compiles for the tests alone (CMake's
// pair_classifiers_IMPLEMENTATION, which no program links): for each layout the
// classes of a window at p, as its pair loop makes them.
struct pair_classifiers {
  unsigned bits_per_byte;  // of the classes
  byte_classes (*classify[layouts])(const unsigned char *p);
  // The same of a wide window (wide_window bytes), as a loop of wide pairs
  // makes them.
  unsigned wide_bits_per_byte;
  byte_classes (*classify_wide[layouts])(const unsigned char *p);
  // Bit b set: layout b's loop reads signs and leading zeros from the
  // tokens' bytes, and its classes hold neither.
  uint32_t wide_tokens_by_byte;
};

// A row of the table, which CMake makes from
// src/pair_loops/implementations.txt.
struct pair_loop_implementation {
  std::string_view name;
  // What the implementation needs of the processor, as /proc/cpuinfo names it
  // on Linux, blank-separated; empty for none. runs_here asks the processor
  // itself; the tests check the one against the other.
  std::string_view processor_flags;
  const pair_loops *loops;
  bool runs_here() const;
};

// The implementations from the narrowest to the widest.
extern const std::span<const pair_loop_implementation>
    pair_loop_implementations;

// An implementation's classifiers, for the tests: only the tests' copy of the
// table (CMake's program_table) has them.
const pair_classifiers &classifiers_of(
    const pair_loop_implementation &implementation);

// The widest implementation that the processor runs, or, in the tests' twin of
// the program, the one that PAIR_LOOPS_UNDER_TEST forces.
const pair_loop_implementation &choose_implementation();

}  // namespace program
