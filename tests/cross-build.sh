#!/usr/bin/env bash
# Builds TARGETS of the project for ARCH with Debian's cross compiler, in
# BUILD_DIR-ARCH, linked statically, so that qemu-user runs them with
# nothing of that machine installed.
# CROSS_JOBS (2 by default) sets how many compile at once.
# Usage: tests/cross-build.sh ARCH BUILD_DIR "TARGET..." [CMAKE_OPTION...]
set -euo pipefail
arch=$1
dir=$2-$1
targets=$3
shift 3
command -v "$arch-linux-gnu-g++" >/dev/null || {
  echo "cross-build: $arch-linux-gnu-g++ not found (apt-get install g++-$arch-linux-gnu)" >&2
  exit 1
}
# A folder configured before keeps its settings (make cross's, with the
# tests, for make count's) but for those given here.
defaults=(-DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_EXE_LINKER_FLAGS=-static -DPROGRAM_TESTS=OFF)
[ ! -f "$dir/CMakeCache.txt" ] || defaults=()
cmake -S . -B "$dir" "${defaults[@]}" "$@" >/dev/null
# shellcheck disable=SC2086  # the targets are words
cmake --build "$dir" --target $targets -j"${CROSS_JOBS:-2}" >&2
