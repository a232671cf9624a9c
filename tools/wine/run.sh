#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own (KOVARI_WINEPREFIX, else
# ./wine-prefix), created on first use; no Mono or Gecko prompts, no debug output.
# Wine links the prefix's Documents and Desktop to the home's: it gets a home of its
# own inside the prefix, so that nothing lands in the user's folders.
# `run.sh --prefix-only` makes the prefix and runs nothing.
set -euo pipefail
export WINEPREFIX="${KOVARI_WINEPREFIX:-$PWD/wine-prefix}"
export HOME="$WINEPREFIX/home"
mkdir -p "$HOME"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
WINE=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two builds starting at once must not both create the prefix.
  flock "$WINEPREFIX/.creating" bash -c \
    '[ -f "$WINEPREFIX/system.reg" ] || { /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1; /usr/lib/wine/wineserver -w; }'
fi
[ "${1-}" = --prefix-only ] && exit 0
exec "$WINE" "$@"
