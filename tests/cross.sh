#!/usr/bin/env bash
# Cross-builds the program, its narrower implementations forced, and the unit
# tests, statically, for s390x
# (big-endian) and aarch64 with Debian's cross compilers and GoogleTest
# built from Debian's sources; runs the tests of BUILD_DIR against each
# program under qemu-user, named by PROGRAM_EMULATOR, and each arch's unit
# tests under qemu-user too. make cross scales the tests' time limits for
# the emulator (PROGRAM_TEST_TIME_FACTOR, see tests/CMakeLists.txt).
# Usage: tests/cross.sh BUILD_DIR [CMAKE_OPTION...]
set -euo pipefail
build=$1
shift
arches=(s390x aarch64)
gtest_source=/usr/src/googletest
for arch in "${arches[@]}"; do
  if ! command -v "$arch-linux-gnu-g++" >/dev/null ||
    ! command -v "qemu-$arch-static" "qemu-$arch" >/dev/null; then
    echo "cross: $arch-linux-gnu-g++ or qemu-$arch-static not found" \
      "(apt-get install g++-$arch-linux-gnu qemu-user-static)" >&2
    exit 1
  fi
done
[ -f "$gtest_source/CMakeLists.txt" ] || {
  echo "cross: GoogleTest's sources not found in $gtest_source (apt-get install googletest)" >&2
  exit 1
}
# qemu-user-static starts a third faster than the dynamically linked
# qemu-user: each run of the program is a new emulator.
emulator_of() { command -v "qemu-$1-static" || command -v "qemu-$1"; }
# Builds and tests one machine's program. The program's own implementation is the
# word implementation on s390x and the NEON implementation on aarch64. A run under qemu costs
# much, so each stress input runs one way only, from a file or a pipe as
# its seed says; the unit tests (and the cheap sweeps, which take each
# implementation's classifier byte by byte) run apart, built for the machine (the
# emulator lists them for ctest as they are built), but for the tests of
# the kernel's filter, which qemu-user refuses: tests/vm.sh runs them, and
# the program confined, in a real kernel, from the programs built here. The machine's narrower implementations, forced (the word implementation on
# aarch64), go through the reference comparisons of forced implementations; the
# stress shards, the same comparison on more inputs, run for the program's
# own.
cross_test() {  # arch
  local arch=$1 dir=$build-$1 emulator status=0
  emulator=$(emulator_of "$arch")
  CROSS_JOBS=1 tests/cross-build.sh "$arch" "$build" "program program-implementations program-narrowed unit_tests" -DPROGRAM_TESTS=ON \
    -DPROGRAM_GTEST_SOURCE="$gtest_source" -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "${options[@]}" || return 1
  echo "cross: $arch: $(file -b "$dir/program" | cut -d, -f1-2), under $(basename "$emulator")"
  PROGRAM_UNDER_TEST=$(realpath "$dir/program") PROGRAM_EMULATOR=$emulator DIFFERENTIAL_ONE_WAY=1 \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" \
    -LE 'implementations|unit|confined' || status=1
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" -L unit -E '^confine\.' || status=1
  local narrower
  narrower=$(sed -n 's/^PROGRAM_NARROWER_IMPLEMENTATIONS:INTERNAL=//p' "$dir/CMakeCache.txt" | tr ';' '|')
  if [ -n "$narrower" ]; then
    PROGRAM_UNDER_TEST=$(realpath "$dir/program") PROGRAM_EMULATOR=$emulator \
      ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" \
      -L implementations -R "^($narrower)/(layouts|fuzz_seeds)" || status=1
  fi
  return $status
}

# The machines side by side, each compiling one source at a time, so that
# one's tests run while the other still builds; each one's output is shown
# whole once it is done. Each runs as many tests at once as there are
# cores: while one compiles, the other's tests have them nearly all.
options=("$@")
jobs=$(nproc)
work=$(mktemp -d /tmp/program-cross.XXXXXX)
trap 'rm -rf "$work"' EXIT
pids=()
for arch in "${arches[@]}"; do
  cross_test "$arch" >"$work/$arch.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!arches[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$work/${arches[$i]}.log"
done
exit $status
