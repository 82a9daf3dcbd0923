#!/usr/bin/env bash
# Runs the package's own tests of the installed program (debian/tests, as
# Debian's CI runs them) on DEB, under autopkgtest's null runner, from a
# copy of the source tree. The null runner installs DEB on this machine,
# with what its tests depend on: the package is purged again afterwards,
# unless it was installed before (it is then left at DEB's version). Where
# autopkgtest is missing, or the caller is not root (the runner installs
# the package), the tests are left out and a line says so.
# Usage: tests/autopkgtest.sh DEB
set -euo pipefail
deb=$(realpath "$1")
command -v autopkgtest >/dev/null || {
  echo "autopkgtest: not installed: debian/tests not run (apt-get install autopkgtest)" >&2
  exit 0
}
[ "$(id -u)" -eq 0 ] || {
  echo "autopkgtest: not root: debian/tests not run (the null runner installs the package)" >&2
  exit 0
}
package=$(dpkg-deb -f "$deb" Package)
before=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null || true)
work=$(mktemp -d /tmp/program-autopkgtest.XXXXXX)
cleanup() {
  [ "$before" = installed ] || dpkg --purge "$package" >&2
  rm -rf "$work"
}
trap cleanup EXIT
"$(dirname "$0")/copy-source.sh" "$work/source"
start=$SECONDS
autopkgtest "$deb" "$work/source" -- null >&2
echo "autopkgtest: debian/tests passed on $(basename "$deb") in $((SECONDS - start)) s" >&2
[ "$before" != installed ] || echo "autopkgtest: $package was installed before: left at $(dpkg-deb -f "$deb" Version)" >&2
