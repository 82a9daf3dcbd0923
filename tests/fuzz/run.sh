#!/usr/bin/env bash
# Fuzzes the program's standard input with AFL++ for FUZZ_SECONDS seconds
# (default 60), in persistent mode (tests/fuzz/persistent.cpp), with clang
# (Debian's AFL++ refuses its own GCC plugin: "incompatible versions"):
# one instance for each implementation of the pair loops that the machine has, each
# forcing its implementation (PAIR_LOOPS_UNDER_TEST), built with AddressSanitizer
# and UndefinedBehaviorSanitizer. The instances share
# what they find. Then every input kept is replayed on each sanitized
# implementation against the reference generator (standard output, message,
# status).
# Usage: tests/fuzz/run.sh FUZZ_BUILD_DIR BUILD_DIR
set -euo pipefail
seconds=${FUZZ_SECONDS:-60}
fuzz_build=$1
check=$2/tests/fuzz_check

for tool in afl-fuzz afl-clang-fast++; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool not found (apt-get install afl++ clang)" >&2
    exit 1
  fi
done

# Each step says what it does, and how long it took; the replay counts as
# it goes.
step_start=$SECONDS
took() { echo "fuzz: $1 in $((SECONDS - step_start)) s"; step_start=$SECONDS; }

CXX=afl-clang-fast++ cmake -S . -B "$fuzz_build" -DCMAKE_BUILD_TYPE=Release \
  -DPROGRAM_SANITIZE=ON -DPROGRAM_TESTS=OFF >/dev/null
implementations=$(sed -n "s/^PROGRAM_PAIR_LOOP_IMPLEMENTATIONS:INTERNAL=//p" "$fuzz_build/CMakeCache.txt" | tr ";" " ")
[ -n "$implementations" ] || implementations=word
targets=(fuzz_persistent program-unconfined)
echo "fuzz: building, with AddressSanitizer and UndefinedBehaviorSanitizer, the harness and the" \
  "program for each implementation of the pair loops ($implementations) into $fuzz_build; then fuzzing for" \
  "$seconds s; then replaying every input kept against the reference"
cmake --build "$fuzz_build" --target "${targets[@]}" -j2 >/dev/null
took built

findings=$fuzz_build/findings
rm -rf "$findings"
mkdir -p "$findings"
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
# Three instances share two cores: none is bound to one.
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1
echo "fuzz: fuzzing with $(wc -w <<<"$implementations") AFL++ instances for $seconds s, until $(date -d "+$seconds sec" +%T)"
pids=()
role=-M
for implementation in $implementations; do
  PAIR_LOOPS_UNDER_TEST=$implementation afl-fuzz -i tests/fuzz/seeds -o "$findings" $role "$implementation" -V "$seconds" -m none \
    -t 2000 -- "$fuzz_build/fuzz_persistent" > "$findings/$implementation.log" 2>&1 &
  pids+=($!)
  role=-S
done
status=0
i=0
for implementation in $implementations; do
  wait "${pids[$i]}" || { tail -n 30 "$findings/$implementation.log" >&2; status=1; }
  i=$((i + 1))
done
[ $status = 0 ] || exit 1
took fuzzed

count() { find "$findings"/*/"$1" -name 'id:*' 2>/dev/null | wc -l; }
for implementation in $implementations; do
  awk -v i="$implementation" '$1 == "execs_done" || $1 == "execs_per_sec" || $1 == "corpus_count" ||
       $1 == "run_time" { print "fuzz: " i " " $1 " " $3 }' "$findings/$implementation/fuzzer_stats"
done
awk '$1 == "execs_done" { n += $3 } $1 == "execs_per_sec" { r += $3 }
     END { printf "fuzz: all execs_done %d execs_per_sec %.0f\n", n, r }' "$findings"/*/fuzzer_stats
echo "fuzz: crashes $(count crashes), hangs $(count hangs)"
[ "$(count crashes)" -eq 0 ] && [ "$(count hangs)" -eq 0 ] || status=1
# Crashes and hangs are replayed too, so that each one is named. A
# sanitized run costs much, so each input is run one way, from a file or
# a pipe as its place in the list says.
find "$findings"/*/queue "$findings"/*/crashes "$findings"/*/hangs -name 'id:*' > "$findings/inputs"
# The replays run side by side, one process each, on both cores; each
# counts on standard error as it goes.
echo "fuzz: replaying $(wc -l < "$findings/inputs") inputs on each sanitized implementation ($implementations)"
export DIFFERENTIAL_ONE_WAY=1
pids=()
for implementation in $implementations; do
  PAIR_LOOPS_UNDER_TEST=$implementation "$check" --progress "$fuzz_build/program-unconfined" < "$findings/inputs" \
    > "$findings/replay-$implementation.log" &
  pids+=($!)
done
i=0
for implementation in $implementations; do
  wait "${pids[$i]}" || status=1
  sed "s/^/fuzz: replay on $implementation: /" "$findings/replay-$implementation.log"
  i=$((i + 1))
done
took replayed
exit $status
