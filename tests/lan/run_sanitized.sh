#!/usr/bin/env bash
# Builds the LAN server tests with a sanitizer in a build folder of their own and
# runs them (the concurrency test included). Called by ctest; runnable by hand:
#   tests/lan/run_sanitized.sh [source dir] [build dir] [sanitizer]
set -euo pipefail
src="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="${2:-$src/build-lan-tsan}"
sanitizer="${3:-thread}"

cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVARI_SANITIZE="$sanitizer" \
  -DKOVARI_BUILD_SHELL=OFF -DKOVARI_LAN_SANITIZER_TEST=OFF >/dev/null
cmake --build "$build" --target kovari-lan-tests -j"$(nproc)"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
runner=()
# ThreadSanitizer needs the fixed memory layout that address-space randomisation
# can break on recent kernels; run without it when setarch allows.
if [ "$sanitizer" = thread ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
# The silent-peer case only waits out a time-out; it adds nothing under a sanitizer.
"${runner[@]}" "$build/tests/kovari-lan-tests" --gtest_filter='-*WireLimits*' --gtest_brief=1
