#!/usr/bin/env bash
# Cross-builds the program, its narrower builds forced, and the unit
# tests, statically, for s390x
# (big-endian) and aarch64 with Debian's cross compilers and GoogleTest
# built from Debian's sources; runs the tests of BUILD_DIR against each
# program under qemu-user, named by PROGRAM_EMULATOR, and each arch's unit
# tests under qemu-user too.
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
# Each build compiles one source at a time, on one core: the two go side
# by side. The emulator lists the unit tests for ctest as they are built,
# and runs them.
pids=()
for arch in "${arches[@]}"; do
  CROSS_JOBS=1 tests/cross-build.sh "$arch" "$build" "program program-builds unit_tests" -DPROGRAM_TESTS=ON \
    -DPROGRAM_GTEST_SOURCE="$gtest_source" -DCMAKE_CROSSCOMPILING_EMULATOR="$(emulator_of "$arch")" "$@" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
status=0
for arch in "${arches[@]}"; do
  dir=$build-$arch
  emulator=$(emulator_of "$arch")
  echo "cross: $arch: $(file -b "$dir/program" | cut -d, -f1-2), under $(basename "$emulator")"
  # The program's own build: the word build on s390x, the NEON build on
  # aarch64. A run under qemu costs much, so each stress input runs one way
  # only, from a file or a pipe as its seed says; the unit tests run apart,
  # built for the machine, and only x86-64 has the confinement.
  PROGRAM_UNDER_TEST=$(realpath "$dir/program") PROGRAM_EMULATOR=$emulator DIFFERENTIAL_ONE_WAY=1 \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 --timeout 600 \
    -LE 'builds|unit|confined' || status=1
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j2 --timeout 600 -L unit || status=1
  # The machine's narrower builds, forced (the word build on aarch64),
  # through the reference comparisons of forced builds; the stress shards,
  # the same comparison on more inputs, run for the program's own.
  narrower=$(sed -n 's/^PROGRAM_NARROWER_BUILDS:INTERNAL=//p' "$dir/CMakeCache.txt" | tr ';' '|')
  if [ -n "$narrower" ]; then
    PROGRAM_UNDER_TEST=$(realpath "$dir/program") PROGRAM_EMULATOR=$emulator \
      ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 --timeout 600 \
      -L builds -R "^($narrower)/(layouts|fuzz_seeds)" || status=1
  fi
done
exit $status
