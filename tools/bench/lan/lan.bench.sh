#!/usr/bin/env bash
# LAN server benchmark (not a test), side by side with nginx in the same run.
#  - GET /api/wifi/info at 1 and 32 connections, against nginx serving a file with
#    the same bytes (keep-alive off: every answer of ours closes its connection);
#  - the authenticated POST /api/wifi/mutate at 1 and 32 connections (ours only);
#  - isolated GETs, connect to close, alternating between the two servers;
#  - the server's CPU time per request (all of nginx's processes for nginx).
# The runs alternate between the two servers, round after round; medians over rounds.
# Our server is the one the real native commands start (kovari-host-harness, driven
# by serve.mjs, which also plays the owner's window). Installs nginx-light and wrk
# from Debian when they are missing.
# Given the Windows build folder too (make windows), the same runs go to the Windows
# harness under Wine (tools/wine/run.sh, prefix <folder>/wine-prefix), alternating
# with the two others; its CPU time counts the harness and the prefix's wineserver.
#   tools/bench/lan/lan.bench.sh [build dir=build] [seconds per run=5] [rounds=3] [Windows build dir]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
seconds="${2:-5}"
rounds="${3:-3}"
harness="$build/tests/kovari-host-harness"
[ -x "$harness" ] || { echo "missing $harness: build the project first (make host)"; exit 1; }
winbuild="${4:+$(cd "$4" && pwd)}"
if [ -n "$winbuild" ]; then
  win_harness="$winbuild/tests/kovari-host-harness.exe"
  [ -f "$win_harness" ] || { echo "missing $win_harness: build it first (make windows)"; exit 1; }
  export KOVARI_WINEPREFIX="$winbuild/wine-prefix"
fi

SUDO=$([ "$(id -u)" = 0 ] || echo sudo)
missing=()
command -v wrk >/dev/null || missing+=(wrk)
[ -x /usr/sbin/nginx ] || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
  # The package's own service would start on port 80: we stop it again if it was not running.
  was_running=$(pgrep -x nginx >/dev/null && echo yes || echo no)
  $SUDO flock /tmp/kovari-apt.lock env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  if [ "$was_running" = no ] && [ -x /etc/init.d/nginx ]; then $SUDO /etc/init.d/nginx stop >/dev/null 2>&1 || true; fi
fi

work="$(mktemp -d)"
chmod 755 "$work"
mkfifo "$work/in" "$work/out"
node "$here/serve.mjs" "$harness" <"$work/in" >"$work/out" &
server_pid=$!
exec 3>"$work/in"
read -r ready <"$work/out"
field() { node -e 'console.log(JSON.parse(process.argv[1])[process.argv[2]])' "$ready" "$1"; }
port="$(field port)"
ours_pid="$(field pid)"
ours_token="$(field token)"
if [ -n "$winbuild" ]; then
  mkfifo "$work/win-in" "$work/win-out"
  # Without the first server's input (fd 3), which would otherwise never see its end.
  node "$here/serve.mjs" "$win_harness" "$root/tools/wine/run.sh" <"$work/win-in" >"$work/win-out" 3>&- &
  win_server_pid=$!
  exec 4>"$work/win-in"
  read -r ready <"$work/win-out"
  win_port="$(field port)"
  win_pid="$(field pid)"
  win_token="$(field token)"
  # The prefix's wineserver works in a folder named after the prefix's device and inode.
  server_dir="/tmp/.wine-$(id -u)/server-$(stat -c '%D' "$KOVARI_WINEPREFIX")-$(printf '%x' "$(stat -c '%i' "$KOVARI_WINEPREFIX")")"
  wineserver_pid=""
  for p in $(pgrep -x wineserver); do
    [ "$(readlink "/proc/$p/cwd")" = "$server_dir" ] && wineserver_pid=$p
  done
fi

# nginx: the very bytes of our info answer, as a file under the same path.
mkdir -p "$work/www/api/wifi" "$work/nginx"
curl -s "http://127.0.0.1:$port/api/wifi/info" >"$work/www/api/wifi/info"
nginx_port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  types { application/json json; }
  default_type "application/json; charset=utf-8";
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    add_header Cache-Control no-store;
  }
}
EOF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf"
for _ in $(seq 50); do [ -s "$work/nginx/nginx.pid" ] && break; sleep 0.1; done
nginx_master="$(cat "$work/nginx/nginx.pid")"

cleanup() {
  /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -s stop 2>/dev/null || true
  exec 3>&-
  wait "$server_pid" 2>/dev/null || true
  if [ -n "$winbuild" ]; then
    exec 4>&-
    wait "$win_server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# CPU ticks (user + system) of a process and its children that are still alive.
ticks() {
  local total=0 p
  for p in "$@"; do
    [ -r "/proc/$p/stat" ] && total=$(( total + $(awk '{print $14 + $15}' "/proc/$p/stat") ))
  done
  echo "$total"
}
nginx_pids() { echo "$nginx_master" $(pgrep -P "$nginx_master"); }
hz=$(getconf CLK_TCK)

results="$work/results"
: >"$results"
run() {  # label server conns script
  local label="$1" server="$2" conns="$3" script="$4" url pids before after out
  case "$server" in
    ours) url="http://127.0.0.1:$port"; pids="$ours_pid"; export KOVARI_BENCH_TOKEN="$ours_token" ;;
    windows) url="http://127.0.0.1:$win_port"; pids="$win_pid $wineserver_pid"; export KOVARI_BENCH_TOKEN="$win_token" ;;
    *) url="http://127.0.0.1:$nginx_port"; pids="$(nginx_pids)" ;;
  esac
  local threads=$(( conns < 2 ? 1 : 2 ))
  before=$(ticks $pids)
  out="$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --latency -s "$here/$script" "$url" 2>&1)"
  after=$(ticks $pids)
  local rps median requests errors
  rps="$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")"
  median="$(awk '$1 == "50%" {print $2}' <<<"$out")"
  requests="$(awk '/requests in/ {print $1}' <<<"$out")"
  errors="$(grep -E 'Socket errors|Non-2xx' <<<"$out" | tr -s ' ' | paste -sd';' - || true)"
  local cpu_us=$(( (after - before) * 1000000 / hz ))
  echo "$label|$server|$conns|$rps|$median|$(awk -v c="$cpu_us" -v n="$requests" 'BEGIN {printf "%.1f", n ? c / n : 0}')|${errors:-}" >>"$results"
}

