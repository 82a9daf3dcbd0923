#!/usr/bin/env bash
# The filter lets through every system call that a run makes: a
# representative set of the program's tests runs with the program under
# strace, and every run that read its input must have confined itself
# first and gone on to its end without a call that the filter stopped
# (SIGSYS). Prints the calls made once confined, with their counts over all
# the runs, as strace -c would.
# Usage: tests/syscalls_test.sh PROGRAM PROGRAM_TESTS CONFINE_PROBE
set -euo pipefail
program=$1
tests=$2
probe=$3
factor=${PROGRAM_TEST_TIME_FACTOR:?ctest sets it: see tests/CMakeLists.txt}
command -v strace >/dev/null ||
  { echo "syscalls test: strace not found (apt-get install strace)" >&2; exit 1; }
# The probe, built as the program is, confines itself as the program does:
# where it stays unconfined (an instrumented build), so does the program,
# and there is nothing to check (ctest's skip).
if "$probe" >/dev/null 2>&1; then
  echo "syscalls test: this build is instrumented, so it is not confined: skipped"
  exit 77
fi
work=$(mktemp -d /tmp/program-syscalls.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The tests run this in place of the program. With -D the tracer is no
# parent of the program, which stays the tests' own child with its own
# pid: the tests that stop it or read its /proc files see the program.
cat > "$work/traced" <<WRAPPER
#!/bin/sh
exec strace -D -f -q -o "\$(mktemp "$work/trace.XXXXXX")" -- "$program" "\$@"
WRAPPER
chmod +x "$work/traced"

# The runs traced: every kind of descriptor that the program reads or
# writes (pipes, a file, a character device, a directory, closed ones,
# datagram sockets, non-blocking pipes), every way a run ends in an error,
# the output buffer's growth and the pipe's, and a stop in the middle of
# poll. The rest of the suite (the stress shards, the layouts, dc, the
# docs) takes the same calls again, many times over.
runs=(
  'input_pipe.*'     # reads of every size from a pipe
  'input_file.*'     # a file, its offset set back (lseek)
  'endless_input.*'  # /dev/zero, and a pipe that never ends
  'io_errors.*'      # /dev/full, closed input and output, a directory, a reader gone
  'io_nonblocking.*' # poll, and a stop in the middle of it (restart_syscall)
  'output_pipe.*'    # the pipe's size, the larger buffer mapped or refused
  'output_socket.*'  # datagram sockets: writes halved until they fit
  'long_case.*'      # many reads and writes, in chunks and whole
  'messages.*'       # a message after many reads
  'inputs/bad_inputs.*/end_in_the_second_case' # a message after listings
  'layouts.a_listing_past_the_growth_of_the_buffer_matches_the_reference'
)
filter=$(IFS=:; echo "${runs[*]}")
# A test renamed would leave its runs out unseen.
for run in "${runs[@]}"; do
  listed=$("$tests" --gtest_list_tests --gtest_filter="$run")
  grep -q '^  ' <<<"$listed" || { echo "syscalls test: no test is $run" >&2; exit 1; }
done
# Under strace a run costs several times as much: the tests' own limits on
# it grow to match.
status=0
PROGRAM_UNDER_TEST=$work/traced PROGRAM_TEST_TIME_FACTOR=$((factor * 5)) "$tests" --gtest_filter="$filter" \
  >"$work/tests.log" 2>&1 || { tail -n 40 "$work/tests.log"; status=1; }

# A tracer writes the end of its program last, just after the program has
# gone: wait until every trace has its end, up to 10 s.
for _ in $(seq $((100 * factor))); do
  unfinished=$(for trace in "$work"/trace.*; do
    tail -n 1 "$trace" | grep -qE '^[0-9]+ +\+\+\+ ' || echo "$trace"
  done)
  [ -z "$unfinished" ] && break
  sleep 0.1
done

awk '
  FNR == 1 { confined = 0; unconfined_by_choice = 0 }
  # --no-confine, or a prefix of it: the only option that starts --n.
  / execve\(/ && /"--n[a-z-]*"/ { unconfined_by_choice = 1 }
  / seccomp\(SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, .*\) += 0$/ { confined = 1; runs++; next }
  # Where standard input was closed, the loader reads the C library
  # through descriptor 0.
  / read\(0, / && !/\\177ELF/ && !confined && !unconfined_by_choice { unconfined[FILENAME] = 1 }
  / --- SIGSYS / { stopped = stopped "\n  " $0 }
  / \+\+\+ killed by SIGSYS/ { stopped = stopped "\n  " FILENAME ": " $0 }
  confined && match($0, /^[0-9]+ +[a-z_0-9]+\(/) {
    call = substr($0, RSTART, RLENGTH - 1)
    sub(/^[0-9]+ +/, "", call)
    calls[call]++
  }
  END {
    for (file in unconfined) { print "syscalls test: a run read its input unconfined: " file; bad = 1 }
    if (stopped != "") { print "syscalls test: the filter stopped a run:" stopped; bad = 1 }
    if (runs == 0) { print "syscalls test: no run confined itself"; bad = 1 }
    printf "syscalls test: %d confined runs; their calls once confined:\n", runs
    for (call in calls) printf "  %-16s %d\n", call, calls[call] | "sort"
    close("sort")
    exit bad
  }' "$work"/trace.* || status=1
exit $status
