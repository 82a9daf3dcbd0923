#!/usr/bin/env bash
# make sweep: the sweeps of tests/sweep.cpp, which the Makefile has built
# in BUILD_DIR, on every core. With ARCH, the same built for that machine
# (statically, in BUILD_DIR-ARCH, by tests/cross-build.sh) and run under
# qemu-user, which runs them tens of times slower: sampled, 1 chunk in
# SWEEP_SAMPLE (64 by default) of the parts too long to take whole, with
# every chunk at a limit; the output states the sample of each part.
# SWEEP_ARGS goes to the sweep program (see its --list).
# Usage: tests/sweep.sh BUILD_DIR [ARCH [CMAKE_OPTION...]]
set -euo pipefail
build=$1
arch=${2:-}
shift $(($# < 2 ? $# : 2))
# shellcheck disable=SC2206  # the arguments are words
args=(${SWEEP_ARGS:-})
if [ -z "$arch" ]; then
  exec "$build/tests/sweep" "${args[@]}"
fi
gtest_source=/usr/src/googletest
emulator=$(command -v "qemu-$arch-static" || command -v "qemu-$arch") || {
  echo "sweep: qemu-$arch-static not found (apt-get install qemu-user-static)" >&2
  exit 1
}
[ -f "$gtest_source/CMakeLists.txt" ] || {
  echo "sweep: GoogleTest's sources not found in $gtest_source (apt-get install googletest)" >&2
  exit 1
}
# The folder of make cross, with its settings: the sweep program is one of
# the tests' targets.
tests/cross-build.sh "$arch" "$build" sweep -DPROGRAM_TESTS=ON -DPROGRAM_GTEST_SOURCE="$gtest_source" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@"
echo "sweep: $arch, under $(basename "$emulator")"
exec "$emulator" "$build-$arch/tests/sweep" --sample "${SWEEP_SAMPLE:-64}" "${args[@]}"
