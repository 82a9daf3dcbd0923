#!/bin/sh
# The program's runs that tests/vm.sh compares, byte for byte and status
# for status, between the native program and the one in a virtual machine:
# each input of INPUT_DIR from a file and from a pipe, the largest into a
# pipe, a directory as input, output to /dev/full and into a pipe that no
# one reads (SIGPIPE at its default and ignored), and a run stopped and
# continued while it waits in a read, whose confinement is seen then. For
# each run NAME, OUT_DIR gets NAME.out, NAME.err and NAME.status. Plain
# POSIX sh: the machine's sh and busybox's run it alike.
# Usage: tests/vm_cases.sh PROGRAM INPUT_DIR OUT_DIR
set -u
program=$1
inputs=$2
out=$3
mkdir -p "$out"
# How long a wait for a state of the program may take: a hang detector.
tries=$((100 * ${PROGRAM_TEST_TIME_FACTOR:-1}))

run() { # NAME COMMAND...
  name=$1
  shift
  "$@" >"$out/$name.out" 2>"$out/$name.err"
  echo $? >"$out/$name.status"
}

# shellcheck disable=SC2002  # a pipe, not the file, is the input
from_pipe() { cat "$1" | "$program"; }

into_full() { "$program" <"$inputs/plain" >/dev/full; }

# Into a pipe: the program sizes it (fcntl), and past 4 MiB of output
# maps its larger buffer. The status is the program's, not cat's.
into_pipe() { # NAME INPUT
  { "$program" <"$2" 2>"$out/$1.err"; echo $? >"$out/$1.status"; } | cat >"$out/$1.out"
}

# A pipe whose only reader is gone before the program writes.
into_closed_pipe() { # SIGPIPE: default or ignore
  rm -f "$out/fifo"
  mkfifo "$out/fifo"
  # shellcheck disable=SC2094  # the reader only holds the pipe open
  exec 3<>"$out/fifo" 4>"$out/fifo"
  exec 3<&-
  if [ "$1" = ignore ]; then
    (trap '' PIPE && exec "$program" <"$inputs/plain" >&4)
  else
    "$program" <"$inputs/plain" >&4
  fi
  status=$?
  exec 4>&-
  rm -f "$out/fifo"
  return $status
}

# The number of read(2), as /proc/PID/syscall gives it, on each machine
# that runs these.
case $(uname -m) in
  x86_64) read_call=0 ;;
  aarch64) read_call=63 ;;
  s390x) read_call=3 ;;
  *) echo "vm_cases: the number of read(2) on $(uname -m) is not known here" >&2; exit 1 ;;
esac

# Whether the program (by its name in /proc/PID/stat) is in STATE.
in_state() { # PID STATE
  case $(cat "/proc/$1/stat" 2>/dev/null) in *"(program) $2 "*) return 0 ;; esac
  return 1
}

# Whether the program sleeps in a read of its standard input: a process
# may sleep before main (its libraries on a slow file system), unconfined
# yet, and a read of another file may be caught running.
reads_its_input() { # PID
  in_state "$1" S && [ "$(cut -d' ' -f1,2 "/proc/$1/syscall" 2>/dev/null)" = "$read_call 0x0" ]
}

# Until COMMAND succeeds, which asks of the program what WHAT tells.
wait_until() { # WHAT COMMAND...
  what=$1
  shift
  i=0
  while [ $i -lt $tries ]; do
    "$@" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  echo "vm_cases: the program never $what" >&2
  return 1
}

# Half a test case, a wait in read(2), a stop and a continue there, then
# the rest. NAME.confinement holds the Seccomp line of the waiting run.
stopped_in_mid_read() {
  rm -f "$out/fifo"
  mkfifo "$out/fifo"
  "$program" <"$out/fifo" >"$out/stopped.out" 2>"$out/stopped.err" &
  pid=$!
  exec 5>"$out/fifo"
  printf '2 1 5 ' >&5
  wait_until "waited in a read of its input" reads_its_input $pid &&
    grep '^Seccomp:' "/proc/$pid/status" >"$out/stopped.confinement"
  kill -STOP $pid
  wait_until "stopped" in_state $pid T
  kill -CONT $pid
  printf '3 7 0\n' >&5
  exec 5>&-
  wait $pid
  echo $? >"$out/stopped.status"
  rm -f "$out/fifo"
}

for input in "$inputs"/*; do
  name=${input##*/}
  run "$name" "$program" <"$input"
  run "$name-pipe" from_pipe "$input"
done
into_pipe wide-into-pipe "$inputs/wide"
run directory "$program" </
run full into_full
run closed-pipe into_closed_pipe default
run closed-pipe-ignored into_closed_pipe ignore
stopped_in_mid_read
