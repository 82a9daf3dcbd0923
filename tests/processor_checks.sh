#!/usr/bin/env bash
# Each implementation's check of the processor, under qemu-user, on the x86-64
# models of tests/x86_models.sh, most of which lack one feature that an
# implementation needs: the program runs on each, and a forced implementation runs exactly
# where the model has every flag it needs (src/pair_loops/implementations.txt), and
# refuses, with its message, where it lacks one. A check that lets an implementation
# through where the processor lacks a feature ends a run with SIGILL, or
# (qemu runs BMI2 with the feature off) leaves the forced implementation running
# where it must refuse.
# Usage: tests/processor_checks.sh BUILD_DIR
set -euo pipefail
build=$1
[ "$(uname -m)" = x86_64 ] || { echo "processor checks: not an x86-64 machine, nothing to run"; exit 0; }
emulator=$(command -v qemu-x86_64-static || command -v qemu-x86_64) ||
  { echo "processor checks: qemu-x86_64-static not found (apt-get install qemu-user-static)" >&2; exit 1; }
. "$(dirname "$0")/x86_models.sh"
work=$(mktemp -d /tmp/program-processors.XXXXXX)
trap 'rm -rf "$work"' EXIT
input=$(dirname "$0")/../examples/two-cases.txt
"$build/program" < "$input" > "$work/want"

status=0
# Runs the program, or its twin with an implementation forced, on the model; its
# standard error is that of the program alone, without qemu's warnings of
# the model's features that it does not emulate.
run() {  # model implementation-or-empty
  local ran=0 program=$build/program
  [ -z "$2" ] || program=$build/program-unconfined
  PAIR_LOOPS_UNDER_TEST=$2 "$emulator" -cpu "$1" "$program" < "$input" > "$work/out" 2> "$work/all-err" || ran=$?
  grep -v "^$(basename "$emulator"): warning: " "$work/all-err" > "$work/err" || true
  return $ran
}
# Fails the script, naming the model and the implementation, where what the run
# gave is not what it should.
expect() {  # model implementation status want-out want-err ran
  [ "$6" = "$3" ] && cmp -s "$work/out" "$4" && [ "$(cat "$work/err")" = "$5" ] && return
  echo "processor checks: $1: ${2:-program}: status $6 ($3 wanted), $(wc -c < "$work/out") bytes out," \
    "'$(head -c 200 "$work/err")' on standard error" >&2
  status=1
}
for row in "${x86_models[@]}"; do
  model=${row%% *}
  ran=0
  run "$model" "" || ran=$?
  expect "$model" "" 0 "$work/want" "" $ran
  while read -r each missing; do
    ran=0
    run "$model" "$each" || ran=$?
    if [ -z "$missing" ]; then
      echo "processor checks: $model runs $each"
      expect "$model" "$each" 0 "$work/want" "" $ran
    else
      echo "processor checks: $model refuses $each (no $missing)"
      expect "$model" "$each" 1 /dev/null "program: this processor cannot run the $each pair loops" $ran
    fi
  done < <(x86_implementations_on "$(x86_lacks "$model")")
done
exit $status
