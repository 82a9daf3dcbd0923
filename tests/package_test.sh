#!/usr/bin/env bash
# Installs into a staging folder and builds the Debian package, then runs
# the installed and the unpacked program on the example input and checks
# that the manual page came along.
# Usage: tests/package_test.sh BUILD_DIR [MAKE_VARIABLE=VALUE...]
set -euo pipefail
build=$1
shift
stage=$(mktemp -d /tmp/program-package.XXXXXX)
trap 'rm -rf "$stage"' EXIT
expected=$("$build/program" < examples/two-cases.txt)

fail() { echo "package test: $*" >&2; exit 1; }

make --no-print-directory install BUILD="$build" "$@" DESTDIR="$stage/install" PREFIX=/usr/local >/dev/null
[ -f "$stage/install/usr/local/share/man/man1/program.1" ] || fail "make install left no manual page"
[ "$("$stage/install/usr/local/bin/program" < examples/two-cases.txt)" = "$expected" ] ||
  fail "the installed program writes something else"

rm -f "$build"/program_*.deb
make --no-print-directory package BUILD="$build" "$@" >/dev/null 2>"$stage/cpack.log" ||
  { cat "$stage/cpack.log" >&2; fail "make package failed"; }
deb=$(ls "$build"/program_*.deb)
dpkg-deb -x "$deb" "$stage/deb"
[ -f "$stage/deb/usr/share/man/man1/program.1" ] || fail "$deb has no manual page"
[ "$("$stage/deb/usr/bin/program" < examples/two-cases.txt)" = "$expected" ] ||
  fail "the packaged program writes something else"
# A static program needs no libraries; a dynamic one must name them.
if readelf -d "$stage/deb/usr/bin/program" | grep -q NEEDED; then
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "$deb names no dependencies"
fi
echo "package test: $(basename "$deb") installs and runs"
