#!/usr/bin/env bash
# Makes sure that the tools the tests need are here: installs what is
# missing with apt-get when run as root, as on a fresh CI machine, and
# otherwise stops with one line that names the packages to install. It
# never installs inside a Debian package build (dpkg-buildpackage exports
# DEB_BUILD_ARCH and DEB_HOST_ARCH), where the build dependencies are all
# there is, nor when PROGRAM_NO_INSTALL=1. GoogleTest is looked for at
# GTEST_HEADER, which the Makefile sets.
# Usage: tests/require.sh TARGET (the make target, for the messages)
set -euo pipefail
target=$1

missing=()
[ -f "${GTEST_HEADER:?the Makefile sets it}" ] || missing+=(libgtest-dev)
command -v dc >/dev/null || missing+=(dc)
# The check that the program's filter lets every call of a run through
# (x86-64 only, where the program confines itself), and that it still
# ends normally under the wrappers that users run it under.
if [ "$(uname -m)" = x86_64 ]; then
  command -v strace >/dev/null || missing+=(strace)
  command -v fakeroot >/dev/null || missing+=(fakeroot)
  command -v faketime >/dev/null || missing+=(faketime)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

may_install() {
  [ "${PROGRAM_NO_INSTALL:-}" != 1 ] && [ -z "${DEB_BUILD_ARCH:-}${DEB_HOST_ARCH:-}" ] &&
    [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null
}
if may_install; then
  echo "make $target: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update && apt-get install -y "${missing[@]}"; } >&2
  exit 0
fi
echo "make $target: missing test tools: install the Debian packages ${missing[*]} (apt-get install ${missing[*]})" >&2
exit 1
