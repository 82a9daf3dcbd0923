#!/usr/bin/env bash
# The program and its forced implementations, as built here for any x86-64, on
# x86-64 processors older than this one, under qemu-user: one without AVX2
# (Nehalem) and one without SSE4 (core2duo), from tests/x86_models.sh. The
# reference comparisons of the layouts and the fuzz seeds run against the
# program and against each forced implementation whose processor flags
# (src/pair_loops/implementations.txt) the model has; an instruction that the model
# lacks anywhere but in the unit of an implementation that needs it, where the
# processor is known to have it, ends a run with SIGILL and fails them.
# (tests/processor_checks.sh checks which implementations each model runs, and that
# the others refuse.)
# Usage: tests/older_x86.sh BUILD_DIR
set -euo pipefail
build=$1
[ "$(uname -m)" = x86_64 ] || { echo "older x86-64: not an x86-64 machine, nothing to run"; exit 0; }
emulator=$(command -v qemu-x86_64-static || command -v qemu-x86_64) ||
  { echo "older x86-64: qemu-x86_64-static not found (apt-get install qemu-user-static)" >&2; exit 1; }
program=$(realpath "$build/program")
. "$(dirname "$0")/x86_models.sh"
status=0
for cpu in "${older_x86_models[@]}"; do
  echo "older x86-64: $cpu"
  export QEMU_CPU=$cpu
  runs=$(x86_implementations_on "$(x86_lacks "$cpu")" | awk 'NF == 1' | paste -sd '|')
  echo "older x86-64: $cpu: the program, and the forced implementations among $runs"
  PROGRAM_UNDER_TEST=$program PROGRAM_EMULATOR=$emulator DIFFERENTIAL_ONE_WAY=1 \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600 \
    -R "^(layouts\.|fuzz_seeds_match|($runs)/(layouts|fuzz_seeds))" || status=1
done
exit $status
