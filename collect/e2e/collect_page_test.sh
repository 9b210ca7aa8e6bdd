#!/usr/bin/env bash
# End-to-end test of the collector's web page over every line, with curl: two services on two
# simulated units publish to one mosquitto, kalmir collect --http keeps their lines and serves
# the page: "/" lists the calls of both lines newest first, each with its line (the label
# "<b>x</b>" escaped), /api/calls gives each call's line and record, a call of a line needs
# ?line=CODE, an open /events stream gets a new call with its line, and a stream that
# reconnects with its Last-Event-ID gets what came meanwhile.
# Usage: collect_page_test.sh KALMIR MOSQUITTO. Exit 77: no tmux or no curl.
set -euo pipefail

kalmir=$(realpath "${1:?usage: collect_page_test.sh KALMIR MOSQUITTO}")
MOSQUITTO=${2:?usage: collect_page_test.sh KALMIR MOSQUITTO}
build=$(dirname "$kalmir")
session="kalmir_collect_page_$$"
. "$(dirname "$0")/../../tests/e2e/lib.sh"
command -v curl >/dev/null || { echo "SKIP: no curl"; exit 77; }

make_work
pids=""
collector=""
events=""
broker_pid=""
on_exit() { end_processes $events $collector $pids $broker_pid; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "$work"/*.out "$work"/u*/serve.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

mqtt_port=$(free_port)
mkdir -p "$work/broker"
printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser %s\n' "$mqtt_port" "$(id -un)" >"$work/broker/mosquitto.conf"
"$MOSQUITTO" -c "$work/broker/mosquitto.conf" 2>>"$work/broker.log" &
broker_pid=$!
poll listening "$mqtt_port" || fail "the broker did not come up"

"$build/kalmir-setup" "$work/col" >/dev/null
http_port=$(free_port)
"$kalmir" collect --dir "$work/col" --mqtt "mqtt://127.0.0.1:$mqtt_port" --client-id e2e-page \
  --http "127.0.0.1:$http_port" 2>>"$work/collect.log" &
collector=$!
poll grep -qF "connected to mqtt://127.0.0.1:$mqtt_port" "$work/collect.log" || fail "the collector did not connect"
grep -qF "web page on http://127.0.0.1:$http_port/ (read only)" "$work/collect.log" || fail "no web page"
get() { curl -sS --max-time 5 "http://127.0.0.1:$http_port$1"; }
code() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://127.0.0.1:$http_port$1"; }

labels=("dacha" "<b>x</b>")
codes=("dacha" "_3cb_3ex_3c_2fb_3e")
for i in 0 1; do
  "$build/kalmir-setup" "$work/u$i" >/dev/null
  (cd "$work/u$i" && exec "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null) &
  pids="$pids $!"
  poll test -p "$work/u$i/unit.ctl" -a -e "$work/u$i/COM2" || fail "unit $i did not come up"
  (cd "$work/u$i" && exec "$kalmir" serve --mqtt "mqtt://127.0.0.1:$mqtt_port" --line "${labels[$i]}" 2>serve.log) &
  pids="$pids $!"
  poll grep -qF "mqtt: connected to" "$work/u$i/serve.log" || fail "service $i did not reach the broker"
done
records() { echo $(($(stat -c %s "$1" 2>/dev/null || echo 0) / 22)); }
has_records() { [ "$(records "$work/col/lines/$1/KALMIR.OPS")" -eq "$2" ]; }

# A call on each line, a day apart: dacha's is the older.
echo "add 1000001 1 2 3 9 15" >"$work/u0/unit.ctl"
poll has_records dacha 3 || fail "dacha's call was not collected"
echo "add 2000001 1 3 3 9 15" >"$work/u1/unit.ctl"
poll has_records "${codes[1]}" 3 || fail "the second line's call was not collected"

page=$(get /)
echo "$page" >"$work/page.out"
grep -qF '<h1>Звонки всех линий</h1>' <<<"$page" || fail "not the page of all lines"
grep -qF '&lt;b&gt;x&lt;/b&gt;' <<<"$page" || fail "the label is not escaped"
! grep -qF '<b>x</b>' <<<"$page" || fail "the label went into the page as markup"
rows=$(grep -o '<tr data-line="[^"]*" data-record="[0-9]*">' <<<"$page" | tr '\n' ' ')
[ "$rows" = "<tr data-line=\"${codes[1]}\" data-record=\"2\"> <tr data-line=\"dacha\" data-record=\"2\"> " ] ||
  fail "the rows, newest first: $rows"
api=$(get /api/calls)
grep -qF '"number":"2000001"' <<<"$api" && grep -qF "\"line\":\"<b>x</b>\",\"record\":2,\"line_code\":\"${codes[1]}\"" <<<"$api" ||
  fail "/api/calls: $api"
[ "$(code /api/calls/2)" = 404 ] || fail "a call of the lines without its line"
get "/api/calls/2?line=dacha" | grep -qF '"number":"1000001"' || fail "/api/calls/2?line=dacha"
get "/?line=dacha" | grep -q '<tr data-line="dacha"' || fail "the line filter"
get /api/status | grep -qF '"lines":[{"code":"_3cb' || fail "/api/status has no lines"

# A live call, with its line.
after=$(grep -o 'data-after="[^"]*"' <<<"$page" | cut -d'"' -f2)
[ -n "$after" ] || fail "the page names no event id to start after"
curl -sS -N --max-time 20 "http://127.0.0.1:$http_port/events?after=$after" >"$work/events.out" 2>/dev/null &
events=$!
poll grep -qF "web page" "$work/collect.log"
sleep 0.3
echo "add 1000002 1 4 3 9 15" >"$work/u0/unit.ctl"
poll grep -qF '"number":"1000002"' "$work/events.out" || fail "no live call"
grep -qF '"line":"dacha","record":3,"late":false,"line_code":"dacha"' "$work/events.out" || fail "the live call has no line"
id=$(grep -m1 '^id: ' "$work/events.out" | cut -c5- | tr -d '\r')
[ "${id%.*}" = "${after%.*}" ] || fail "the event id $id is not of this process ($after)"
# Away, and back with the last id: what came meanwhile.
kill "$events"; wait "$events" 2>/dev/null || true; events=""
echo "add 2000002 1 5 3 9 15" >"$work/u1/unit.ctl"
poll has_records "${codes[1]}" 4 || fail "the second line's second call was not collected"
resent=$(curl -sS -N --max-time 2 -H "Last-Event-ID: $id" "http://127.0.0.1:$http_port/events" 2>/dev/null || true)
grep -qF '"number":"2000002"' <<<"$resent" || fail "the call that came meanwhile was not resent: $resent"
! grep -qF '"number":"1000002"' <<<"$resent" || fail "a call seen already was resent"

echo "PASS"
