#!/usr/bin/env bash
# Boots each ARCH's Debian kernel under qemu-system (emulated: no KVM for
# another architecture) with an initramfs of the static programs that
# make cross built in BUILD_DIR-ARCH, a static busybox and
# tests/vm_init.sh as its init, which runs there what an emulator of user
# space cannot: the program confined by a real kernel. It checks the
# filter's unit tests, the program's runs against the native program's
# (tests/vm_cases.sh), the filter in place while a run waits, and a build
# short of a call dying of it, then powers off. Each machine's stages are
# timed: its boot (until init starts), the checks, the power-off.
#
# The kernel is found through Debian's meta-package for the architecture,
# busybox is busybox-static of that architecture, both fetched with
# apt-get download (apt must know the architecture: tests/require.sh
# cross) into PROGRAM_VM_CACHE (default ~/.cache/program/vm), outside any
# build folder, and fetched again only when the archive has a new version.
# Usage: tests/vm.sh BUILD_DIR [ARCH...] (by default each one below);
# tests/vm.sh --packages names the packages it fetches.
set -euo pipefail

# Each architecture's name in Debian, its kernel's meta-package, its
# machine and the kernel's console there. aarch64: qemu's own pointer
# authentication (pauth-impdef) rather than the architected one, which
# takes seconds to emulate. No network card, whose boot ROM qemu would
# look for.
declare -A debian_arch=([aarch64]=arm64 [s390x]=s390x)
declare -A kernel_package=([aarch64]=linux-image-cloud-arm64 [s390x]=linux-image-s390x)
declare -A machine=(
  [aarch64]="qemu-system-aarch64 -M virt -cpu max,pauth-impdef=on"
  [s390x]="qemu-system-s390x -M s390-ccw-virtio"
)
declare -A console=([aarch64]="console=ttyAMA0 " [s390x]="")

if [ "${1:-}" = --packages ]; then
  for arch in "${!debian_arch[@]}"; do
    echo "${kernel_package[$arch]}:${debian_arch[$arch]} busybox-static:${debian_arch[$arch]}"
  done
  exit 0
