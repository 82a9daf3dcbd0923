#!/usr/bin/env bash
# Benchmark: instructions per pair (callgrind), wall time against cat
# copying the same output bytes (hyperfine), peak memory (GNU time), and a
# plot of time and memory against the number of pairs (gnuplot).
# Usage: bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
program=$build/program
gen=$build/bench_gen
work=${BENCH_DIR:-$(mktemp -d /tmp/program-bench.XXXXXX)}
trap 'rm -rf "$work"' EXIT

missing=()
command -v hyperfine >/dev/null || missing+=("hyperfine (apt-get install hyperfine)")
command -v gnuplot >/dev/null || missing+=("gnuplot (apt-get install gnuplot-nox)")
[ -x /usr/bin/time ] || missing+=("GNU time (apt-get install time)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bench: missing tool: %s\n' "${missing[@]}" >&2
  exit 1
fi
have_valgrind=1
command -v valgrind >/dev/null || { have_valgrind=0; echo "bench: valgrind not found: no instruction counts" >&2; }

# Median wall time in seconds of a shell command, from hyperfine.
median() {
  hyperfine --style none --warmup 2 --runs "${RUNS:-10}" --export-csv "$work/t.csv" "$1" \
    >/dev/null 2>"$work/t.err"
  if grep -q Warning "$work/t.err"; then echo "$1" >> "$work/warned"; fi
  awk -F, 'NR == 2 { print $4 }' "$work/t.csv"
}

peak_kib() {
  /usr/bin/time -f %M "$program" < "$1" 2>&1 >/dev/null | tail -n 1
}

instructions_per_pair() {  # input pairs
  if [ $have_valgrind = 0 ]; then echo "-"; return; fi
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" < "$1" 2>&1 >/dev/null |
    awk -v pairs="$2" '/refs:/ { gsub(",", "", $4); printf "%.0f", $4 / pairs }'
}

"$gen" wide 5000000 > "$work/wide.in"
"$gen" small 200000 > "$work/small.in"
"$gen" wide 200000 > "$work/wide-200k.in"
"$gen" small 40000 > "$work/small-40k.in"
"$gen" wide 1000 > "$work/wide-1k.in"

row() {  # name pairs input sink
  local name=$1 pairs=$2 in=$3 sink=$4 out=$work/listing.out prog copy
  "$program" < "$in" > "$out"
  if [ "$sink" = pipe ]; then
    prog=$(median "$program < $in | cat > /dev/null")
    copy=$(median "cat $out | cat > /dev/null")
  else
    prog=$(median "$program < $in > /dev/null")
    copy=$(median "cat $out > /dev/null")
  fi
  local bytes
  bytes=$(stat -c %s "$out")
  awk -v n="$name" -v p="$pairs" -v b="$bytes" -v t="$prog" -v c="$copy" -v m="$(peak_kib "$in")" \
    -v i="$(instructions_per_pair "$in" "$pairs")" \
    'BEGIN { printf "| %s | %d | %.1f | %.4f | %.4f | %.2f | %.0f | %d | %s |\n", n, p, b / 1048576, t, c, t / c, b / 1048576 / t, m, i }'
  rm -f "$out"
}

echo "| workload | pairs | output MiB | program s | cat s | ratio | MiB/s | peak KiB | instructions per pair |"
echo "|---|---|---|---|---|---|---|---|---|"
row "wide, to /dev/null" 5000000 "$work/wide.in" null
row "wide, into a pipe" 5000000 "$work/wide.in" pipe
row "200,000 small cases, to /dev/null" 1000000 "$work/small.in" null
row "wide, to /dev/null" 200000 "$work/wide-200k.in" null
row "40,000 small cases, to /dev/null" 200000 "$work/small-40k.in" null
row "wide, to /dev/null" 1000 "$work/wide-1k.in" null
rm -f "$work"/*.in

# Time and memory against the number of pairs, on log scales.
: > "$work/scale.dat"
for pairs in 1000 10000 100000 1000000 10000000; do
  "$gen" wide $pairs > "$work/scale.in"
  echo "$pairs $(RUNS=5 median "$program < $work/scale.in > /dev/null") $(peak_kib "$work/scale.in")" >> "$work/scale.dat"
done
rm -f "$work/scale.in"
plot=${PLOT:-bench/scaling.png}
gnuplot <<GNUPLOT
set terminal pngcairo size 900,500
set output "$plot"
set title "program: time and peak memory against pairs (random 32-bit values, output to /dev/null)"
set logscale x
set logscale y
set xlabel "pairs"
set ylabel "wall time (s)"
set y2label "peak resident memory (KiB)"
set y2range [0:4096]
set y2tics
set ytics nomirror
set grid
set key top left
plot "$work/scale.dat" using 1:2 with linespoints title "time", \
     "$work/scale.dat" using 1:3 axes x1y2 with linespoints title "peak memory"
GNUPLOT
echo
echo "plot: $plot"
if [ -s "$work/warned" ]; then
  echo "bench: hyperfine warned of outliers or very short runs in $(wc -l < "$work/warned") timings:"
  sed 's/^/  /' "$work/warned"
fi
