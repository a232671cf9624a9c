#!/usr/bin/env bash
# The installer under Wine, in a prefix and a home of its own: a silent install puts
# the program, its shortcuts and its "Apps & features" entry in place; a silent
# uninstall removes them and keeps the shop's data.
# Usage: installer_test.sh <KOVARI-Trelix-Setup.exe> <wine runner>
set -euo pipefail
setup=$(realpath "$1")
runner=$(realpath "$2")
scratch=$(mktemp -d /tmp/kovari-installer-XXXXXX)
trap 'WINEPREFIX="$scratch/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" KOVARI_WINEPREFIX="$scratch/prefix"
# No menu entries written into the (test) home's desktop by Wine itself.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }
wine() { "$runner" "$@"; }

wine "$setup" /S
WINEPREFIX="$KOVARI_WINEPREFIX" /usr/lib/wine/wineserver -w
user_dir=$(ls -d "$KOVARI_WINEPREFIX/drive_c/users/"* | grep -v '/Public$' | head -1)
local_app="$user_dir/AppData/Local"
install_dir="$local_app/Programs/KOVARI Trelix"
for f in kovari-trelix.exe uninstall.exe licences-tierces.md copyright.txt licence-brotli.txt; do
  [ -f "$install_dir/$f" ] || fail "$f not installed in $install_dir"
done
start_menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/KOVARI Trelix.lnk"
[ -f "$start_menu" ] || fail "no Start-menu shortcut"
# Wine may link the profile's Desktop to a folder of the Unix home: followed here.
desktop=$(find -L "$user_dir" "$KOVARI_WINEPREFIX/home" -maxdepth 3 -name 'KOVARI Trelix.lnk' -path '*Desktop*' 2>/dev/null | head -1)
[ -n "$desktop" ] || fail "no desktop shortcut"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KOVARI Trelix'
wine reg query "$key" /v DisplayVersion | grep -q '1\.0\.1' || fail "no uninstall entry with the version"
wine reg query "$key" /v UninstallString | grep -qi 'uninstall.exe' || fail "no uninstall command"
strings -el "$install_dir/kovari-trelix.exe" | grep -qx '1.0.1' || fail "the program carries no version resource"

# The shop's data, as the program leaves it.
mkdir -p "$local_app/com.kovari.trelix/webview" "$local_app/KOVARI/com.kovari.trelix"
echo fiche > "$local_app/com.kovari.trelix/webview/donnees"
echo '{}' > "$local_app/KOVARI/com.kovari.trelix/wifi_state.json"

# _?= runs the uninstaller in place, so that its end is the end of the uninstall.
wine "$install_dir/uninstall.exe" /S "_?=C:\\users\\$(basename "$user_dir")\\AppData\\Local\\Programs\\KOVARI Trelix"
WINEPREFIX="$KOVARI_WINEPREFIX" /usr/lib/wine/wineserver -w
[ ! -e "$install_dir/kovari-trelix.exe" ] || fail "the program is still there"
if [ -e "$install_dir" ]; then
  rm -f "$install_dir/uninstall.exe"  # may be left by _?=, as NSIS documents
  rmdir "$install_dir" 2>/dev/null || fail "files left in the install folder: $(ls "$install_dir")"
fi
[ ! -e "$start_menu" ] || fail "the Start-menu shortcut is still there"
[ ! -e "$desktop" ] || fail "the desktop shortcut is still there"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
[ "$(cat "$local_app/com.kovari.trelix/webview/donnees")" = fiche ] || fail "the shop's data was removed"
[ -f "$local_app/KOVARI/com.kovari.trelix/wifi_state.json" ] || fail "the LAN state file was removed"
echo "installer: install, shortcuts, uninstall entry, uninstall keeping the data: ok"
