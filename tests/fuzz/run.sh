#!/usr/bin/env bash
# Fuzzes the program's standard input with AFL++ for FUZZ_SECONDS seconds
# (default 60) on both cores, in persistent mode (tests/fuzz/persistent.cpp):
# a main instance on a plain instrumented build, which is fast, beside a
# secondary on a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# which sees memory faults; they share what they find. Then every input
# either kept is replayed on the sanitized program itself against the
# reference generator (standard output, message, status).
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

for kind in plain sanitize; do
  sanitize=OFF
  [ $kind = sanitize ] && sanitize=ON
  CXX=afl-clang-fast++ cmake -S . -B "$fuzz_build-$kind" -DCMAKE_BUILD_TYPE=Release \
    -DPROGRAM_SANITIZE=$sanitize -DPROGRAM_TESTS=OFF >/dev/null
  cmake --build "$fuzz_build-$kind" --target program fuzz_persistent >/dev/null
done

findings=$fuzz_build/findings
rm -rf "$findings"
mkdir -p "$findings"
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
fuzz() {  # role name build
  afl-fuzz -i tests/fuzz/seeds -o "$findings" "$1" "$2" -V "$seconds" -m none -t 2000 \
    -- "$fuzz_build-$3/fuzz_persistent" > "$findings/$2.log" 2>&1
}
fuzz -M main plain &
main=$!
fuzz -S sanitize sanitize &
secondary=$!
status=0
wait $main || { tail -n 30 "$findings/main.log" >&2; status=1; }
wait $secondary || { tail -n 30 "$findings/sanitize.log" >&2; status=1; }
[ $status = 0 ] || exit 1

count() { find "$findings"/*/"$1" -name 'id:*' 2>/dev/null | wc -l; }
for instance in main sanitize; do
  awk -v i=$instance '$1 == "execs_done" || $1 == "execs_per_sec" || $1 == "corpus_count" ||
       $1 == "run_time" { print "fuzz: " i " " $1 " " $3 }' "$findings/$instance/fuzzer_stats"
done
awk '$1 == "execs_done" { n += $3 } $1 == "execs_per_sec" { r += $3 }
     END { printf "fuzz: both execs_done %d execs_per_sec %.0f\n", n, r }' "$findings"/*/fuzzer_stats
echo "fuzz: crashes $(count crashes), hangs $(count hangs)"
[ "$(count crashes)" -eq 0 ] && [ "$(count hangs)" -eq 0 ] || status=1
# Crashes and hangs are replayed too, so that each one is named; on the
# sanitizer build, against the reference.
find "$findings"/*/queue "$findings"/*/crashes "$findings"/*/hangs -name 'id:*' -print0 |
  xargs -0 "$check" "$fuzz_build-sanitize/program" || status=1
exit $status
