#!/usr/bin/env bash
# Installs into a staging folder and builds the Debian package, then runs
# the installed and the unpacked program on the example input, checks that
# the manual page and the copyright file came along, and has lintian check
# the package against Debian policy: no error and no warning.
# Usage: tests/package_test.sh BUILD_DIR [MAKE_VARIABLE=VALUE...]
set -euo pipefail
build=$1
shift
stage=$(mktemp -d /tmp/program-package.XXXXXX)
trap 'rm -rf "$stage"' EXIT
expected=$("$build/program" < examples/two-cases.txt)

fail() { echo "package test: $*" >&2; exit 1; }
command -v lintian >/dev/null || fail "lintian not found (apt-get install lintian)"

make --no-print-directory install BUILD="$build" "$@" DESTDIR="$stage/install" PREFIX=/usr/local >/dev/null 2>&1
[ -f "$stage/install/usr/local/share/man/man1/program.1.gz" ] || fail "make install left no manual page"
[ "$("$stage/install/usr/local/bin/program" < examples/two-cases.txt)" = "$expected" ] ||
  fail "the installed program writes something else"

rm -f "$build"/program_*.deb
make --no-print-directory package BUILD="$build" "$@" >/dev/null 2>"$stage/cpack.log" ||
  { cat "$stage/cpack.log" >&2; fail "make package failed"; }
deb=$(ls "$build"/program_*.deb)
dpkg-deb -x "$deb" "$stage/deb"
[ -f "$stage/deb/usr/share/man/man1/program.1.gz" ] || fail "$deb has no manual page"
[ -f "$stage/deb/usr/share/doc/program/copyright" ] || fail "$deb has no copyright file"
[ "$("$stage/deb/usr/bin/program" < examples/two-cases.txt)" = "$expected" ] ||
  fail "the packaged program writes something else"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "$deb names no dependencies"
# lintian warns that it runs as root, which CI does; that line is no tag.
lintian --no-tag-display-limit "$deb" > "$stage/lintian.log" 2>&1 || true
if grep -E '^(E|W): ' "$stage/lintian.log" >&2; then fail "lintian finds fault with $deb"; fi
echo "package test: $(basename "$deb") installs, runs and is lintian-clean"
