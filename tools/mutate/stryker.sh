#!/usr/bin/env bash
# The TypeScript mutation check, not part of `make test`: StrykerJS mutates the UI
# sources listed in stryker.config.mjs, runs the tests that cover each mutant and
# prints the mutants that no test caught, with the score. The report is also
# written to build/stryker/mutation.json.
#   tools/mutate/stryker.sh [extra stryker options, e.g. --mutate src/data/envelope.ts]
# It takes some minutes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../ui"
exec npx stryker run "$here/stryker.config.mjs" "$@"
