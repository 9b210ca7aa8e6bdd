#!/usr/bin/env bash
# End-to-end test of kalmir.conf read again by SIGHUP, as processes: kalmir serve with an NCID
# feed given on the command line and MQTT to a broker of the test's own, both with the line
# label of kalmir.conf. The line changed in the file and SIGHUP: the NCID client connected
# before stays connected and gets the next call with the new label, the feed's address from the
# command line stays over the file's, MQTT reconnects and the old line's retained topics (its
# discovery entry, last_call) are gone from the broker, a hook added meanwhile runs for the next
# call. A kalmir.conf with a bad value, then one others may write, is one log line each and
# changes nothing.
# Usage: service_reload_test.sh BUILD_DIR. Exit 77: no tmux (its shared pieces come with the
# tmux tests).
set -euo pipefail

build=$(cd "${1:?usage: service_reload_test.sh BUILD_DIR}" && pwd)
session="kalmir_reload_$$"
. "$(dirname "$0")/lib.sh"

make_work
serve=""
client=""
on_exit() {
  end_processes $serve $client
}
fail() {
  echo "FAIL: $*" >&2
  for f in serve.log unit.log ncid.out hook.log; do [ -f "$work/run/$f" ] && { echo "--- $f" >&2; cat "$work/run/$f" >&2; }; done
  exit 1
}
logged() { grep -qF -- "$1" serve.log; }
count_logged() { grep -cF -- "$1" serve.log || true; }
# "topic payload" lines of what the broker holds retained under the filters given.
retained() {
  local filters=() t
  for t in "$@"; do filters+=(-t "$t"); done
  mosquitto_sub -h 127.0.0.1 -p "$broker_port" -v --retained-only -W 1 "${filters[@]}" 2>/dev/null || true
}

"$build/kalmir-setup" "$work/run" >/dev/null
cd "$work/run"
start_unit
start_broker
ncid_port=$(free_port)
file_port=$(free_port)
# A program in a folder others may write (/tmp) is not run: the hook lives in a trusted one.
make_hooks_folder "$build" || fail "no trusted folder for the hook"
printf '#!/bin/sh\nprintf "%%s %%s\\n" "$KALMIR_NUMBER" "$KALMIR_LINE" >>"%s/hook.log"\n' "$PWD" >"$hooks/hook"
chmod 700 "$hooks/hook"

conf() {
  printf 'line = %s\nncid = 127.0.0.1:%s\nmqtt = mqtt://127.0.0.1:%s\n' "$1" "$file_port" "$broker_port" >kalmir.conf.new
  [ -z "${2:-}" ] || printf 'on_call = %s\n' "$2" >>kalmir.conf.new
  chmod 644 kalmir.conf.new
  mv kalmir.conf.new kalmir.conf
}
conf office
"$build/kalmir" serve --ncid "127.0.0.1:$ncid_port" 2>serve.log &
serve=$!
poll logged "listening to the unit on" || fail "the service did not take the port"
poll logged "mqtt: connected to" || fail "the service did not reach the broker"
logged "ncid: listening on 127.0.0.1:$ncid_port" || fail "the command line's feed address was not taken"
old_discovery=homeassistant/sensor/kalmir_office/last_caller/config
new_discovery=homeassistant/sensor/kalmir_hall/last_caller/config
# Each line has topics of its own.
has_office_call() { retained kalmir/line/office/last_call | grep -qF '"line":"office"'; }
unit add 4951111 1 1 12 8 5
poll has_office_call || fail "no retained last call of the line office: $(retained '#')"
retained "$old_discovery" | grep -qF '"name":"kalmir office"' || fail "no discovery entry of the line office"

python3 "$e2e_dir/ncid_client.py" "$ncid_port" ncid.out 1 &
client=$!
poll grep -qsx "300 End of connection startup" ncid.out || fail "the NCID client did not get its start-up"

# The line changed and a hook added; the file's own feed address stays under the command line's.
conf hall "$hooks/hook"
kill -HUP "$serve"
poll logged "kalmir.conf read again: ncid changed, mqtt restarted, old retained topics cleared, on_call started" ||
  fail "the changed kalmir.conf was not taken"
