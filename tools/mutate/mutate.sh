#!/usr/bin/env bash
# A small mutation check, not part of `make test`: applies each one-line mutation of
# mutations.txt to the source in turn, rebuilds the test programs, runs only the
# tests named for it, and prints whether they caught it. The file is restored after
# each mutation (and on any exit), with a new time stamp so that the next build takes it.
#   tools/mutate/mutate.sh [build dir=build] [mutations file=tools/mutate/mutations.txt]
# It rebuilds once per mutation.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
list="${2:-$here/mutations.txt}"
targets=(kovari-unit-tests kovari-lan-tests)

backup=""
target_file=""
restore() { if [ -n "$backup" ]; then cp "$backup" "$target_file"; rm -f "$backup"; backup=""; fi; }
trap restore EXIT INT TERM

caught=0 survived=0 broken=0 n=0
while IFS='|' read -r file original replacement filter; do
  [[ -z "$file" || "$file" == \#* ]] && continue
  n=$((n + 1))
  target_file="$root/$file"
  backup="$(mktemp)"
  cp -p "$target_file" "$backup"
  if ! python3 - "$target_file" "$original" "$replacement" <<'PY'
import sys
path, old, new = sys.argv[1], sys.argv[2].replace('\\n', '\n').replace('\\&', '&'), sys.argv[3].replace('\\n', '\n').replace('\\&', '&')
text = open(path).read()
if text.count(old) != 1:
    sys.exit(f"{path}: the text must occur exactly once, found {text.count(old)}: {old!r}")
open(path, 'w').write(text.replace(old, new))
PY
  then
    echo "#$n BROKEN  $file (mutation not applicable)"; broken=$((broken + 1)); restore; continue
  fi
  if ! cmake --build "$build" --target "${targets[@]}" -j2 >/dev/null 2>&1; then
    echo "#$n CAUGHT  $file: does not compile ($original)"; caught=$((caught + 1)); restore; continue
  fi
  if "$build/tests/kovari-unit-tests" --gtest_filter="$filter" --gtest_brief=1 >/dev/null 2>&1 &&
     "$build/tests/kovari-lan-tests" --gtest_filter="$filter" --gtest_brief=1 >/dev/null 2>&1; then
    echo "#$n SURVIVED $file: $original  ->  $replacement   [$filter]"; survived=$((survived + 1))
  else
    echo "#$n caught   $file: $original"; caught=$((caught + 1))
  fi
  restore
done <"$list"
# Leave the test programs built from the restored sources.
cmake --build "$build" --target "${targets[@]}" -j2 >/dev/null 2>&1
echo "mutations: $n, caught: $caught, survived: $survived, not applicable: $broken"
[ "$survived" -eq 0 ] && [ "$broken" -eq 0 ]
