// One test case, from its count to its sum tail, and the run of them.
#pragma once

#include "input.h"
#include "output.h"
#include "pair_loops/implementations.h"

namespace program {

// Reads one test case, or more where the pair loop goes on into the next,
// and writes the listings; false at the terminating 0.
bool solve();

// A whole run on the standard streams, once the command line is handled:
// the widest implementation of the pair loops that the processor runs, every
// test case up to the terminating 0, the rest of the input handed back, the
// output written out.
void run_on_standard_streams();

// The implementation whose pair loops and line-feed count solve uses:
// run_on_standard_streams() gives it the one it chooses, the tests each one in
// turn.
void use_implementation(const pair_loop_implementation &implementation);

namespace {

// Sets the state of a run back as a process starts with it, for callers
// that run the program many times in one process (the unit tests, the
// fuzzing harness): each room that a run changes resets its own, and
// each run chooses its implementation again. main, which runs once, never calls
// it, and the program has no copy of it.
inline void reset_run() {
  reset_input();
  reset_output();
}

}  // namespace

// Set before a run by the program's twin for the tests and the counts
// alone (EXACT_PAIRS_UNDER_TEST): every pair then goes through the exact
// reader and writer, which the pair loops leave the rest to.
extern bool every_pair_exactly;

// The layout of the pair at p, as far as it shows in the buffer.
unsigned layout_of_pair(const unsigned char *p);

}  // namespace program
