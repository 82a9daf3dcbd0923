#!/usr/bin/env bash
# The program and its forced builds, as built here for any x86-64, on
# x86-64 processors older than this one, under qemu-user: one without AVX2
# (Nehalem) and one without SSE4 (core2duo). The reference comparisons of
# the layouts and the fuzz seeds run against the program and against each
# forced build whose processor flags (src/pair_loops/builds.txt) the model
# has; an instruction that the model lacks anywhere but in the unit of a
# build that needs it, where the processor is known to have it, ends a run
# with SIGILL and fails them. Every build that needs a flag the model
# lacks must refuse, with its message.
# Usage: tests/older_x86.sh BUILD_DIR
set -euo pipefail
build=$1
[ "$(uname -m)" = x86_64 ] || { echo "older x86-64: not an x86-64 machine, nothing to run"; exit 0; }
emulator=$(command -v qemu-x86_64-static || command -v qemu-x86_64) ||
  { echo "older x86-64: qemu-x86_64-static not found (apt-get install qemu-user-static)" >&2; exit 1; }
program=$(realpath "$build/program")
twin=$build/program-unconfined
# The models, each with the flags of x86-64-v2 and -v3 (as /proc/cpuinfo
# names them) that qemu's model of it lacks.
models=(
  "Nehalem avx avx2 bmi1 bmi2 fma movbe"
  "core2duo sse4_1 sse4_2 popcnt avx avx2 bmi1 bmi2 fma movbe"
)
# The x86-64 builds, a line each: the name, then what it needs.
builds=$(awk '!/^#/ && ($2 == "any" || $2 == "x86_64") { gsub(",", " ", $4); sub(/^-$/, "", $4); print $1, $4 }' \
  "$(dirname "$0")/../src/pair_loops/builds.txt")
status=0
for model in "${models[@]}"; do
  read -r cpu lacks <<<"$model"
  echo "older x86-64: $cpu"
  export QEMU_CPU=$cpu
  runs=
  while read -r name needs; do
    missing=$(comm -12 <(tr ' ' '\n' <<<"$needs" | sort) <(tr ' ' '\n' <<<"$lacks" | sort) | paste -sd ' ')
    if [ -z "$missing" ]; then
      runs=$runs${runs:+|}$name
      continue
    fi
    refusal=$(echo 0 | PAIR_LOOPS_UNDER_TEST=$name "$emulator" "$twin" 2>&1) && status=1
    [ "$refusal" = "program: this processor cannot run the $name pair loops" ] ||
      { echo "older x86-64: $cpu lacks $missing: the $name build said '$refusal'" >&2; status=1; }
  done <<<"$builds"
  echo "older x86-64: $cpu: the program, and the forced builds among $runs"
  PROGRAM_UNDER_TEST=$program PROGRAM_EMULATOR=$emulator DIFFERENTIAL_ONE_WAY=1 \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" --timeout 600 \
    -R "^(layouts\.|fuzz_seeds_match|($runs)/(layouts|fuzz_seeds))" || status=1
done
exit $status
