/*
 * Reads the command line with getopt_long and returns the choices for a normal run, or ends the
 * process for --help, --version or a bad command line. The help text is built at compile time from
 * write_help, so it can print the listing's line counts and the modulus. --help and --version
 * print their text and exit with status 0. --no-confine turns confinement off. An unknown option
 * or any operand ends the run with status 2.
 */
#include "command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "listing.h"
#include "messages.h"
#include "output.h"
#include "system.h"
#include "text.h"

#ifndef PROGRAM_VERSION
#define PROGRAM_VERSION "unknown"
#endif

namespace program {
namespace {

// The same lambda goes to length_of, which gives the template argument, and to text_of, so the
// help's size and its text come from one sequence of add calls.
constexpr auto write_help = [](auto &text) {
  text.add(
          "Usage: program [--no-confine] [--help | --version]\n"
          "Reads test cases from standard input, each a pair count N followed "
          "by\n"
          "N pairs of an input value and an output value, all 32-bit decimal\n"
          "integers separated by whitespace; a pair count of 0 ends the "
          "input.\n"
          "Writes to standard output, for each test case, a stack-machine "
          "listing\n"
          "of ")
      .add(lines_per_pair)
      .add("*N+")
      .add(lines_per_case)
      .add(
          " lines and an empty line; run with x alone on its stack, the\n"
          "listing leaves the sum of the output values whose input value is\n"
          "congruent to x modulo ")
      .add(uint64_t{modulus})
      .add(
          ".\n"
          "\n"
          "  --no-confine  run without the seccomp filter that otherwise\n"
          "                confines the program once it starts reading\n"
          "  --help        print this help and exit\n"
          "  --version     print the version and exit\n"
          "\n"
          "Exit status: 0 when the terminating 0 was read and all output "
          "written;\n"
          "1 on bad or unfinished input or a read or write error; 2 on a bad\n"
          "argument.\n"
          "\n"
          "The manual page, program(1), has the details: man program\n"
          "(from the source tree: man -l program.1)\n");
};
constexpr auto help_text = text_of<length_of(write_help)>(write_help);
constexpr std::string_view help = help_text.view();

constexpr std::string_view version =
    "program " PROGRAM_VERSION
    "\n"
    "Copyright (C) 2026 The program authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// After a bad command line has been told: where to look, and status 2. A
// message is one write, so that it cannot interleave with another's: the
// line is written whole, its line feed with it.
constexpr std::string_view try_help_line =
    "Try 'program --help' for more information.\n";
// The same line without its line feed, given to die_with as the last of its parts.
constexpr std::string_view try_help =
    try_help_line.substr(0, try_help_line.size() - 1);

// std::_Exit runs no exit handlers and flushes no stdio buffers, so what put buffered must be
// flushed here first or the text would be lost.
[[noreturn]] void print_and_exit(std::string_view text) {
  put(text);
  flush_output();
  std::_Exit(0);
}

}  // namespace

run_choices parse_arguments(int argc, char **argv) {
  run_choices choices;
  // With argc 0, argv[0] may be null, so the defaults are returned (confined stays true) and argv
  // is never written.
  if (argc < 1) return choices;
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'v'},
                                   {"no-confine", no_argument, nullptr, 'n'},
                                   {nullptr, 0, nullptr, 0}};
  // getopt_long starts its messages with argv[0]; this program's all start
  // with its name, however it was started.
  static char program_name[] = "program";
  argv[0] = program_name;
  for (int chosen;
       (chosen = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (chosen == 'h') print_and_exit(help);
    if (chosen == 'v') print_and_exit(version);
    if (chosen == 'n') {
      choices.confined = false;
      continue;
    }
    // getopt_long has told what is wrong, in a line of its own.
    write_all(STDERR_FILENO, try_help_line.data(), try_help_line.size());
    std::_Exit(2);
  }
  // getopt_long moves operands after the options, and "--" stops option parsing, so any operand
  // ends up at optind. For example, "program -- x" reports 'x'.
  if (optind < argc) {
    escaped_text<100> operand;
    die_with(2, "",
             {"unexpected argument '", escape<100>(argv[optind], operand),
              "' (the input is read from standard input)\n", try_help});
  }
  return choices;
}

}  // namespace program
