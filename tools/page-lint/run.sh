#!/usr/bin/env bash
# The page's script and style sheets against the engine of the Windows HTML control (IE 11):
# fails on every finding that allowed.json does not accept with its reason. The tools come from
# tools/install-deps.sh (npm ci here). With --fix, writes the style sheets' custom-property
# fallbacks from the colours of :root first.
set -euo pipefail
cd "$(dirname "$0")"
if [[ ! -d node_modules ]]; then
  echo "page-lint: tools/page-lint/node_modules is missing: run tools/install-deps.sh" >&2
  exit 1
fi
# The browser data is the one pinned in package-lock.json; its age is no finding.
export BROWSERSLIST_IGNORE_OLD_DATA=1
# The gate's own tests first: a fault in its rules would let the page through.
if ! log=$(node --test gate.test.mjs 2>&1); then
  echo "$log"
  echo "page-lint: the gate's own tests failed" >&2
  exit 1
fi
exec node check.mjs "$@"