fi
build=${1:?usage: tests/vm.sh BUILD_DIR [ARCH...]}
shift
arches=("$@")
[ $# -gt 0 ] || arches=("${!debian_arch[@]}")
factor=${PROGRAM_TEST_TIME_FACTOR:-1}
cache=${PROGRAM_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/program/vm}
tests=$(dirname "$0")

# A machine took 6 to 14 s here, from its start to its power-off, with
# the other beside it on a loaded machine; this is a hang detector.
time_limit=$((180 * factor))

# The packages to fetch for each machine, as apt has them now (one call
# each of apt-cache, which takes seconds): the kernel that the
# meta-package depends on, and busybox-static.
declare -A kernel_of busybox_of version_of
find_packages() {
  local arch metas=() wanted=() package version
  for arch in "${arches[@]}"; do metas+=("${kernel_package[$arch]}:${debian_arch[$arch]}"); done
  for package in $(apt-cache depends "${metas[@]}" 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p'); do
    for arch in "${arches[@]}"; do
      [ "${package#*:}" != "${debian_arch[$arch]}" ] || kernel_of[$arch]=$package
    done
    wanted+=("$package")
  done
  for arch in "${arches[@]}"; do
    [ -n "${kernel_of[$arch]:-}" ] || {
      echo "vm: apt knows no ${kernel_package[$arch]}:${debian_arch[$arch]}: run tests/require.sh cross as root" >&2
      return 1
    }
    busybox_of[$arch]=busybox-static:${debian_arch[$arch]}
    wanted+=("${busybox_of[$arch]}")
  done
  while read -r package version; do
    version_of[$package]=$version
  done < <(apt-cache show --no-all-versions "${wanted[@]}" 2>/dev/null |
    awk '/^Package: / { p = $2 } /^Version: / { v = $2 } /^Architecture: / { a = $2 }
      /^$/ { print p ":" a, v }')
  for package in "${wanted[@]}"; do
    [ -n "${version_of[$package]:-}" ] || {
      echo "vm: apt knows no $package: run tests/require.sh cross as root" >&2
      return 1
    }
  done
}

# Unpacks the files of PACKAGE (name:arch) that match PATTERN in the
# cache, unless they are there, and names their folder.
fetch() { # PACKAGE PATTERN
  local package=$1 pattern=$2 version=${version_of[$1]} folder part
  folder=$cache/${package%%:*}_${version//:/%3a}_${package#*:}
  if [ ! -d "$folder" ]; then
    # In a folder of its own, so that another run that fetches the same
    # package at once finds it whole or not at all.
    mkdir -p "$cache"
    part=$(mktemp -d "$folder.XXXXXX")
    echo "vm: fetching $package $version into $cache" >&2
    (cd "$part" && apt-get download -q "$package=$version" >&2 &&
      dpkg-deb --fsys-tarfile ./*.deb | tar -x --wildcards "$pattern" && rm ./*.deb) || {
      rm -rf "$part"
      return 1
    }
    mv -T "$part" "$folder" 2>/dev/null || rm -rf "$part"
  fi
  echo "$folder"
}

work=$(mktemp -d /tmp/program-vm.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The inputs, and what the native program makes of them.
inputs=$work/cases/inputs
mkdir -p "$inputs"
cp "$tests/../examples/two-cases.txt" "$inputs/plain"
printf '3\r\n+1\t+5\r\n  007   -0008\r\n-2147483648 2147483647\r\n-4\n1 0000000000 +0\v\f0\n' >"$inputs/layouts"
# Over 4 MiB of output: the larger output buffer.
awk 'BEGIN { n = 20000; print n; for (i = 1; i <= n; ++i)
  print (i * 7919) % 4294967296 - 2147483648, (i * 104729) % 4294967296 - 2147483648; print 0 }' >"$inputs/wide"
printf '2 1 5 3' >"$inputs/cut-in-a-case"
printf '1 1 5\n' >"$inputs/no-terminating-zero"
printf '2 1 5 3 x7 0' >"$inputs/bad-token"
printf '1 2147483648 1 0' >"$inputs/out-of-range"
: >"$inputs/empty"
PROGRAM_TEST_TIME_FACTOR=$factor sh "$tests/vm_cases.sh" "$build/program" "$inputs" "$work/cases/expected"
find_packages

# Seconds since start, to a tenth, right-aligned.
elapsed() {
  local tenths=$(((${EPOCHREALTIME/./} - start) / 100000))
  printf '%4d.%d s' $((tenths / 10)) $((tenths % 10))
}

# Boots ARCH's machine on its initramfs; its console, each line timed
# from the start, goes to standard output.
boot() { # ARCH
  local arch=$1 dir=$build-$1 root=$work/$1 kernel busybox file
  for file in program program-narrowed tests/unit_tests; do
    [ -x "$dir/$file" ] || {
      echo "vm: $arch: no $dir/$file: make cross builds it" >&2
      return 1
    }
  done
  kernel=$(fetch "${kernel_of[$arch]}" './boot/vmlinuz-*') && busybox=$(fetch "${busybox_of[$arch]}" ./bin/busybox) || return 1
  mkdir -p "$root/bin" "$root/proc" "$root/dev" "$root/tmp"
  cp "$busybox/bin/busybox" "$root/bin/"
  ln -s busybox "$root/bin/sh"
  cp "$tests/vm_init.sh" "$root/init"
  cp "$tests/vm_cases.sh" "$dir/program" "$dir/program-narrowed" "$dir/tests/unit_tests" "$root/"
  cp -r "$work/cases" "$root/"
  (cd "$root" && find . | cpio -o -H newc -R 0:0 --quiet) >"$work/$arch.cpio"
  echo "vm: $arch: ${kernel_of[$arch]%%:*} ${version_of[${kernel_of[$arch]}]}, busybox ${version_of[${busybox_of[$arch]}]}"
  local status=0 line
  start=${EPOCHREALTIME/./}
  # shellcheck disable=SC2086  # the machine is words
  timeout "$time_limit" ${machine[$arch]} -nic none -m 512 -nographic -no-reboot \
    -kernel "$kernel"/boot/vmlinuz-* -initrd "$work/$arch.cpio" \
    -append "${console[$arch]}quiet panic=-1 PROGRAM_TEST_TIME_FACTOR=$factor" </dev/null |
    while IFS= read -r line; do
      echo "$(elapsed)  ${line%$'\r'}"
    done || status=$?
  echo "$(elapsed)  vm: $arch: powered off"
  return $status
}

# The times of a machine's stages, from its timed console.
stages() { # LOG ARCH
  awk -v arch="$2" '/ vm: init/ { boot = $1 } / vm: (passed|failed)/ { done = $1 }
    / powered off$/ { off = $1 }
    END { printf "vm: %s: boot %.1f s, checks %.1f s, power-off %.1f s\n", arch, boot, done - boot, off - done }' "$1"
}

# The machines side by side, each shown whole once it is done.
pids=()
for arch in "${arches[@]}"; do
  boot "$arch" >"$work/$arch.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  arch=${arches[$i]}
  machine_status=0
  wait "${pids[$i]}" || machine_status=$?
  cat "$work/$arch.log"
  if [ $machine_status = 0 ] && grep -q ' vm: passed$' "$work/$arch.log"; then
    stages "$work/$arch.log" "$arch"
  else
    echo "vm: $arch: the machine did not pass (its qemu ended with status $machine_status)" >&2
    status=1
  fi
done
exit $status
