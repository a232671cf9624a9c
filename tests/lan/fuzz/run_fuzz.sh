#!/usr/bin/env bash
# Builds the LAN request fuzzer with clang (libFuzzer + AddressSanitizer + UBSan) in
# a build folder of its own and runs it for a bounded time, starting from the seeds.
#   tests/lan/fuzz/run_fuzz.sh [seconds=120] [build dir]
# Prints the number of executions; a finding leaves a crash-* file in the build dir
# and makes the script fail.
set -euo pipefail
seconds="${1:-120}"
src="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${2:-$src/build-lan-fuzz}"

CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVARI_BUILD_SHELL=OFF \
  -DKOVARI_SANITIZE=address,undefined -DKOVARI_LAN_SANITIZER_TEST=OFF -DKOVARI_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target kovari-lan-fuzz -j"$(nproc)"

corpus="$build/lan-fuzz-corpus"
mkdir -p "$corpus"
cp -n "$src/tests/lan/fuzz/corpus/"* "$corpus/" 2>/dev/null || true
cd "$build"
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
log="$build/lan-fuzz.log"
status=0
"$build/tests/kovari-lan-fuzz" "$corpus" -max_total_time="$seconds" -max_len=70000 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 >"$log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^#[0-9]+ +DONE' "$log" || true
echo "corpus: $(ls "$corpus" | wc -l) inputs; log: $log"
if [ "$status" -ne 0 ]; then
  grep -E 'ERROR|SUMMARY|crash-|Test unit written' "$log" | head -20
  exit "$status"
fi
