#!/usr/bin/env bash
# Makes sure that the tools the tests need are here: installs what is
# missing with apt-get when run as root, as on a fresh CI machine, and
# otherwise stops with one line that names the packages to install. It
# never installs inside a Debian package build (dpkg-buildpackage exports
# DEB_BUILD_ARCH and DEB_HOST_ARCH), where the build dependencies are all
# there is, nor when PROGRAM_NO_INSTALL=1. GoogleTest is looked for at
# GTEST_HEADER, which the Makefile sets. TARGET cross-package is
# tests/cross_package_test.sh's: the arm64 cross build of the package.
# Usage: tests/require.sh TARGET (the make target, for the messages)
set -euo pipefail
target=$1

missing=()
architectures=()
installed() { [ "$(dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
library() { /sbin/ldconfig -p | grep "^[[:space:]]$1 " >/dev/null; }

# What make test runs the program with.
test_tools() {
  [ -f "${GTEST_HEADER:?the Makefile sets it}" ] || missing+=(libgtest-dev)
  command -v dc >/dev/null || missing+=(dc)
  # The check that the program's filter lets every call of a run through
  # (x86-64 only, where the program confines itself), and that it still
  # ends normally under the wrappers and with the libraries that users run
  # it with: nocache, jemalloc, tcmalloc's CPU profiler (libprofiler).
  if [ "$(uname -m)" = x86_64 ]; then
    command -v strace >/dev/null || missing+=(strace)
    command -v fakeroot >/dev/null || missing+=(fakeroot)
    command -v faketime >/dev/null || missing+=(faketime)
    command -v nocache >/dev/null || missing+=(nocache)
    library libjemalloc.so.2 || missing+=(libjemalloc2)
    library libprofiler.so.0 || missing+=(libgoogle-perftools4)
  fi
}

# The cross build of the package for arm64, as a distribution builds it:
# the foreign architecture, the cross tool chain, the C library whose
# shlibs dh_shlibdeps reads the package's dependencies from, and qemu-user
# and file to run and tell the program built. Never g++-multilib: on
# Debian 12 it conflicts with the cross compilers that make cross needs.
cross_package_tools() {
  dpkg --print-foreign-architectures | grep -qx arm64 || architectures+=(arm64)
  installed crossbuild-essential-arm64 || missing+=(crossbuild-essential-arm64)
  installed libc6:arm64 || missing+=(libc6:arm64)
  command -v qemu-aarch64-static >/dev/null || missing+=(qemu-user-static)
  command -v file >/dev/null || missing+=(file)
  command -v dpkg-buildpackage >/dev/null || missing+=(dpkg-dev)
  command -v dh >/dev/null || missing+=(debhelper)
}

# make cross's own: the cross compilers, qemu-user and file for the
# tests under qemu-user; for tests/vm.sh's virtual machines qemu-system,
# cpio for their initramfs, and the architectures whose archives hold
# their kernels and busybox-static, known to apt (tests/vm.sh --packages
# names them).
cross_tools() {
  local compilers=0 arch
  command -v s390x-linux-gnu-g++ >/dev/null || { missing+=(g++-s390x-linux-gnu) && compilers=1; }
  command -v aarch64-linux-gnu-g++ >/dev/null || { missing+=(g++-aarch64-linux-gnu) && compilers=1; }
  command -v qemu-s390x-static >/dev/null || missing+=(qemu-user-static)
  command -v qemu-aarch64-static >/dev/null || missing+=(qemu-user-static)
  command -v file >/dev/null || missing+=(file)
  command -v qemu-system-s390x >/dev/null || missing+=(qemu-system-misc)
  command -v qemu-system-aarch64 >/dev/null || missing+=(qemu-system-arm)
  command -v cpio >/dev/null || missing+=(cpio)
  # On Debian 12 g++-multilib conflicts with the cross compilers:
  # installing it removed them, and installing them would remove it.
  if [ $compilers = 1 ] && installed g++-multilib; then
    echo "make $target: a cross compiler is missing, and g++-multilib, installed, conflicts with them" \
      "(installing it removed them): apt-get remove g++-multilib, then apt-get install" \
      "g++-s390x-linux-gnu g++-aarch64-linux-gnu" >&2
    exit 1
  fi
  # An architecture added but not yet in apt's lists is added again, for
  # the apt-get update after it.
  local packages=()
  mapfile -t packages < <("$(dirname "$0")/vm.sh" --packages | tr ' ' '\n')
  apt-cache show "${packages[@]}" >/dev/null 2>&1 && return
  for arch in $(printf '%s\n' "${packages[@]#*:}" | sort -u); do architectures+=("$arch"); done
}

if [ "$target" = cross-package ]; then
  cross_package_tools
  who=tests/cross_package_test.sh
else
  test_tools
  [ "$target" != cross ] || cross_tools
  who="make $target"
fi
[ ${#missing[@]} -eq 0 ] || mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
[ ${#missing[@]} -eq 0 ] && [ ${#architectures[@]} -eq 0 ] && exit 0

may_install() {
  [ "${PROGRAM_NO_INSTALL:-}" != 1 ] && [ -z "${DEB_BUILD_ARCH:-}${DEB_HOST_ARCH:-}" ] &&
    [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null
}
# The arm64 C library goes in at the version of the machine's own, where
# the archive still has it, so that the machine's is not upgraded with it
# (the two must match).
pinned=()
for package in "${missing[@]}"; do
  case $package in
    libc6:*) pinned+=("$package=$(dpkg-query -W -f '${Version}' libc6)") ;;
    *) pinned+=("$package") ;;
  esac
done
if may_install; then
  echo "$who: installing ${missing[*]}${architectures[*]:+ (architecture ${architectures[*]})}" >&2
  export DEBIAN_FRONTEND=noninteractive
  {
    for arch in "${architectures[@]}"; do dpkg --add-architecture "$arch"; done
    apt-get update
    # Nothing is removed: a package that would go stops the install.
    apt-get install -y --no-remove "${pinned[@]}" || apt-get install -y --no-remove "${missing[@]}"
  } >&2
  exit 0
fi
add=""
for arch in "${architectures[@]}"; do add+="dpkg --add-architecture $arch && apt-get update && "; done
echo "$who: missing test tools: install the Debian packages ${missing[*]} (${add}apt-get install ${missing[*]})" >&2
exit 1
