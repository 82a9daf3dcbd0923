#!/usr/bin/env bash
# Cross-builds the program, statically, for s390x (big-endian) and aarch64
# with Debian's cross compilers, and runs the tests of BUILD_DIR against
# each under qemu-user, named by PROGRAM_EMULATOR.
# Usage: tests/cross.sh BUILD_DIR [CMAKE_OPTION...]
set -euo pipefail
build=$1
shift
arches=(s390x aarch64)
for arch in "${arches[@]}"; do
  if ! command -v "$arch-linux-gnu-g++" >/dev/null ||
    ! command -v "qemu-$arch-static" "qemu-$arch" >/dev/null; then
    echo "cross: $arch-linux-gnu-g++ or qemu-$arch-static not found" \
      "(apt-get install g++-$arch-linux-gnu qemu-user-static)" >&2
    exit 1
  fi
done
# Each build compiles one source, on one core: the two go side by side.
pids=()
for arch in "${arches[@]}"; do
  tests/cross-build.sh "$arch" "$build" program "$@" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
status=0
for arch in "${arches[@]}"; do
  dir=$build-$arch
  # qemu-user-static starts a third faster than the dynamically linked
  # qemu-user: each run of the program is a new emulator.
  emulator=$(command -v "qemu-$arch-static" || command -v "qemu-$arch")
  echo "cross: $arch: $(file -b "$dir/program" | cut -d, -f1-2), under $(basename "$emulator")"
  # The program's own build: the word build on s390x, the NEON build on
  # aarch64. A run under qemu costs much, so each stress input runs one way
  # only, from a file or a pipe as its seed says; the unit tests run no
  # program.
  PROGRAM_UNDER_TEST=$(realpath "$dir/program") PROGRAM_EMULATOR=$emulator DIFFERENTIAL_ONE_WAY=1 \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 --timeout 600 \
    -LE 'builds|unit' || status=1
done
exit $status
