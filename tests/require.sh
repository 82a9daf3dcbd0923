#!/usr/bin/env bash
# Makes sure that the tools the tests need are here: installs what is
# missing with apt-get when run as root, as on a fresh CI machine, and
# otherwise stops with one line that names the packages to install. It
# never installs inside a Debian package build (dpkg-buildpackage exports
# DEB_BUILD_ARCH and DEB_HOST_ARCH), where the build dependencies are all
# there is, nor when PROGRAM_NO_INSTALL=1.
set -euo pipefail

missing=()
have_header() { [ -f "/usr/include/$1" ] || [ -f "/usr/local/include/$1" ]; }
have_header gtest/gtest.h || missing+=(libgtest-dev)
command -v dc >/dev/null || missing+=(dc)
# The check that the program's filter lets every call of a run through
# (x86-64 only, where the program confines itself).
[ "$(uname -m)" != x86_64 ] || command -v strace >/dev/null || missing+=(strace)
[ ${#missing[@]} -eq 0 ] && exit 0

may_install() {
  [ "${PROGRAM_NO_INSTALL:-}" != 1 ] && [ -z "${DEB_BUILD_ARCH:-}${DEB_HOST_ARCH:-}" ] &&
    [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null
}
if may_install; then
  echo "make test: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update && apt-get install -y "${missing[@]}"; } >&2
  exit 0
fi
echo "make test: missing test tools: install the Debian packages ${missing[*]} (apt-get install ${missing[*]})" >&2
exit 1
