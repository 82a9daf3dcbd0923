#!/usr/bin/env bash
# Instructions per pair (callgrind) on small fixed inputs, in a few
# seconds: a quick check of a change's speed. make bench gives the full
# table.
# With PAIR_LOOPS (word, sse2 or avx2), the program with that build of the
# pair loops forced is counted instead. Valgrind cannot run a confined
# program, so the counts are those of its unconfined twin.
# Usage: bench/count.sh BUILD_DIR [PAIR_LOOPS]
set -euo pipefail
build=${1:-build}
program=$build/program${2:+-$2}-unconfined
command -v valgrind >/dev/null || { echo "count: valgrind not found (apt-get install valgrind)" >&2; exit 1; }
work=$(mktemp -d /tmp/program-count.XXXXXX)
trap 'rm -rf "$work"' EXIT
count() {  # name pairs gen-arguments...
  local name=$1 pairs=$2
  shift 2
  "$build/bench_gen" "$@" > "$work/in"
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" < "$work/in" 2>&1 >/dev/null |
    awk -v n="$name" -v p="$pairs" '/refs:/ { gsub(",", "", $4); printf "%-28s %6.1f instructions per pair\n", n, $4 / p }'
}
count "wide, 200,000 pairs" 200000 wide 200000
count "small cases, 200,000 pairs" 200000 small 40000
for layout in crlf columns plus zeros10 zeros12 spaces single columns16 columns24 edge; do
  count "wide, $layout" 200000 $layout 200000
done