echo "LAN server on 127.0.0.1:$port, nginx on 127.0.0.1:$nginx_port${winbuild:+, Windows harness under Wine on 127.0.0.1:$win_port} ($(nproc) cores), ${seconds}s per run, $rounds rounds"
servers=(ours)
[ -n "$winbuild" ] && servers+=(windows)
isolated_targets=("nginx=$nginx_port/api/wifi/info" "ours=$port/api/wifi/info")
[ -n "$winbuild" ] && isolated_targets+=("windows=$win_port/api/wifi/info")
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
isolated=()
for r in $(seq "$rounds"); do
  for conns in 1 32; do
    run "GET /api/wifi/info" nginx "$conns" info.lua
    for s in "${servers[@]}"; do run "GET /api/wifi/info" "$s" "$conns" info.lua; done
  done
  for conns in 1 32; do
    for s in "${servers[@]}"; do run "POST /api/wifi/mutate" "$s" "$conns" mutate.lua; done
  done
  isolated+=("$(node "$here/isolated.mjs" 300 "${isolated_targets[@]}")")
done

node - "$results" "${isolated[@]}" <<'EOF'
const fs = require('fs');
const [file, ...iso] = process.argv.slice(2);
const rows = fs.readFileSync(file, 'utf8').trim().split('\n').map((l) => {
  const [label, server, conns, rps, median, cpu, errors] = l.split('|');
  return { label, server, conns: +conns, rps: +rps, median, cpu: +cpu, errors };
});
const med = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const toMs = (t) => (t.endsWith('us') ? parseFloat(t) / 1000 : t.endsWith('ms') ? parseFloat(t) : parseFloat(t) * 1000);
const groups = new Map();
for (const r of rows) {
  const k = `${r.label}|${r.conns}|${r.server}`;
  if (!groups.has(k)) groups.set(k, []);
  groups.get(k).push(r);
}
const summary = (k) => {
  const g = groups.get(k);
  if (!g) return null;
  return { rps: med(g.map((r) => r.rps)), median: med(g.map((r) => toMs(r.median))), cpu: med(g.map((r) => r.cpu)),
           errors: g.map((r) => r.errors).filter(Boolean).join('; ') };
};
for (const [label, conns] of [['GET /api/wifi/info', 1], ['GET /api/wifi/info', 32], ['POST /api/wifi/mutate', 1], ['POST /api/wifi/mutate', 32]]) {
  const ours = summary(`${label}|${conns}|ours`);
  const ref = summary(`${label}|${conns}|nginx`);
  let line = `${label.padEnd(22)} ${String(conns).padStart(2)} conn  ours ${ours.rps.toFixed(0).padStart(6)} req/s, median ${ours.median.toFixed(3)} ms, ${ours.cpu.toFixed(1)} µs CPU/req`;
  if (ref) line += `  | nginx ${ref.rps.toFixed(0).padStart(6)} req/s, median ${ref.median.toFixed(3)} ms, ${ref.cpu.toFixed(1)} µs CPU/req  | ratio ${(ours.rps / ref.rps).toFixed(2)}x req/s, ${(ours.cpu / ref.cpu).toFixed(2)}x CPU/req`;
  if (ours.errors || ref?.errors) line += `  [errors: ${[ours.errors, ref?.errors].filter(Boolean).join('; ')}]`;
  console.log(line);
  const win = summary(`${label}|${conns}|windows`);
  if (win) {
    let w = `${''.padEnd(22)} ${String(conns).padStart(2)} conn  Windows under Wine ${win.rps.toFixed(0).padStart(6)} req/s, median ${win.median.toFixed(3)} ms, ${win.cpu.toFixed(1)} µs CPU/req  | ratio to ours ${(win.rps / ours.rps).toFixed(2)}x req/s`;
    if (ref) w += `, to nginx ${(win.rps / ref.rps).toFixed(2)}x req/s`;
    if (win.errors) w += `  [errors: ${win.errors}]`;
    console.log(w);
  }
}
const isoRows = iso.map((l) => JSON.parse(l));
const ours = med(isoRows.map((r) => r.ours));
const ref = med(isoRows.map((r) => r.nginx));
console.log(`isolated GET /api/wifi/info, connect to close: ours ${ours.toFixed(3)} ms, nginx ${ref.toFixed(3)} ms, ratio ${(ours / ref).toFixed(2)}`);
if ('windows' in isoRows[0]) {
  const win = med(isoRows.map((r) => r.windows));
  console.log(`  Windows under Wine ${win.toFixed(3)} ms, ratio to ours ${(win / ours).toFixed(2)}, to nginx ${(win / ref).toFixed(2)}`);
}
EOF
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
