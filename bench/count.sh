#!/usr/bin/env bash
# Instructions per pair (callgrind) on small fixed inputs, in a few
# seconds: a quick check of a change's speed. make bench gives the full
# table.
# With PAIR_LOOPS (word, sse2, avx2 or neon), the program with that build
# of the pair loops forced is counted instead.
# With ARCH set to another machine's (aarch64), the program built for it
# in BUILD_DIR-ARCH (tests/cross-build.sh) is counted under qemu-user, on
# inputs a tenth as long: qemu logs each block that it runs, and the
# instructions per pair are the difference between the input and one a
# twentieth of it, which takes out the start and the end of a run.
# Usage: [ARCH=aarch64] bench/count.sh BUILD_DIR [PAIR_LOOPS]
set -euo pipefail
build=${1:-build}
arch=${ARCH:-}
[ "$arch" = "$(uname -m)" ] && arch=
program=$build${arch:+-$arch}/program${2:+-$2}
if [ -z "$arch" ]; then
  command -v valgrind >/dev/null || { echo "count: valgrind not found (apt-get install valgrind)" >&2; exit 1; }
  pairs=200000
else
  emulator=qemu-$arch-static
  command -v "$emulator" >/dev/null || { echo "count: $emulator not found (apt-get install qemu-user-static)" >&2; exit 1; }
  pairs=20000
fi
work=$(mktemp -d /tmp/program-count.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The instructions that qemu ran, from its log of -d nochain,exec,in_asm:
# each block's instructions where it is translated, then a line for every
# run of a block (nochain: none runs on into the next unlogged), which
# names the translated code. A block runs at once after its translation,
# so the first run after it names its code.
under_qemu() {  # input
  "$emulator" -d nochain,exec,in_asm -D /dev/fd/3 "$program" < "$1" 3>&1 >/dev/null |
    awk '/^IN:/ { n = 0 } /^0x[0-9a-f]+:  / { n++ }
      /^Trace / { if (n) { size[$3] = n; n = 0 } total += size[$3] } END { print total }'
}
count() {  # name pairs kind count: the input is bench_gen kind count
  local name=$1 pairs=$2 kind=$3 n=$4
  "$build/bench_gen" "$kind" "$n" > "$work/in"
  if [ -z "$arch" ]; then
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" < "$work/in" 2>&1 >/dev/null |
      awk -v n="$name" -v p="$pairs" '/refs:/ { gsub(",", "", $4); printf "%-28s %6.1f instructions per pair\n", n, $4 / p }'
  else
    "$build/bench_gen" "$kind" $((n / 20)) > "$work/short"
    awk -v n="$name" -v p=$((pairs - pairs / 20)) -v all="$(under_qemu "$work/in")" \
      -v short="$(under_qemu "$work/short")" \
      'BEGIN { printf "%-28s %6.1f instructions per pair\n", n, (all - short) / p }'
  fi
}
label=$(echo $pairs | sed -e :a -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta')
count "wide, $label pairs" $pairs wide $pairs
count "small cases, $label pairs" $pairs small $((pairs / 5))
for layout in crlf columns plus zeros10 zeros12 spaces single columns16 columns24 edge; do
  count "wide, $layout" $pairs $layout $pairs
done
