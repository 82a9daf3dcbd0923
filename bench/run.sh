#!/usr/bin/env bash
# Benchmark: instructions per pair (callgrind), wall time against cat
# copying the same output bytes and against the floor (bench/floor.cpp:
# read the input, write as many bytes straight from a constant buffer in
# cache, 1 MiB a write, 128 KiB into a pipe), peak memory (GNU time, the lowest of five runs),
# on the main workloads, into each kind of output, and on the input formats
# that other tools write; and a plot of time (the program's and the
# floor's) and memory against the number of pairs (gnuplot). The table
# and the plot go to BUILD_DIR/bench; the
# inputs to a folder of its own under BENCH_DIR (default /tmp), removed at
# the end, and the output file of the tmpfs row to that folder when it is on
# tmpfs, else to one under /dev/shm.
# With PAIR_LOOPS (an implementation of src/pair_loops/implementations.txt), the program with
# that implementation of the pair loops forced is timed instead (its twin,
# program-unconfined, with PAIR_LOOPS_UNDER_TEST), and the table and the
# plot are named after it.
# Usage: bench/run.sh BUILD_DIR [PAIR_LOOPS]
set -euo pipefail
build=${1:-build}
loops=${2:-}
program=$build/program${loops:+-unconfined}
export PAIR_LOOPS_UNDER_TEST=$loops
# Valgrind cannot run a confined program: the instruction counts are those
# of its unconfined twin.
counted=$build/program-unconfined
suffix=${loops:+-$loops}
gen=$build/bench_gen
floor=$build/bench_floor
results=$build/bench
mkdir -p "$results"
work=$(mktemp -d "${BENCH_DIR:-/tmp}/program-bench.XXXXXX")
shm=$work
if [ "$(stat -f -c %T "$work")" != tmpfs ]; then
  shm=$(mktemp -d /dev/shm/program-bench.XXXXXX)
fi
trap 'rm -rf "$work" "$shm"' EXIT

missing=()
command -v hyperfine >/dev/null || missing+=("hyperfine (apt-get install hyperfine)")
command -v gnuplot >/dev/null || missing+=("gnuplot (apt-get install gnuplot-nox)")
[ -x /usr/bin/time ] || missing+=("GNU time (apt-get install time)")
command -v valgrind >/dev/null || missing+=("valgrind (apt-get install valgrind)")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bench: missing tool: %s\n' "${missing[@]}" >&2
  exit 1
fi

# The median wall times in seconds of shell commands, one a line, from
# hyperfine. The commands take turns, round after round, rather than each
# running its rounds in a block: load on a shared machine comes and goes,
# and a ratio of two times holds only where both met the same load. Each
# round is one hyperfine call that warms each command up once, then times
# it once. A warning is kept under the name of what was timed (the first
# argument): the commands name temporary files, gone once the table is done.
medians() {  # what command...
  local what=$1 names=() i
  shift
  for i in $(seq $#); do names+=(--command-name "$i"); done
  : > "$work/rounds"
  for _ in $(seq "${RUNS:-10}"); do
    hyperfine --style none --warmup 1 --runs 1 "${names[@]}" \
      --export-csv "$work/t.csv" "$@" >/dev/null 2>"$work/t.err"
    if grep -q Warning "$work/t.err"; then echo "$what" >> "$work/warned"; fi
    awk -F, 'NR > 1 { print $1, $4 }' "$work/t.csv" >> "$work/rounds"
  done
  for i in $(seq $#); do
    awk -v i="$i" '$1 == i { print $2 }' "$work/rounds" | sort -g |
      awk '{ t[NR] = $1 } END { h = int((NR + 1) / 2); print (t[h] + t[NR + 1 - h]) / 2 }'
  done
}

# The lowest peak resident size of five runs: where the loader maps the C
# library moves it a little from run to run.
peak_kib() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M "$program" < "$1" 2>&1 >/dev/null | tail -n 1
  done | sort -n | head -n 1
}

instructions_per_pair() {  # input pairs
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$counted" < "$1" 2>&1 >/dev/null |
    awk -v pairs="$2" '/refs:/ { gsub(",", "", $4); printf "%.0f", $4 / pairs }'
}

row() {  # name pairs input sink
  local name=$1 pairs=$2 in=$3 sink=$4 out=$work/listing.out prog copy least bytes to
  "$program" < "$in" > "$out"
  bytes=$(stat -c %s "$out")
  case $sink in
    null) to="> /dev/null" ;;
    tmpfs) to="> $shm/sink.out" ;;
    pipe) to="| cat > /dev/null" ;;
    reader) to="| dd bs=1M of=/dev/null status=none" ;;
  esac
  { read -r prog; read -r copy; read -r least; } < <(medians "$name ($pairs pairs)" \
    "$program < $in $to" "cat $out $to" "$floor $bytes < $in $to")
  rm -f "$shm/sink.out"
  # The name goes in through the environment, where awk reads it as it
  # stands: -v would take its backslashes for escapes.
  name=$name awk -v p="$pairs" -v b="$bytes" -v t="$prog" -v c="$copy" -v f="$least" \
    -v m="$(peak_kib "$in")" -v i="$(instructions_per_pair "$in" "$pairs")" \
    'BEGIN { printf "| %s | %d | %.1f | %.4f | %.4f | %.4f | %.2f | %.2f | %.0f | %d | %s |\n",
             ENVIRON["name"], p, b / 1048576, t, c, f, t / c, t / f, b / 1048576 / t, m, i }'
  rm -f "$out"
}

