#!/usr/bin/env bash
# Cross-builds the Debian package for arm64 as a distribution's cross
# builder does (dpkg-buildpackage -aarm64 -Pcross,nocheck, with the nocheck
# option that goes with the profile), in a scratch copy of the source tree,
# so that nothing is written beside it; checks that the .deb is arm64's and
# its program an AArch64 executable; then runs that program under qemu-user
# against the program of BUILD_DIR, built here, on the example, the layouts
# of other tools, options and errors: the same bytes on standard output and
# on standard error, the same status. tests/require.sh installs (as root)
# or names what it needs.
# Usage: tests/cross_package_test.sh BUILD_DIR [MAKE_VARIABLE=VALUE...]
set -euo pipefail
build=$1
shift
arch=arm64
emulator=qemu-aarch64-static
# The arm64 C library that the cross tool chain brings, for qemu's loader.
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
limit=$((60 * ${PROGRAM_TEST_TIME_FACTOR:-1}))
fail() { echo "cross package test: $*" >&2; exit 1; }

tests/require.sh cross-package
make --no-print-directory program BUILD="$build" "$@" 2>/dev/null || fail "make program failed"
native=$(realpath "$build/program")
scratch=$(mktemp -d /tmp/program-cross-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
tests/copy-source.sh "$scratch/source"

start=$SECONDS
(cd "$scratch/source" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a"$arch" -Pcross,nocheck -us -uc -b -j2) >"$scratch/build.log" 2>&1 ||
  { tail -n 40 "$scratch/build.log" >&2; fail "the cross build failed"; }
seconds=$((SECONDS - start))
debs=("$scratch"/program_*_"$arch".deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "the cross build made no program_*_$arch.deb"
dpkg-deb -I "$deb" | grep -qx " Architecture: $arch" || fail "$(basename "$deb") is not for $arch:"$'\n'"$(dpkg-deb -I "$deb")"
dpkg-deb -x "$deb" "$scratch/root"
program=$scratch/root/usr/bin/program
machine=$(file -b "$program")
[[ $machine == *"ARM aarch64"* ]] || fail "its /usr/bin/program is $machine"

# Runs NAME: INPUT (printf's %b escapes) with ARGS on both programs.
runs=0
compare() {  # NAME INPUT ARGS...
  local name=$1 input=$2 status
  shift 2
  printf '%b' "$input" >"$scratch/in"
  for side in native cross; do
    status=0
    if [ $side = native ]; then
      timeout "$limit" "$native" "$@" <"$scratch/in" >"$scratch/$side.out" 2>"$scratch/$side.err" || status=$?
    else
      timeout "$limit" "$emulator" "$program" "$@" <"$scratch/in" >"$scratch/$side.out" 2>"$scratch/$side.err" ||
        status=$?
    fi
    echo "$status" >"$scratch/$side.status"
  done
  for what in out err status; do
    cmp -s "$scratch/native.$what" "$scratch/cross.$what" ||
      fail "$name: the arm64 program's $what differs:"$'\n'"$(diff "$scratch/native.$what" "$scratch/cross.$what" | head -n 20)"
  done
  runs=$((runs + 1))
}

# Pairs enough for the NEON loops to take over, in a layout of each kind.
pairs() {  # COUNT FORMAT
  awk -v n="$1" -v format="$2" 'BEGIN {
    x = 12345; printf "%d\n", n
    for (i = 0; i < n; i++) {
      x = (x * 1103515245 + 12345) % 4294967296; a = x - 2147483648
      x = (x * 1103515245 + 12345) % 4294967296; b = x - 2147483648
      printf format, a, b
    }
    printf "0\n" }'
}
compare "the example" "$(cat examples/two-cases.txt)"
compare "wide" "$(pairs 3000 '%d %d\n')"
compare "crlf" "$(pairs 3000 '%d %d\r\n')"
compare "plus signs, zeros" "$(pairs 3000 '+%d\t%05d\n')"
compare "right-aligned" "$(pairs 3000 '%40d%40d\n')"
compare "one pair a case" "$(pairs 1 '%d %d\n' | sed '$d'; for i in $(seq 2000); do echo "1 $i -$i"; done; echo 0)"
compare "limits" "3 2147483647 -2147483648 -2147483648 2147483647 -000 +0000000007 0"
compare "a negative count" "-7 0"
compare "input ended in a case" "3 1 5 3"
compare "no terminating 0" "1 1 5"
compare "a bad token" "2 1 5 3 x\\x01 0"
compare "out of range" "1 1 2147483648 0"
compare "--help" "" --help
compare "--version" "" --version
compare "--bogus" "" --bogus
compare "an operand" "" cases.txt
echo "cross package test: $(basename "$deb") built in $seconds s, its program ($(cut -d, -f1-2 <<<"$machine")) as the native one on $runs runs under $emulator"
