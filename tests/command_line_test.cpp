// The command line of the executable (src/command_line.*): --help,
// --version, --no-confine and bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference.h"
#include "run.h"

namespace {

using reference::listing_4_9;

// One invocation: its arguments, the expected exit status, what standard output must start with,
// and the exact message on standard error before the common suffix.
struct argument_case {
  std::vector<std::string> args;
  int status;
  const char *out_start;  // the whole output when it is a listing
  const char *err;
};

TEST(arguments, help_version_and_bad_ones) {
  const std::string try_help = "\nTry 'program --help' for more information.\n";
  const std::string operand = " (the input is read from standard input)";
  const std::string listing = listing_4_9;
  const char *const usage =
      "Usage: program [--no-confine] [--help | --version]\n";
  const std::string version = "program " PROGRAM_VERSION
                              "\nCopyright (C) 2026 The program authors.\n"
                              "License MIT: "
                              "<https://opensource.org/licenses/MIT>.\n"
                              "This is free software: you are free to change "
                              "and redistribute it.\n"
                              "There is NO WARRANTY, to the extent permitted "
                              "by law.\n";
  // Long options take unique prefixes (--he, --v, --vers, --n), --help given before --version
  // prints the usage, and an unrecognized option fails the run even ahead of --help; operands are
  // refused, also after --, with an unprintable byte shown escaped.
  const argument_case cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"--version"}, 0, version.c_str(), ""},
      {{"--he"}, 0, usage, ""},
      {{"--no-confine"}, 0, listing.c_str(), ""},
      {{"--n", "--"}, 0, listing.c_str(), ""},
      {{"--no-confine", "--help"}, 0, usage, ""},
      {{"--no-confine=1"},
       2,
       "",
       "program: option '--no-confine' doesn't allow an argument"},
      {{"--v"}, 0, version.c_str(), ""},
      {{"--help", "--version"}, 0, "Usage: program", ""},
      {{"cases.txt", "--vers"}, 0, version.c_str(), ""},
      {{"--"}, 0, listing.c_str(), ""},
      {{"--bogus"}, 2, "", "program: unrecognized option '--bogus'"},
      {{"--helpx"}, 2, "", "program: unrecognized option '--helpx'"},
      {{"--help=x"},
       2,
       "",
       "program: option '--help' doesn't allow an argument"},
      {{"--vers=1"},
       2,
       "",
       "program: option '--version' doesn't allow an argument"},
      {{"--bogus", "--help"}, 2, "", "program: unrecognized option '--bogus'"},
      {{"-h"}, 2, "", "program: invalid option -- 'h'"},
      {{"cases.txt"}, 2, "", "program: unexpected argument 'cases.txt'"},
      {{"-"}, 2, "", "program: unexpected argument '-'"},
      {{"--", "--help"}, 2, "", "program: unexpected argument '--help'"},
      {{"x\x01"}, 2, "", "program: unexpected argument 'x\\x01'"},
      {{""}, 2, "", "program: unexpected argument ''"},
  };
  for (const argument_case &c : cases) {
    run_options o;
    o.args = c.args;
    // Options may follow an operand, as getopt_long has them unless the
    // environment asks for POSIX's order.
    o.env = {"POSIXLY_CORRECT"};
    // One pair, 4 and 9, then the terminating 0, so that a run that gets past the options prints
    // listing_4_9.
    o.input = "1 4 9 0";
    const run_result r = run_program(o);
    // The printed argument list names the failing case in each expectation's message.
    const std::string args = testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << args;
    if (c.status == 0) {
      EXPECT_TRUE(r.out.starts_with(c.out_start)) << args << r.out;
      EXPECT_EQ(r.err, "") << args;
    } else {
      // An argument error writes nothing to standard output, so no listing starts before the
      // command line is rejected.
      EXPECT_EQ(r.out, "") << args;
      // Only a message about an operand carries the note that input comes from standard input;
      // every error ends with the pointer to --help.
      const bool is_operand = r.err.find("unexpected") != std::string::npos;
      EXPECT_EQ(r.err, c.err + (is_operand ? operand : "") + try_help) << args;
    }
  }
}

}  // namespace