connected_twice() { [ "$(count_logged "mqtt: connected to")" = 2 ]; }
poll connected_twice || fail "MQTT did not connect again"
new_discovery_there() { retained "$new_discovery" | grep -qF '"name":"kalmir hall"'; }
poll new_discovery_there || fail "no discovery entry of the line hall: $(retained '#')"
old_topics=("$old_discovery" kalmir/line/office/last_call kalmir/line/office/status)
[ -z "$(retained "${old_topics[@]}")" ] ||
  fail "the old line's retained topics stay: $(retained "${old_topics[@]}")"
[ "$(retained kalmir/line/hall/status)" = "kalmir/line/hall/status online" ] ||
  fail "the status is '$(retained kalmir/line/hall/status)'"
[ "$(count_logged "ncid: listening on")" = 1 ] || fail "the NCID feed was started again"
! listening "$file_port" || fail "the file's feed address took over the command line's"

unit add 4952222 1 2 12 9 15
wait "$client" || fail "the NCID client connected before SIGHUP lost its connection"
client=""
cid=$(tail -n 1 ncid.out)
[[ "$cid" == "CID: *DATE*1202"*"*LINE*hall*NMBR*4952222*"* ]] || fail "CID line after SIGHUP: $cid"
has_hall_call() {
  retained kalmir/line/hall/last_call | grep -qF '"number":"4952222"' &&
    retained kalmir/line/hall/last_call | grep -qF '"line":"hall"'
}
poll has_hall_call || fail "the last call at the broker does not carry the new line: $(retained '#')"
poll grep -qsx "4952222 hall" hook.log || fail "the hook added by SIGHUP did not run with the new line"

# Another program's "offline" over the line's status (a unit that once shared it, stopping):
# SIGHUP with nothing changed says "online" again.
mosquitto_pub -h 127.0.0.1 -p "$broker_port" -r -q 1 -t kalmir/line/hall/status -m offline
[ "$(retained kalmir/line/hall/status)" = "kalmir/line/hall/status offline" ] || fail "no offline planted"
kill -HUP "$serve"
online_again() { [ "$(retained kalmir/line/hall/status)" = "kalmir/line/hall/status online" ]; }
poll online_again || fail "SIGHUP did not restore the status: $(retained kalmir/line/hall/status)"
logged "kalmir.conf read again: ncid kept, mqtt kept, on_call kept" || fail "the unchanged file was not logged"

# A bad value, then a file others may write: one line each, and the outlets as they were.
printf 'line = porch\nncid_log = lots\n' >kalmir.conf
kill -HUP "$serve"
poll logged "kalmir.conf:2: ncid_log: " || fail "the bad kalmir.conf was not logged"
conf porch
chmod 666 kalmir.conf
kill -HUP "$serve"
poll logged "kalmir.conf: not used, as its group or others may write it" || fail "the untrusted kalmir.conf was not logged"
[ "$(count_logged "not taken, the outlets keep the settings they had")" = 2 ] ||
  fail "a kalmir.conf not taken was not one line each time"
# Taken: the changed file and the unchanged one.
[ "$(count_logged "kalmir.conf read again")" = 2 ] || fail "a kalmir.conf not taken was taken"
[ "$(count_logged "kalmir.conf")" = 4 ] || fail "more than one line for a kalmir.conf not taken"
unit add 4953333 1 3 12 10 20
poll grep -qsx "4953333 hall" hook.log || fail "the call after a kalmir.conf not taken does not carry the line hall"
retained "$new_discovery" | grep -qF '"name":"kalmir hall"' || fail "the discovery entry changed"

# The folder said to have no unit: one line, and the running service keeps its port.
printf 'line = hall\nunit = none\n' >kalmir.conf
chmod 644 kalmir.conf
kill -HUP "$serve"
poll logged "kalmir.conf: unit = none: the service runs on with its port until it is stopped" ||
  fail "unit = none read again was not logged"
unit add 4954444 1 4 12 10 30
poll logged "new call 4954444" || fail "the service did not go on logging after unit = none"

kill -TERM "$serve"
wait "$serve" || fail "the service did not end cleanly"
serve=""
echo "service reload end-to-end: all steps passed"