table() {
  echo "| workload | pairs | output MiB | program s | cat s | floor s | vs cat | vs floor | MiB/s | peak KiB | instructions per pair |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  row "wide, to /dev/null" 5000000 "$wide" null
  row "wide, to a file on tmpfs" 5000000 "$wide" tmpfs
  row "wide, into a pipe to \`cat\`" 5000000 "$wide" pipe
  row "wide, into a pipe to \`dd bs=1M\`" 5000000 "$wide" reader
  "$gen" small 200000 > "$work/in"
  row "200,000 small cases, to /dev/null" 1000000 "$work/in" null
  "$gen" small 40000 > "$work/in"
  row "40,000 small cases, to /dev/null" 200000 "$work/in" null
  "$gen" wide 1000 > "$work/in"
  row "wide, to /dev/null" 1000 "$work/in" null
  "$gen" wide 200000 > "$work/in"
  row "wide, \`a b\\n\`, to /dev/null" 200000 "$work/in" null
  local format
  for format in crlf columns plus zeros10 zeros12 spaces single; do
    "$gen" $format 200000 > "$work/in"
    row "wide, $format, to /dev/null" 200000 "$work/in" null
  done
  rm -f "$work/in"
}

# What storing the output costs to /dev/null, where the floor stores
# nothing: the floor again, storing each byte once before it writes it.
stores() {
  local out=$work/listing.out bytes least stored prog
  "$program" < "$wide" > "$out"
  bytes=$(stat -c %s "$out")
  rm -f "$out"
  { read -r least; read -r stored; read -r prog; } < <(medians "stores" \
    "$floor $bytes < $wide > /dev/null" "$floor $bytes stored < $wide > /dev/null" \
    "$program < $wide > /dev/null")
  echo "| wide, to /dev/null | floor s | floor storing its bytes s | program s | program vs floor storing its bytes |"
  echo "|---|---|---|---|---|"
  awk -v f="$least" -v s="$stored" -v t="$prog" \
    'BEGIN { printf "| 5000000 pairs | %.4f | %.4f | %.4f | %.2f |\n", f, s, t, t / s }'
}

# The main workload, which both tables time.
wide=$work/wide
"$gen" wide 5000000 > "$wide"
{ table; echo; stores; } | tee "$results/table$suffix.md"
rm -f "$wide"

# Time and memory against the number of pairs, on log scales. The floor
# is timed in the same rounds as the program: up to some 10,000 pairs
# both take about the time of starting a process, and a load on the
# machine that comes and goes, or hyperfine's correction for the shell it
# runs each command in (no finer than a few milliseconds), moves both
# alike, where a line of the program alone would show it as the
# program's.
: > "$work/scale.dat"
for pairs in 1000 10000 100000 1000000 10000000; do
  "$gen" wide $pairs > "$work/scale.in"
  bytes=$("$program" < "$work/scale.in" | wc -c)
  { read -r prog; read -r least; } < <(medians "plot, $pairs pairs" \
    "$program < $work/scale.in > /dev/null" "$floor $bytes < $work/scale.in > /dev/null")
  echo "$pairs $prog $least $(peak_kib "$work/scale.in")" >> "$work/scale.dat"
done
rm -f "$work/scale.in"
gnuplot <<GNUPLOT
set terminal pngcairo size 900,500
set output "$results/scaling$suffix.png"
set title "program${loops:+ ($loops implementation)}: time and peak memory against pairs (random 32-bit values, output to /dev/null)"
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
plot "$work/scale.dat" using 1:2 with linespoints title "time of the program", \
     "$work/scale.dat" using 1:3 with linespoints title "time of the floor", \
     "$work/scale.dat" using 1:4 axes x1y2 with linespoints title "peak memory of the program"
GNUPLOT
echo
echo "table: $results/table$suffix.md"
echo "plot: $results/scaling$suffix.png${loops:-" (make update-plot copies it to bench/scaling.png)"}"
if [ -s "$work/warned" ]; then
  echo "bench: hyperfine warned of very short runs in $(sort -u "$work/warned" | wc -l) timings:"
  sort -u "$work/warned" | sed 's/^/  /'
fi
