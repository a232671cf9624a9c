#!/usr/bin/env bash
# Runs a command (the Windows tests) inside one Wine session on the prefix
# KOVARI_WINEPREFIX: the prefix is made once, and one wineserver stays up until the
# command ends, so that each Windows program started meanwhile by run.sh finds Wine
# ready instead of starting (and stopping) a server and its services again.
# Usage: session.sh <command...>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${KOVARI_WINEPREFIX:?KOVARI_WINEPREFIX names the prefix}"
export KOVARI_WINEPREFIX
server() { WINEPREFIX="$KOVARI_WINEPREFIX" /usr/lib/wine/wineserver "$@"; }
if [ ! -f "$KOVARI_WINEPREFIX/system.reg" ]; then
  "$here/run.sh" cmd /c exit 0 >/dev/null 2>&1
  server -w
fi
server -p
trap 'server -k 2>/dev/null || true' EXIT
"$@"
