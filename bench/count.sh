#!/usr/bin/env bash
# Instructions per pair on small fixed inputs, in a few seconds: a quick
# check of a change's speed, against the figures in
# bench/count-baseline.txt. make bench gives the full table.
# With PAIR_LOOPS (an implementation of src/pair_loops/implementations.txt), the program with
# that implementation of the pair loops forced is counted instead, as program-IMPLEMENTATION;
# with "all", the program and every implementation that the build folder is
# configured for.
# Valgrind cannot run a confined program, so the program's count is that
# of its unconfined twin, the same code without the call that confines
# it, which also forces an implementation (PAIR_LOOPS_UNDER_TEST). With ARCH set to
# another machine's (aarch64 or s390x), the program built for it in
# BUILD_DIR-ARCH (tests/cross-build.sh) is counted under qemu-user, on
# inputs a tenth as long: qemu logs each block that it runs, and the
# instructions per pair are the difference between the input and one a
# twentieth of it, which takes out the start and the end of a run. Its
# programs are named for the machine in the baseline.
# A row more than max_rise % over its baseline fails the check, and so
# does a row with no baseline; a row more than noise % under it is told,
# so that the baseline follows. With --update, the counted programs'
# figures replace theirs in the baseline instead.
# Usage: [ARCH=aarch64|s390x] bench/count.sh [--update] BUILD_DIR [PAIR_LOOPS | all]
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
# that and no more. An implementation that loses one of its instruction set
# extensions costs its rows 2.5 % or more (MOVBE, the least of AVX2's):
# a rise of more than max_rise % fails, well below that.
max_rise=1
noise=0.5
arch=${ARCH:-}
[ "$arch" = "$(uname -m)" ] && arch=
built=$build${arch:+-$arch}
if [ -z "$arch" ]; then
  command -v valgrind >/dev/null || { echo "count: valgrind not found (apt-get install valgrind)" >&2; exit 1; }
  pairs=200000
else
  emulator=qemu-$arch-static
  command -v "$emulator" >/dev/null || { echo "count: $emulator not found (apt-get install qemu-user-static)" >&2; exit 1; }
  pairs=20000
fi
programs=(program)
# Under qemu every implementation of the machine runs, and the widest is the
# program's own: "all" counts the narrower ones beside it.
listed=$([ -z "$arch" ] && echo PROGRAM_PAIR_LOOP_IMPLEMENTATIONS || echo PROGRAM_NARROWER_IMPLEMENTATIONS)
if [ "$loops" = all ]; then
  for each in $(sed -n "s/^$listed:INTERNAL=//p" "$built/CMakeCache.txt" | tr ';' ' '); do
    programs+=("program-$each")
  done
elif [ -n "$loops" ]; then
  programs=("program-$loops")
fi
work=$(mktemp -d /tmp/program-count.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The rows: a name, the pairs, the generator's arguments. Each input is made
# once for every program; under qemu, with its short one.
rows=() exacts=()
row() {  # name pairs kind count [exact]: the input is bench_gen kind count
  local name=$1 pairs=$2 kind=$3 count=$4
  "$build/bench_gen" "$kind" "$count" > "$work/in${#rows[@]}"
  [ -z "$arch" ] || "$build/bench_gen" "$kind" $((count / 20)) > "$work/in${#rows[@]}.short"
  rows+=("$name	$pairs")
  exacts+=("${5:-}")
}
label=$(echo $pairs | sed -e :a -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/; ta')
row "wide, $label pairs" $pairs wide $pairs
row "small cases, $label pairs" $pairs small $((pairs / 5))
for format in crlf columns plus plusout zeros10 zeros12 spaces single columns16 columns24 edge mixed odd; do
  row "wide, $format" $pairs $format $pairs
done
# The same program with every pair through the exact reader and writer
# (EXACT_PAIRS_UNDER_TEST, which the twin reads): what the pair loops
# leave to it costs this much a pair.
row "wide, exact" $pairs wide $pairs exact

# The instructions that qemu ran, from its log of -d nochain,exec,in_asm:
# each block's instructions where it is translated, then a line for every
# run of a block (nochain: none runs on into the next unlogged), which
# names the translated code. A block runs at once after its translation,
# so the first run after it names its code.
under_qemu() {  # program input
  "$emulator" -d nochain,exec,in_asm -D /dev/fd/3 "$1" < "$2" 3>&1 >/dev/null |
    awk '/^IN:/ { n = 0 } /^0x[0-9a-f]+:  / { n++ }
      /^Trace / { if (n) { size[$3] = n; n = 0 } total += size[$3] } END { print total }'
}

# Each program on each input, two at a time (the machine has two cores for
# this). A program that fails leaves no count, and its message.
count() {  # program input result [exact]
  local binary=$built/program-unconfined forced=${1#program-} exact=${4:-}
  # qemu runs the program itself, but for its row on the exact path.
  [ "$1" != program ] || { forced=; [ -z "$arch" ] || [ -n "$exact" ] || binary=$built/program; }
  export PAIR_LOOPS_UNDER_TEST=$forced EXACT_PAIRS_UNDER_TEST=$exact
  if [ -n "$arch" ]; then
    local all short
    # As many instructions as the whole input would take without the start
    # and the end of a run: the difference is over 19/20 of its pairs.
    all=$(under_qemu "$binary" "$2" 2> "$3.err") &&
      short=$(under_qemu "$binary" "$2.short" 2>> "$3.err") &&
      echo $(((all - short) * 20 / 19)) > "$3"
    return
  fi
  if valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$3.valgrind" \
    "$binary" < "$2" > /dev/null 2> "$3.err"; then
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
    count "$program" "$work/in$i" "$work/$program.$i" "${exacts[$i]}" &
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
      printf '%s\t%s\n' "${arch:+$arch/}$program" "${rows[$i]}" | awk -F'\t' -v refs="$(cat "$result")" \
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
  awk -F'\t' '{ printf "%-22s %-28s %6.1f instructions per pair\n", $1, $2, $3 }' "$work/counted"
  echo "count: $baseline updated"
  exit 0
fi

awk -F'\t' -v max_rise=$max_rise -v noise=$noise '
  FILENAME == ARGV[1] { if (!/^#/) base[$1 "\t" $2] = $3; next }
  {
    printf "%-22s %-28s %6.1f instructions per pair", $1, $2, $3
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
