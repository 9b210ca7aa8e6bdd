#!/usr/bin/env bash
# The collector's page over every line in a real browser: Debian's headless Chromium driven by
# playwright-core (tests/web/node_modules, scripts/web_modules.sh) against `kalmir collect
# --http` over a mosquitto of the test's own, with one service on the simulated unit
# publishing the line "дача". The scenario is lines_scenarios.mjs beside this file: a call the
# unit announces shows on the open page of all lines, with its line, without a reload.
# Usage: lines_test.sh BUILD_DIR. Exit 77: tmux, node, chromium, mosquitto or the node modules
# missing.
set -euo pipefail

build=$(cd "${1:?usage: lines_test.sh BUILD_DIR}" && pwd)
web_dir=$(cd "$(dirname "$0")" && pwd)
session="kalmir_web_lines_$$"
. "$web_dir/../e2e/lib.sh"

chromium=${CHROMIUM:-/usr/bin/chromium}
skip() {
  echo "$1: skipped"
  exit 77
}
command -v node >/dev/null || skip "node not installed"
[ -x "$chromium" ] || skip "no $chromium (Debian's chromium package)"
[ -x "${MOSQUITTO:-/usr/sbin/mosquitto}" ] || skip "no mosquitto"
[ -f "$web_dir/node_modules/playwright-core/package.json" ] ||
  skip "no tests/web/node_modules: run scripts/web_modules.sh (npm ci)"

make_work
serve=""
collector=""
on_exit() { end_processes $collector $serve $e2e_broker; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/collect.log "$work"/run/serve.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }; done
  exit 1
}

start_broker
"$build/kalmir-setup" "$work/col" >/dev/null
port=$(free_port)
"$build/kalmir" collect --dir "$work/col" --mqtt "mqtt://127.0.0.1:$broker_port" \
  --client-id e2e-lines --http "127.0.0.1:$port" 2>"$work/collect.log" &
collector=$!
poll grep -qF "connected to mqtt://127.0.0.1:$broker_port" "$work/collect.log" || fail "the collector did not connect"

fresh_install_unit=no fresh_install
start_unit
"$build/kalmir" serve --mqtt "mqtt://127.0.0.1:$broker_port" --line "дача" 2>serve.log &
serve=$!
poll grep -qF "mqtt: connected to" serve.log || fail "the service did not reach the broker"
# One call before the page opens, so the line is there.
unit "add 4951111 1 2 1 10 0"
poll test -s "$work/col/lines/_d0_b4_d0_b0_d1_87_d0_b0/KALMIR.OPS" || fail "the first call was not collected"
poll eval '[ "$(stat -c %s "$work/col/lines/_d0_b4_d0_b0_d1_87_d0_b0/KALMIR.OPS")" -eq 66 ]' ||
  fail "the first call was not collected"

env KALMIR_URL="http://127.0.0.1:$port" KALMIR_UNIT_CTL="$work/run/unit.ctl" CHROMIUM="$chromium" \
  node "$web_dir/lines_scenarios.mjs" || fail "the scenario failed"
echo "the page of all lines in a browser: no scenario failed"
