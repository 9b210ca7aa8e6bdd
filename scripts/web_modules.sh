#!/usr/bin/env bash
# The node modules of the web page's tests and of the MQTT reader's (mqtt.js), in
# tests/web/node_modules: exactly the versions of tests/web/package-lock.json, by `npm ci`, with
# no browser of their own (the tests drive Debian's chromium) and no install scripts. Node.js and npm come from Debian when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kalmir_ensure_node
cd tests/web
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
