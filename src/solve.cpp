#include "solve.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "grammar.h"
#include "input.h"
#include "listing.h"
#include "messages.h"
#include "output.h"
#include "words.h"

namespace program {

bool every_pair_exactly = false;

namespace {

// The implementation chosen for the run.
const pair_loops *loops = nullptr;

}  // namespace

void use_implementation(const pair_loop_implementation &implementation) {
  loops = implementation.loops;
  count_lines_with(implementation.loops->count_line_feeds);
}

unsigned layout_of_pair(const unsigned char *p) {
  const unsigned char *const start = p;
  unsigned seen = plain;
  for (int value = 0; value < 2; ++value) {
    if (is_whitespace(*p)) seen |= whitespace_runs;
    while (is_whitespace(*p)) ++p;
    const bool negative = *p == minus_sign;
    if (*p == plus_sign) seen |= plus_signs;
    if (*p == plus_sign || negative) ++p;
    if (*p == first_digit && (negative || is_digit(p[1])))
      seen |= leading_zeros;
    while (*p == first_digit) ++p;
    const unsigned char *const digits = p;
    while (is_digit(*p)) ++p;
    if (p - digits == 10 && first_byte_highest(digits) >= ten_digit_limit)
      seen |= range_ends;
    // As a pair loop sees it: the byte after the second token stands past
    // the window.
    if (value == 1 && p - start >= pair_window) seen |= wide_pairs;
    if (!is_whitespace(*p)) break;
    ++p;
  }
  return seen;
}

namespace {

// Ends the run on bad input at offset, once every listing and block read
// before it is written out.
[[noreturn]] void fail_at(uint64_t offset,
                          std::initializer_list<std::string_view> parts) {
  flush_output();
  die_input(place_of(offset), parts);
}

// The token that the exact reader last read, of pair (0 for the count),
// is not what was expected.
[[noreturn]] void fail_on_token(token got, uint64_t pair,
                                std::string_view expected) {
  flush_output();
  die_token(place_of(last_token.offset), input.test_cases, pair, expected,
            last_token.text(), got == token::out_of_range);
}

// The input ended after done of count pairs.
[[noreturn]] void fail_unfinished(uint64_t done, int32_t count) {
  flush_output();
  die_unfinished(place_of(end_offset()), input.test_cases, done, count);
}

// Reads and writes the next pair of run with the exact reader and writer,
// which the caller makes sure that its block fits: for a token that
// copy_int_quickly leaves, cut by the end of a read or no number.
[[gnu::cold, gnu::noinline]] case_run write_pair_slowly(case_run run) {
  const auto read_value = [&](std::string_view which) {
    const reading got = read_int(run.cursor);
    if (got.kind == token::number) return got.value;
    if (got.kind != token::end) fail_on_token(got.kind, run.done + 1U, which);
    fail_unfinished(static_cast<uint64_t>(run.done), run.count);
  };
  const int32_t input_value = read_value("the input value");
  write_block(input_value, read_value("the output value"));
  ++run.done;
  return run;
}

// copy_int_quickly writes up to copied_int_width bytes from where a value
// starts: from the second value's, the furthest, that stays in a block's
// room.
static_assert(block_head.length + block_middle.length + int_width +
                  copied_int_width <=
              block_room);

// Reads and writes the pairs of run up to stop, while their blocks fit and
// copy_int_quickly takes their values: each value read and written at
// once, in a block that goes out whole or not at all, so that the exact
// reader may take a pair from its start. The loop makes no call but for a
// value with leading zeros (past_leading_zeros, of this unit, whose
// registers the compiler knows): another would clobber the registers that
// hold the block text.
case_run copy_pairs_quickly(case_run run, int32_t stop) {
  // In locals, which stores through a char pointer cannot change.
  const unsigned char *cursor = run.cursor;
  char *out = output.pos;
  const char *const limit = output.block_limit;
  const held_text middle(block_middle);
  const held_text tail(block_tail);
  for (; run.done < stop && out <= limit; ++run.done) {
    const unsigned char *p = cursor;
    char *block = copy_text(out, block_head);
    if (!copy_int_quickly(p, block)) [[unlikely]]
      break;
    block = copy_text(block, middle);
    if (!copy_int_quickly(p, block)) [[unlikely]]
      break;
    out = copy_text(block, tail);
    cursor = p;
  }
  written_up_to(out);
  run.cursor = cursor;
  return run;
}

// Reads and writes up to pairs pairs of run exactly, while their blocks
// fit. Out of line: the cold path then stays out of solve, which every
// test case runs.
[[gnu::noinline]] case_run write_pairs_exactly(case_run run, int32_t pairs) {
  const int32_t stop = run.done + std::min(run.count - run.done, pairs);
  for (;;) {
    run = copy_pairs_quickly(run, stop);
    if (run.done == stop || output.pos > output.block_limit) return run;
    run = write_pair_slowly(run);  // which may flush, refill, grow
  }
}

// A pair that a pair loop cannot copy is mostly a token cut by the end of
// a read, alone, or one of many (a layout wider than the window, values
// near the end of the range). So the exact path takes one pair, and twice
// as many each time the pair loop then stops at once, up to this many: a
// failed try of the loop then costs little per pair.
constexpr int32_t longest_exact_run = 64;

// Runs the loop of a layout on run. A loop wider than the plain one takes a
// stretch of the case's pairs at most (narrowing_stretch), as if the case
// ended there; stretch_ended then tells that it copied them all. Such a
// case has more pairs than a short sum tail takes, so the loop leaves it
// there, without a tail or a look at the next count.
static_assert(narrowing_stretch > static_cast<int32_t>(short_sum_terms));
case_run run_pair_loop(case_run (*loop)(case_run), unsigned layout,
                       case_run run, bool &stretch_ended) {
  const int32_t count = run.count;
  stretch_ended = false;
  if (layout == plain || count - run.done <= narrowing_stretch)
    return loop(run);
  run.count = run.done + narrowing_stretch;
  run = loop(run);
  stretch_ended = run.done == run.count;
  run.count = count;
  return run;
}

}  // namespace

bool solve() {
  const unsigned char *cursor = input.pos;
  begin_test_case();
  reading got;
  if (const unsigned count = one_digit_count(cursor); count != not_one_digit) {
    got = {token::number, static_cast<int32_t>(count)};
    cursor += 2;
  } else {
    got = read_int(cursor);
  }
  consumed_up_to(cursor);
  if (got.kind == token::end)
    fail_at(end_offset(), {"input ended before the terminating 0"});
  if (got.kind != token::number) fail_on_token(got.kind, 0, "the pair count");
  if (got.value == 0) return false;
  // Every call starts in the plain pair loop. Where it stops short, what
  // stopped it is dealt with, and a pair loop goes on.
  const auto pair_loop_for = loops->for_layout;
  case_run run{cursor, got.value, 0};
  if (!every_pair_exactly) run = pair_loop_for[plain](run);
  unsigned layout = plain;
  int32_t exact_pairs = 1;
  const unsigned char *resumed_at = nullptr;  // after the last exact run
  bool stretch_ended = false;
  while (run.done < run.count) {
    if (output.pos > output.block_limit) {
      flush_output();
      if (every_pair_exactly) continue;
    } else if (every_pair_exactly) {
      run = write_pairs_exactly(run, run.count);
      continue;
    } else if (stretch_ended) {
      // The pair after a stretch in a wider loop may need less.
      layout = layout_of_pair(run.cursor);
    } else if (const unsigned seen = layout_of_pair(run.cursor) | layout;
               seen != layout) {
      // A layout that the loop did not expect: the loop that copies that
      // layout too takes over.
      layout = seen;
    } else {
      // Values that cannot be copied. A refill on the way only makes more
      // room.
      run = write_pairs_exactly(run, exact_pairs);
      resumed_at = run.cursor;
      // Where the implementation leaves the layout to the exact path, the pair
      // after a run of the longest may have a layout with a loop.
      if (exact_pairs == longest_exact_run &&
          (loops->left_to_exact >> layout & 1) != 0)
        layout = layout_of_pair(run.cursor);
    }
    run = run_pair_loop(pair_loop_for[layout], layout, run, stretch_ended);
    exact_pairs = run.cursor != resumed_at
                      ? 1
                      : std::min(2 * exact_pairs, longest_exact_run);
  }
  consumed_up_to(run.cursor);
  write_sum(run.count > 0 ? static_cast<uint64_t>(run.count) : 0);
  return true;
}

void run_on_standard_streams() {
  use_implementation(choose_implementation());
  // A larger pipe lets the reader take whole buffers with fewer switches
  // between the two processes.
  grow_pipe(out_size);
  while (solve()) {
  }
  give_back_input();
  flush_output();
}

}  // namespace program
