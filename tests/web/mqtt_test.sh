#!/usr/bin/env bash
# kalmir serve's MQTT as a client nobody here wrote reads it: mqtt.js (tests/web/node_modules,
# put there by `npm ci`, see scripts/web_modules.sh) subscribed to a mosquitto of the test's own,
# with two services on two simulated units: the default line "-" and the line "дача/2", each
# with a phone book name for the caller. The checks are mqtt_reader.mjs beside this file.
# Usage: mqtt_test.sh BUILD_DIR. Exit 77: tmux, node or the node modules missing.
set -euo pipefail

build=$(cd "${1:?usage: mqtt_test.sh BUILD_DIR}" && pwd)
web_dir=$(cd "$(dirname "$0")" && pwd)
session="kalmir_mqtt_js_$$"
. "$web_dir/../e2e/lib.sh"

skip() {
  echo "$1: skipped"
  exit 77
}
command -v node >/dev/null || skip "node not installed"
[ -f "$web_dir/node_modules/mqtt/package.json" ] ||
  skip "no mqtt in tests/web/node_modules: run scripts/web_modules.sh (npm ci)"

make_work
pids=""
on_exit() { end_processes $pids; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/u*/serve.log "$work/mosquitto.log"; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}
# A zone of its own, without summer time, for the services and the reader alike.
export TZ=Asia/Yekaterinburg
start_broker

labels=("-" "дача/2")
names=("Иванов" "Дача, сосед")
units="["
for i in 0 1; do
  dir="$work/u$i"
  "$build/kalmir-setup" "$dir" >/dev/null
  printf 'number,comment\n4951234,"%s"\n' "${names[$i]}" >"$work/book$i.csv"
  "$build/kalmir" import book --dir "$dir" --quiet "$work/book$i.csv" || fail "the phone book of unit $i"
  (cd "$dir" && exec "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null) &
  pids="$pids $!"
  poll test -p "$dir/unit.ctl" -a -e "$dir/COM2" || fail "unit $i did not come up"
  line_option=()
  [ "${labels[$i]}" = "-" ] || line_option=(--line "${labels[$i]}")
  (cd "$dir" && exec "$build/kalmir" serve --mqtt "mqtt://127.0.0.1:$broker_port" "${line_option[@]}" 2>serve.log) &
  serve=$!
  pids="$pids $serve"
  poll grep -qF "mqtt: connected to" "$dir/serve.log" || fail "service $i did not reach the broker"
  [ "$i" -eq 0 ] || units="$units,"
  units="$units{\"label\":\"${labels[$i]}\",\"dir\":\"$dir\",\"pid\":$serve,\"name\":\"${names[$i]}\"}"
done
units="$units]"

(cd "$web_dir" && timeout 120 node mqtt_reader.mjs "$broker_port" "$units") || fail "mqtt.js read something else"
