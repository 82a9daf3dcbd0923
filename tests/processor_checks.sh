#!/usr/bin/env bash
# Each build's check of the processor, under qemu-user, on x86-64 models
# that lack one feature that a build needs, or several: the program takes
# the widest build that the model runs, and a forced build runs exactly
# where it is no wider than that, and refuses, with its message, where it
# is. A check that lets a build through where the processor lacks a
# feature ends a run with SIGILL, or (qemu runs BMI2 with the feature off)
# leaves the forced build running where it must refuse.
# Usage: tests/processor_checks.sh BUILD_DIR
set -euo pipefail
build=$1
[ "$(uname -m)" = x86_64 ] || { echo "processor checks: not an x86-64 machine, nothing to run"; exit 0; }
emulator=$(command -v qemu-x86_64-static || command -v qemu-x86_64) ||
  { echo "processor checks: qemu-x86_64-static not found (apt-get install qemu-user-static)" >&2; exit 1; }
# The model, then the widest build that it runs.
models=(
  "Haswell avx2"
  "Haswell,-avx2 sse2"
  "Haswell,-bmi1 sse2"
  "Haswell,-bmi2 sse2"
  "Haswell,-movbe sse2"
  "Nehalem sse2"
  "core2duo sse2"
)
# From the narrowest to the widest, as the program's table has them.
read -ra builds <<< "$(sed -n 's/^PROGRAM_PAIR_LOOP_BUILDS:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' ')"
work=$(mktemp -d /tmp/program-processors.XXXXXX)
trap 'rm -rf "$work"' EXIT
input=$(dirname "$0")/../examples/two-cases.txt
"$build/program" < "$input" > "$work/want"

status=0
# Runs one program on the model; its standard error is that of the
# program alone, without qemu's warnings of the model's features that it
# does not emulate.
run() {  # model program
  local ran=0
  "$emulator" -cpu "$1" "$build/$2" < "$input" > "$work/out" 2> "$work/all-err" || ran=$?
  grep -v "^$(basename "$emulator"): warning: " "$work/all-err" > "$work/err" || true
  return $ran
}
# Fails the script, naming the model and the program, where what the run
# gave is not what it should.
expect() {  # model program status want-out want-err ran
  [ "$6" = "$3" ] && cmp -s "$work/out" "$4" && [ "$(cat "$work/err")" = "$5" ] && return
  echo "processor checks: $1: $2: status $6 ($3 wanted), $(wc -c < "$work/out") bytes out," \
    "'$(head -c 200 "$work/err")' on standard error" >&2
  status=1
}
for row in "${models[@]}"; do
  read -r model widest <<< "$row"
  echo "processor checks: $model runs the builds up to $widest"
  ran=0
  run "$model" program || ran=$?
  expect "$model" program 0 "$work/want" "" $ran
  beyond=0
  for each in "${builds[@]}"; do
    ran=0
    run "$model" "program-$each" || ran=$?
    if [ $beyond = 0 ]; then
      expect "$model" "program-$each" 0 "$work/want" "" $ran
    else
      expect "$model" "program-$each" 1 /dev/null "program: this processor cannot run the $each pair loops" $ran
    fi
    [ "$each" != "$widest" ] || beyond=1
  done
  [ $beyond = 1 ] || { echo "processor checks: $model: no build $widest" >&2; status=1; }
done
exit $status
