#!/usr/bin/env bash
# The browser build's test: builds build/web/ (scripts/build-web.sh, which
# reuses its cache), then plays it in headless Chromium on loopback
# (tests/web/browser_test.py). Not part of ./test: the first build of the
# libraries takes several minutes. Screenshots, the page's log and the
# figures (first frame, download size, frame times) go to build/web-test/.
#
#   scripts/test-web.sh             install what is missing, build, test
#   scripts/test-web.sh --no-build  test what build/web/ holds
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/setup.sh" web
if [ "${1:-}" != "--no-build" ]; then
  "$ROOT/scripts/build-web.sh"
fi
exec python3 "$ROOT/tests/web/browser_test.py" "$ROOT/build/web" "$ROOT/build/web-test"
