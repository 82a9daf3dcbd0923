#!/usr/bin/env bash
# Each make target, on a machine without its tools, stops before it
# configures or builds anything, with a message that names the Debian
# packages to install. The tools are hidden behind a PATH that holds only
# what make and the checks themselves run, cmake among it, so that a target
# that checked late would begin a build; GoogleTest behind a GTEST_HEADER
# that is not there.
# Usage: tests/tools_test.sh SOURCE_DIR
set -euo pipefail
source=$1
factor=${PROGRAM_TEST_TIME_FACTOR:?ctest sets it: see tests/CMakeLists.txt}
work=$(mktemp -d /tmp/program-tools.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in bash sh make cmake sort paste id; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done

# The packages that each target must name, as the README's requirements
# give them (GNU time stays: make bench looks for it at /usr/bin/time).
cases=(
  "run: g++"
  "install: g++"
  "test: libgtest-dev dc"
  "test-sanitize: libgtest-dev dc"
  "cross: g++-s390x-linux-gnu g++-aarch64-linux-gnu qemu-user-static file qemu-system-misc qemu-system-arm cpio"
  "sweep: libgtest-dev"
  "lint: cppcheck clang-tidy mandoc groff-base libgtest-dev"
  "fuzz: afl++ clang libgtest-dev"
  "bench: hyperfine gnuplot-nox valgrind"
  "count: valgrind"
  "format-check: clang-format"
  "package: dpkg-dev debhelper lintian"
)
status=0
for c in "${cases[@]}"; do
  target=${c%%:*}
  build=$work/build-$target
  # A target that got as far as a build is stopped: the folder tells.
  if timeout $((60 * factor)) env -i PATH="$work/bin" GTEST_HEADER="$work/none/gtest.h" PROGRAM_NO_INSTALL=1 \
    make -C "$source" "$target" BUILD="$build" >"$work/out" 2>"$work/err"; then
    echo "make $target ran without its tools" >&2
    status=1
  fi
  if [ -e "$build" ]; then
    echo "make $target began a build before it named what is missing:" >&2
    cat "$work/err" >&2
    status=1
  fi
  for package in ${c#*:}; do
    if ! grep -q -- "install .*[ (]$package[ )]" "$work/err"; then
      echo "make $target does not name $package:" >&2
      cat "$work/err" >&2
      status=1
    fi
  done
done
[ $status = 0 ] && echo "${#cases[@]} targets check their tools first"
exit $status
