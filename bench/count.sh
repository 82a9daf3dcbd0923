#!/usr/bin/env bash
# Instructions per pair (callgrind) on small fixed inputs, in a few
# seconds: a quick check of a change's speed, against the figures in
# bench/count-baseline.txt. make bench gives the full table.
# With PAIR_LOOPS (word, sse2 or avx2), the program with that build of the
# pair loops forced is counted instead; with "all", the program and every
# forced build that BUILD_DIR is configured for. Valgrind cannot run a
# confined program, so each count is that of the program's unconfined
# twin, the same code without the call that confines it.
# A row more than max_rise % over its baseline fails the check, and so
# does a row with no baseline; a row more than noise % under it is told,
# so that the baseline follows. With --update, the counted programs'
# figures replace theirs in the baseline instead.
# Usage: bench/count.sh [--update] BUILD_DIR [PAIR_LOOPS | all]
set -euo pipefail
update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
build=${1:-build}
loops=${2:-}
baseline=$(dirname "$0")/count-baseline.txt
# A count moves by a few thousand instructions in all with the size of the
# environment, the path of the build folder and how make starts the
# script, a hundredth of a per cent of a row: a change under noise % is
# that and no more.
max_rise=3
noise=0.5
command -v valgrind >/dev/null || { echo "count: valgrind not found (apt-get install valgrind)" >&2; exit 1; }
programs=(program)
if [ "$loops" = all ]; then
  for each in $(sed -n 's/^PROGRAM_PAIR_LOOP_BUILDS:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' ' '); do
    programs+=("program-$each")
  done
elif [ -n "$loops" ]; then
  programs=("program-$loops")
fi
work=$(mktemp -d /tmp/program-count.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The rows: a name, the pairs, the generator's arguments. Each input is made
# once for every program.
rows=()
row() {  # name pairs gen-arguments...
  local name=$1 pairs=$2
  shift 2
  "$build/bench_gen" "$@" > "$work/in${#rows[@]}"
  rows+=("$name	$pairs")
}
row "wide, 200,000 pairs" 200000 wide 200000
row "small cases, 200,000 pairs" 200000 small 40000
for layout in crlf columns plus plusout zeros10 zeros12 spaces single columns16 columns24 edge; do
  row "wide, $layout" 200000 $layout 200000
done

# Each program on each input, two at a time (the machine has two cores for
# this). A program that fails leaves no count, and its message.
count() {  # program input result
  if valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$3.valgrind" \
    "$build/$1-unconfined" < "$2" > /dev/null 2> "$3.err"; then
    awk '/refs:/ { gsub(",", "", $4); print $4 }' "$3.valgrind" > "$3"
  fi
}
jobs=0
for program in "${programs[@]}"; do
  for i in "${!rows[@]}"; do
    if [ $jobs -ge 2 ]; then
      wait -n
      jobs=$((jobs - 1))
    fi
    count "$program" "$work/in$i" "$work/$program.$i" &
    jobs=$((jobs + 1))
  done
done
wait

# One line for each program and row: the program, the row and the figure,
# separated by tabs, as the baseline holds them.
failed=0 failed_program=
for program in "${programs[@]}"; do
  for i in "${!rows[@]}"; do
    result=$work/$program.$i
    if [ -s "$result" ]; then
      printf '%s\t%s\n' "$program" "${rows[$i]}" | awk -F'\t' -v refs="$(cat "$result")" \
        '{ printf "%s\t%s\t%.1f\n", $1, $2, refs / $3 }'
    elif [ $failed = 0 ] || [ "$program" != "$failed_program" ]; then
      echo "count: $program failed on the row ${rows[$i]%%	*}: $(tail -n 1 "$result.err")" >&2
      failed=1
      failed_program=$program
    fi
  done
done > "$work/counted"

if [ $update = 1 ]; then
  [ $failed = 0 ] || exit 1
  # The counted programs' lines take the place of their old ones; every
  # other line stays where it was.
  touch "$baseline"
  awk -F'\t' '
    FILENAME == ARGV[1] { if (!($1 in lines)) order[++programs] = $1; lines[$1] = lines[$1] $0 "\n"; next }
    /^#/ || !($1 in lines) { print; next }
    !($1 in written) { printf "%s", lines[$1]; written[$1] = 1 }
    END { for (i = 1; i <= programs; ++i) if (!(order[i] in written)) printf "%s", lines[order[i]] }
  ' "$work/counted" "$baseline" > "$work/baseline"
  cp "$work/baseline" "$baseline"
  awk -F'\t' '{ printf "%-14s %-28s %6.1f instructions per pair\n", $1, $2, $3 }' "$work/counted"
  echo "count: $baseline updated"
  exit 0
fi

awk -F'\t' -v max_rise=$max_rise -v noise=$noise '
  FILENAME == ARGV[1] { if (!/^#/) base[$1 "\t" $2] = $3; next }
  {
    printf "%-14s %-28s %6.1f instructions per pair", $1, $2, $3
    key = $1 "\t" $2
    if (!(key in base)) {
      print ": no baseline"
      missing[++missed] = $1 ", " $2
      next
    }
    change = ($3 - base[key]) / base[key] * 100
    if (change > noise || change < -noise) printf ", %+.1f %% from %.1f", change, base[key]
    print ""
    if (change > max_rise)
      rose[++rises] = sprintf("%s, %s: %.1f instructions per pair, %.1f in the baseline (%+.1f %%, more than %s %%)",
                              $1, $2, $3, base[key], change, max_rise)
    else if (change < -noise)
      fell[++falls] = sprintf("%s, %s: %.1f instructions per pair, %.1f in the baseline (%+.1f %%)",
                              $1, $2, $3, base[key], change)
  }
  END {
    for (i = 1; i <= falls; ++i) print "count: fell: " fell[i] ": update the baseline"
    for (i = 1; i <= missed; ++i) print "count: no baseline for " missing[i] > "/dev/stderr"
    for (i = 1; i <= rises; ++i) print "count: rose: " rose[i] > "/dev/stderr"
    if (missed + rises > 0) {
      print "count: a change that moves a count updates the baseline in the same commit (bench/count.sh --update)" > "/dev/stderr"
      exit 1
    }
  }
' "$([ -f "$baseline" ] && echo "$baseline" || echo /dev/null)" "$work/counted" || failed=1
exit $failed
