#!/usr/bin/env bash
# Cross-builds the program, statically, for s390x (big-endian) and aarch64
# with Debian's cross compilers, and runs the tests of BUILD_DIR against
# each under qemu-user, through a wrapper named by PROGRAM_UNDER_TEST.
# Usage: tests/cross.sh BUILD_DIR [CMAKE_OPTION...]
set -euo pipefail
build=$1
shift
status=0
for arch in s390x aarch64; do
  for tool in "$arch-linux-gnu-g++" "qemu-$arch"; do
    if ! command -v "$tool" >/dev/null; then
      echo "cross: $tool not found (apt-get install g++-$arch-linux-gnu qemu-user)" >&2
      exit 1
    fi
  done
  dir=$build-$arch
  cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_EXE_LINKER_FLAGS=-static -DPROGRAM_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" --target program -j2 >&2
  wrapper=$(realpath "$dir")/program-under-qemu
  printf '#!/bin/sh\nexec qemu-%s %s "$@"\n' "$arch" "$(realpath "$dir/program")" > "$wrapper"
  chmod +x "$wrapper"
  echo "cross: $arch: $(file -b "$dir/program" | cut -d, -f1-2)"
  # The word build is the only one there, and the program's own. A run
  # under qemu costs much, so each stress input runs one way only, from a
  # file or a pipe as its seed says.
  PROGRAM_UNDER_TEST=$wrapper DIFFERENTIAL_ONE_WAY=1 \
    ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 -LE builds || status=1
done
exit $status
