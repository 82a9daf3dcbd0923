/*
 * Runs the program once on an input with a 20-second limit, which run_program scales by
 * time_factor, and turns what it did into a finding. A finding is a timeout, a signal other than
 * SIGPIPE, or a status other than 0 or 1. It is also a status 1 whose standard error does not
 * start with "program: " and end in a newline, or a status 0 with standard error or malformed
 * output.
 */
#include "robustness.h"

#include <signal.h>

#include "machine.h"
#include "run.h"

std::string robustness_finding(const std::string &program,
                               const std::string &input) {
  run_options o;
  o.program = program;
  o.input = input;
  o.timeout_seconds = 20;
  const run_result r = run_program(o);
  if (r.timed_out) return "did not end within 20 s";
  if (r.signal == SIGPIPE) return "";
  if (r.signal != 0) return "killed by signal " + std::to_string(r.signal);
  if (r.status == 1) {
    if (!r.err.starts_with("program: ") || !r.err.ends_with("\n"))
      return "status 1 without a message: '" + r.err + "'";
    return "";
  }
  if (r.status != 0) return "exit status " + std::to_string(r.status);
  if (!r.err.empty()) return "status 0 with a message: '" + r.err + "'";
  std::string error;
  // A parse error in any listing is reported before a framing error that split leaves in error.
  for (const std::string_view listing : machine::split(r.out, error)) {
    const std::string bad = machine::parse(listing).error;
    if (!bad.empty()) return "malformed listing: " + bad;
  }
  return error.empty() ? "" : "badly framed output: " + error;
}
