#!/usr/bin/env bash
# Runs a compiler command that must fail with exactly one error, the one for a
# dropped [[nodiscard]] result; any other outcome fails the test.
#   expect_nodiscard_error.sh <compiler> <arguments...>
out="$("$@" 2>&1)"
rc=$?
if [ "$rc" -eq 0 ]; then
  echo "compiled, but a dropped result must not compile"
  exit 1
fi
errors="$(grep -c 'error:' <<<"$out")"
if [ "$errors" -ne 1 ] || ! grep -Eq "ignoring return(ed)? value.*nodiscard" <<<"$out"; then
  printf 'expected exactly one error, the dropped [[nodiscard]] result; got %s:\n%s\n' "$errors" "$out"
  exit 1
fi
echo "refused as expected: $(grep 'error:' <<<"$out")"
