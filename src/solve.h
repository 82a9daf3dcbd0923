// One test case, from its count to its sum tail, and the run of them.
#pragma once

#include "pair_loops/builds.h"

namespace program {

// Reads one test case, or more where the pair loop goes on into the next,
// and writes the listings; false at the terminating 0.
bool solve();

// A whole run on the standard streams, once the command line is handled:
// the widest build of the pair loops that the processor runs, every test
// case up to the terminating 0, the rest of the input handed back, the
// output written out.
void run();

// Sets the state of a run back as a process starts with it, for callers
// that run the program many times in one process (the unit tests, the
// fuzzing harness). Every global that a run changes is set back here; the
// larger output buffer stays mapped, for the next run that grows to take.
// main, which runs once, never calls it.
void reset_run();

// The layout of the pair at p, as far as it shows in the buffer.
unsigned layout_of_pair(const unsigned char *p);

}  // namespace program
