#!/usr/bin/env bash
# Fuzzes the program with AFL++ on standard input for FUZZ_SECONDS seconds
# (default 60), in a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# then replays every input the fuzzer kept through the robustness checks
# (status, message, framing of the listings).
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

CXX=afl-clang-fast++ cmake -S . -B "$fuzz_build" -DCMAKE_BUILD_TYPE=Release \
  -DPROGRAM_SANITIZE=ON -DPROGRAM_TESTS=OFF >/dev/null
cmake --build "$fuzz_build" --target program >/dev/null

findings=$fuzz_build/findings
rm -rf "$findings"
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 \
  afl-fuzz -i tests/fuzz/seeds -o "$findings" -V "$seconds" -m none -t 2000 \
  -- "$fuzz_build/program" > "$fuzz_build/afl.log" 2>&1 || {
  tail -n 30 "$fuzz_build/afl.log" >&2
  exit 1
}

out=$findings/default
count() { find "$out/$1" -name 'id:*' 2>/dev/null | wc -l; }
awk '$1 == "execs_done" || $1 == "execs_per_sec" || $1 == "corpus_count" ||
     $1 == "bitmap_cvg" || $1 == "run_time" { print "fuzz: " $1 " " $3 }' "$out/fuzzer_stats"
echo "fuzz: crashes $(count crashes), hangs $(count hangs)"
status=0
[ "$(count crashes)" -eq 0 ] && [ "$(count hangs)" -eq 0 ] || status=1
# Crashes and hangs are replayed too, so that each one is named.
find "$out/queue" "$out/crashes" "$out/hangs" -name 'id:*' -print0 |
  xargs -0 "$check" "$fuzz_build/program" || status=1
exit $status
