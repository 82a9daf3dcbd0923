// The command line, as GNU tools handle theirs.
#pragma once

namespace program {

// What the command line asks of a normal run.
struct run_choices {
  bool confined = true;
};

// Handles the command line as GNU tools do, with getopt_long: long options
// by any unique abbreviation, in order, "--" ends them, and getopt_long's
// own words for a bad one. There are no operands. Returns only for a
// normal run; --help, --version and a bad command line end the process.
run_choices parse_arguments(int argc, char **argv);

}  // namespace program
