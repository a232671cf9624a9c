#!/usr/bin/env bash
# LAN server benchmark (not a test): requests per second and median latency of
# GET /api/wifi/info and of an authenticated POST /api/wifi/mutate, at 1 and 32
# concurrent connections, measured with wrk against the server that the real native
# commands start (kovari-host-harness, driven by serve.mjs).
#   tools/bench/lan/lan.bench.sh [build dir=build] [seconds=10]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
harness="$build/tests/kovari-host-harness"
[ -x "$harness" ] || { echo "missing $harness: build the project first (cmake --build $build)"; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)"; exit 1; }

fifo_dir="$(mktemp -d)"
mkfifo "$fifo_dir/in" "$fifo_dir/out"
node "$here/serve.mjs" "$harness" <"$fifo_dir/in" >"$fifo_dir/out" &
server_pid=$!
exec 3>"$fifo_dir/in"
read -r ready <"$fifo_dir/out"
port="$(node -e 'console.log(JSON.parse(process.argv[1]).port)' "$ready")"
export KOVARI_BENCH_TOKEN="$(node -e 'console.log(JSON.parse(process.argv[1]).token)' "$ready")"
cleanup() { exec 3>&-; wait "$server_pid" 2>/dev/null || true; rm -rf "$fifo_dir"; }
trap cleanup EXIT

run() {  # name connections [wrk args...]
  local name="$1" conns="$2"
  shift 2
  local threads=$(( conns < 2 ? 1 : 2 ))
  local out
  out="$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency "$@" "http://127.0.0.1:$port" 2>&1)"
  local rps median errors
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  median="$(awk '$1 == "50%" {print $2}' <<<"$out")"
  errors="$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | paste -sd';' - || true)"
  printf '%-26s %4s conn  %10s req/s  median %8s  %s\n' "$name" "$conns" "$rps" "$median" "${errors:-no errors}"
}

echo "LAN server on 127.0.0.1:$port, $(nproc) cores, ${seconds}s per run"
run "GET /api/wifi/info" 1 -s "$here/info.lua"
run "GET /api/wifi/info" 32 -s "$here/info.lua"
run "POST /api/wifi/mutate" 1 -s "$here/mutate.lua"
run "POST /api/wifi/mutate" 32 -s "$here/mutate.lua"
