#!/usr/bin/env bash
# docs/web-calls.png, the calls page at a phone's width that the README shows, made anew by the
# web page's browser test from the build folder given (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
KALMIR_WEB_SCREENSHOT=docs/web-calls.png bash tests/web/web_test.sh "${1:-build}"
