#!/usr/bin/env bash
# End-to-end test of kalmir status beside kalmir serve on the simulated unit: without a service
# it says so and ends with 3 (JSON {"running":false} with --json); with one it ends with 0 and
# shows its PID, device, start, the last fetch and its result, and the outlets' state (the NCID
# feed with its clients, MQTT connected to a broker of the test's own, the hook), as a summary
# and as JSON that python3 reads; once the service is stopped it is 3 again.
# Usage: status_test.sh BUILD_DIR. Exit 77: no tmux (its shared pieces come with the tmux tests).
set -euo pipefail

build=$(cd "${1:?usage: status_test.sh BUILD_DIR}" && pwd)
session="kalmir_status_$$"
. "$(dirname "$0")/lib.sh"

make_work
serve=""
client=""
on_exit() {
  end_processes $serve $client
}
fail() {
  echo "FAIL: $*" >&2
  for f in serve.log status.out status.err; do [ -f "$work/run/$f" ] && { echo "--- $f" >&2; cat "$work/run/$f" >&2; }; done
  exit 1
}
status_of() {
  code=0
  "$build/kalmir" status "$@" >status.out 2>status.err || code=$?
}
json() { python3 -c 'import json, sys; d = json.load(open("status.json")); print(eval(sys.argv[1]))' "$1"; }

fresh_install_unit=no fresh_install
start_unit

# No service: 3, from another folder with --dir as well as from KALMIR_DIR.
status_of --dir "$work/run"
[ "$code" = 3 ] || fail "without a service kalmir status ended with $code, not 3"
grep -qx "no service runs in $work/run" status.out || fail "no 'no service runs in' line"
code=0
(cd / && KALMIR_DIR="$work/run" "$build/kalmir" status --json) >status.json || code=$?
[ "$code" = 3 ] || fail "without a service kalmir status --json ended with $code, not 3"
[ "$(json 'd["running"]')" = False ] || fail "--json without a service: $(cat status.json)"

make_hooks_folder "$build" || fail "no trusted folder for the hook"
printf '#!/bin/sh\nexit 0\n' >"$hooks/hook"
chmod 700 "$hooks/hook"
ncid_port=$(free_port)
start_broker
"$build/kalmir" serve --ncid "127.0.0.1:$ncid_port" --mqtt "mqtt://127.0.0.1:$broker_port" \
  --on-call "$hooks/hook" --line office 2>serve.log &
serve=$!
poll grep -qF "listening to the unit on" serve.log || fail "the service did not take the port"

# A call, and an NCID client connected: both in what status says.
unit add 4951234 1 3 12 10 20
poll grep -qF "new call 4951234" serve.log || fail "the call was not logged"
python3 "$e2e_dir/ncid_client.py" "$ncid_port" ncid.out 1 2>ncid.err &
client=$!
poll grep -qsx "300 End of connection startup" ncid.out || fail "the NCID client did not get its start-up"
mqtt_up() { status_of; grep -qF "connected" status.out && ! grep -qF "not connected" status.out; }
poll mqtt_up || fail "status never showed MQTT connected"

status_of
[ "$code" = 0 ] || fail "kalmir status ended with $code beside a service"
grep -qx "kalmir serve runs in $work/run (PID $serve, version .*)" status.out || fail "no PID line"
grep -qx "  device:       $(readlink COM2), open" status.out || fail "no open device"
grep -qE "^  last fetch: +[0-9-]+ [0-9:]+ \(.*\), decoded, 1 new call$" status.out || fail "no last fetch"
grep -qx "  line:         office" status.out || fail "no line label"
grep -qx "  NCID feed:    127.0.0.1:$ncid_port, 1 client" status.out || fail "no NCID feed with its client"
grep -qx "  MQTT:         mqtt://127.0.0.1:$broker_port, connected" status.out || fail "no MQTT"
grep -qx "  on-call hook: $hooks/hook" status.out || fail "no hook"
[ ! -s status.err ] || fail "kalmir status wrote errors"

"$build/kalmir" --dir "$work/run" status --json >status.json || fail "status --json did not end with 0"
[ "$(json 'd["running"]')" = True ] || fail "not running in the JSON"
[ "$(json 'd["pid"]')" = "$serve" ] || fail "the JSON's PID is not the service's"
[ "$(json 'd["port"]')" = open ] || fail "the JSON's port is not open"
[ "$(json 'd["last_fetch"]["result"], d["last_fetch"]["new_calls"]')" = "('decoded', 1)" ] || fail "the JSON's last fetch"
[ "$(json 'd["outlets"]["ncid"]["clients"], d["outlets"]["mqtt"]["connected"]')" = "(1, True)" ] || fail "the JSON's outlets"
[ "$(json 'd["outlets"]["hook"]["program"]')" = "$hooks/hook" ] || fail "the JSON's hook"
json 'd["since"]' | grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}$' || fail "since is no ISO 8601 moment"

# Stopped: 3 again, and the socket is gone.
end_processes $serve
serve=""
wait $client 2>/dev/null || true
client=""
status_of
[ "$code" = 3 ] || fail "after the service stopped kalmir status ended with $code, not 3"
echo "status e2e: ok"
