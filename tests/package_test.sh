#!/usr/bin/env bash
# Installs into a staging folder and uninstalls again, then builds the
# Debian package with make package and checks it: the files it holds, the
# unpacked program's listing, version, hardening and confinement (on
# x86-64, as for the installed one), the flags its source was compiled
# with, its dependencies, that the source tree is left clean,
# that lintian finds no error and no warning (make package fails
# otherwise), and, as root, that the tests of the installed program
# (debian/tests) passed under autopkgtest and the package was purged
# again. With DEB_BUILD_OPTIONS=nocheck, as CI sets it once make test
# has run the same tests, the package build neither builds nor runs them.
# Usage: tests/package_test.sh BUILD_DIR [MAKE_VARIABLE=VALUE...]
set -euo pipefail
build=$1
shift
stage=$(mktemp -d /tmp/program-package.XXXXXX)
trap 'rm -rf "$stage"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }
tools=(lintian:lintian hardening-check:devscripts dpkg-buildpackage:dpkg-dev dh:debhelper)
x86_64=$([ "$(uname -m)" = x86_64 ] && echo 1 || true)
[ -z "$x86_64" ] || tools+=(strace:strace)
# make package runs autopkgtest as root only: its null runner installs the
# package.
root=$([ "$(id -u)" -eq 0 ] && echo 1 || true)
[ -z "$root" ] || tools+=(autopkgtest:autopkgtest)
status_of_package() { dpkg-query -W -f '${db:Status-Status}' program 2>/dev/null || true; }
was=$(status_of_package)
for tool in "${tools[@]}"; do
  command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} not found (apt-get install ${tool#*:})"
done

# On x86-64 the program installs its seccomp filter, for every thread,
# before it reads its input.
confined() {
  [ -z "$x86_64" ] && return 0
  strace -qq -e trace=seccomp -o "$stage/seccomp" "$1" < examples/two-cases.txt >/dev/null &&
    grep -q '^seccomp(SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, .*) = 0$' "$stage/seccomp"
}

# /usr/local/bin is there before, as on Debian, and must stay; the
# directories that install makes must go with uninstall.
mkdir -p "$stage/install/usr/local/bin"
make --no-print-directory install BUILD="$build" "$@" DESTDIR="$stage/install" PREFIX=/usr/local >/dev/null 2>&1
expected=$("$build/program" < examples/two-cases.txt)
[ -f "$stage/install/usr/local/share/man/man1/program.1" ] || fail "make install left no manual page"
[ "$("$stage/install/usr/local/bin/program" < examples/two-cases.txt)" = "$expected" ] ||
  fail "the installed program writes something else"
confined "$stage/install/usr/local/bin/program" || fail "the installed program is not confined"
make --no-print-directory uninstall BUILD="$build" "$@" DESTDIR="$stage/install" PREFIX=/usr/local >/dev/null
left=$(cd "$stage/install" && find . -mindepth 1 | sort)
[ "$left" = "$(printf '%s\n' ./usr ./usr/local ./usr/local/bin)" ] ||
  fail "make uninstall left"$'\n'"$left"$'\n'"rather than the directories that were there before"

# What debhelper writes in the source tree, ignored by git or not, before
# and after the build.
tree() {
  git rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
  git status --porcelain --ignored --untracked-files=all -- debian 'obj-*'
}
before=$(tree)
rm -f "$build"/program_*.deb "$build"/program-dbgsym_*.deb "$build"/program_*.buildinfo "$build"/program_*.changes
make --no-print-directory package BUILD="$build" "$@" >/dev/null 2>"$stage/package.log" ||
  { tail -n 40 "$stage/package.log" >&2; fail "make package failed"; }
[ "$(tree)" = "$before" ] || fail "the package build left in the source tree:"$'\n'"$(diff <(echo "$before") <(tree))"
deb=$(ls "$build"/program_*.deb)
changes=$(ls "$build"/program_*.changes)

# Each file once, the manual page compressed by dh_compress: an install
# rule that debhelper duplicates shows up here.
dpkg-deb -x "$deb" "$stage/deb"
files=$(cd "$stage/deb" && find . ! -type d | sort)
want=$(printf '%s\n' ./usr/bin/program ./usr/share/doc/program/changelog.gz \
  ./usr/share/doc/program/copyright ./usr/share/lintian/overrides/program \
  ./usr/share/man/man1/program.1.gz)
[ "$files" = "$want" ] || fail "$deb holds"$'\n'"$files"$'\n'"rather than"$'\n'"$want"
# The copyright file carries the license text of LICENSE.
license=$(sed -n '/^License: Expat/,/^[^ ]/{/^ /p}' "$stage/deb/usr/share/doc/program/copyright" |
  sed -e 's/^ //' -e 's/^\.$//')
[ "$license" = "$(sed -n '/^Permission/,$p' LICENSE)" ] || fail "debian/copyright and LICENSE differ"

program=$stage/deb/usr/bin/program
[ "$("$program" < examples/two-cases.txt)" = "$expected" ] || fail "the packaged program writes something else"
confined "$program" || fail "the packaged program is not confined"
[ "$("$program" --version | head -n 1)" = "program $(dpkg-deb -f "$deb" Version)" ] ||
  fail "the packaged program's version is not the package's"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "$deb names no dependencies"

# The hardening of dpkg-buildflags, as the binary shows it. Fortify leaves
# no trace there: every call that has a checked variant is proven safe at
# compile time, so the compile line must show it instead, with the
# optimisation it needs. Bookworm's C library start files carry no
# control-flow marks, so no program linked against them has any. Stack
# clash protection shows as unknown, which does not fail: bookworm's
# dpkg-buildflags gives no -fstack-clash-protection.
hardening-check --quiet --nofortify --nocfprotection "$program" >&2 || fail "$deb lacks some hardening"
compile=$(grep -E -- '-o CMakeFiles/program_units\.dir/src/solve\.cpp\.o ' "$stage/package.log") ||
  fail "no compile line of src/solve.cpp in the package build's log"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
  grep -q -- " $flag " <<<"$compile" || fail "src/solve.cpp was compiled without $flag: $compile"
done
[ "$(grep -oE -- ' -O[0-9s]' <<<"$compile" | tail -n 1)" = " -O3" ] ||
  fail "src/solve.cpp was compiled without -O3 last: $compile"
! grep -q -- -march=native <<<"$compile" || fail "the package is built for this machine only"

installed=""
if [ -n "$root" ]; then
  installed=$(grep '^autopkgtest: debian/tests passed' "$stage/package.log") ||
    fail "make package ran no autopkgtest:"$'\n'"$(grep '^autopkgtest' "$stage/package.log")"
  [ "$was" = installed ] || [ "$(status_of_package)" != installed ] ||
    fail "autopkgtest left the package installed"
  installed="; ${installed#autopkgtest: }"
fi

# make package has had lintian check $changes: it fails on any error or
# warning.
echo "package test: $(basename "$deb") installs, runs, is hardened${x86_64:+ and confined} and lintian-clean$installed"
