#!/usr/bin/env bash
# The filter lets through every system call that a run makes: the program's
# tests run with the program under strace, and every run that read its
# input must have confined itself first and gone on to its end without a
# call that the filter stopped (SIGSYS). Prints the calls made once
# confined, with their counts over all the runs, as strace -c would.
# Usage: tests/syscalls_test.sh PROGRAM PROGRAM_TESTS
set -euo pipefail
program=$1
tests=$2
command -v strace >/dev/null ||
  { echo "syscalls test: strace not found (apt-get install strace)" >&2; exit 1; }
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

# All but the stress shards and dc, which take the same calls as the rest,
# many times over.
status=0
PROGRAM_UNDER_TEST=$work/traced "$tests" --gtest_filter='-shards/*:dc.*' \
  >"$work/tests.log" 2>&1 || { tail -n 40 "$work/tests.log"; status=1; }

# A tracer writes the end of its program last, just after the program has
# gone: wait until every trace has its end.
for _ in $(seq 100); do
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
  / prctl\(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, .*\) += 0$/ { confined = 1; runs++; next }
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
