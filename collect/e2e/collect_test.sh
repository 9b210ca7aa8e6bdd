#!/usr/bin/env bash
# End-to-end test of kalmir collect with real brokers, as processes: three services on three
# simulated units publish to one mosquitto, the collector keeps each line's calls in its folder.
# Each line's log in the collector must end up byte for byte the unit's own log: every call
# exactly once, in order, in the right folder. Then the collector killed (kill -9) while calls
# go on and started again; the broker stopped and started again from its persistence file while
# the collector is away; and two brokers joined by a bridge, the units on one and a second
# collector on the other.
# The brokers keep the collector's calls for its persistent session: max_queued_messages 100000
# and persistence true (saved when the broker stops), the settings "nothing lost" rests on.
# Usage: collect_test.sh KALMIR MOSQUITTO. Exit 77: no tmux (its shared pieces come with the
# tmux tests).
set -euo pipefail

kalmir=$(realpath "${1:?usage: collect_test.sh KALMIR MOSQUITTO}")
MOSQUITTO=${2:?usage: collect_test.sh KALMIR MOSQUITTO}
build=$(dirname "$kalmir")
session="kalmir_collect_$$"
. "$(dirname "$0")/../../tests/e2e/lib.sh"

make_work
pids=""
collector=""
collector2=""
brokers=""
on_exit() { end_processes $collector $collector2 $pids $brokers; }
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log "$work"/u*/serve.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -20 "$f" >&2; }; done
  exit 1
}

# broker NAME PORT [EXTRA]: a mosquitto with persistence in $work/NAME, in the background.
broker() {
  mkdir -p "$work/$1"
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence true\npersistence_location %s/\nmax_queued_messages 100000\nuser %s\n%s' \
    "$2" "$work/$1" "$(id -un)" "${3:-}" >"$work/$1/mosquitto.conf"
  "$MOSQUITTO" -c "$work/$1/mosquitto.conf" 2>>"$work/$1.log" &
  eval "${1}_pid=$!"
  brokers="$brokers $!"
  poll listening "$2" || fail "the broker $1 did not come up"
}
stop_broker() {
  local pid
  eval "pid=\$${1}_pid"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
}

port_a=$(free_port)
broker site_a "$port_a"

# The collector's folder, with its phone book.
"$build/kalmir-setup" "$work/col" >/dev/null
start_collector() {
  "$kalmir" collect --dir "$work/col" --mqtt "mqtt://127.0.0.1:$port_a" --client-id e2e-collect \
    2>>"$work/collect.log" &
  collector=$!
  poll grep -qF "connected to mqtt://127.0.0.1:$port_a" "$work/collect.log" || fail "the collector did not connect"
}
start_collector

# Three units, each with its service: the lines "dacha", "офис" and the default "-".
labels=("dacha" "офис" "-")
codes=("dacha" "_d0_be_d1_84_d0_b8_d1_81" "-")
for i in 0 1 2; do
  "$build/kalmir-setup" "$work/u$i" >/dev/null
  (cd "$work/u$i" && exec "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null) &
  pids="$pids $!"
  poll test -p "$work/u$i/unit.ctl" -a -e "$work/u$i/COM2" || fail "unit $i did not come up"
  line_option=()
  [ "${labels[$i]}" = "-" ] || line_option=(--line "${labels[$i]}")
  (cd "$work/u$i" && exec "$kalmir" serve --mqtt "mqtt://127.0.0.1:$port_a" "${line_option[@]}" 2>serve.log) &
  pids="$pids $!"
  poll grep -qF "mqtt: connected to" "$work/u$i/serve.log" || fail "service $i did not reach the broker"
done

# calls FIRST LAST: calls FIRST..LAST on each unit, one after the other as the unit takes them.
calls() {
  local k i
  for ((k = $1; k <= $2; k++)); do
    for i in 0 1 2; do
      echo "add $(printf '%d%06d' "$i" "$k") 1 $((k % 28 + 1)) 3 9 $((k % 60))" >"$work/u$i/unit.ctl"
    done
  done
}
records() { echo $(($(stat -c %s "$1") / 22)); }
# Every unit's calls, and nothing else, in its line's folder, in its order.
same_logs() {
  local i
  for i in 0 1 2; do
    cmp -s <(tail -c +45 "$work/u$i/KALMIR.OPS") <(tail -c +45 "$2/lines/${codes[$i]}/KALMIR.OPS" 2>/dev/null) || return 1
  done
}
# units_have N: each unit's own log holds N calls.
units_have() {
  local i
  for i in 0 1 2; do [ "$(records "$work/u$i/KALMIR.OPS")" -eq $(($1 + 2)) ] || return 1; done
}
expect_collected() {
  poll units_have "$1" || fail "the units did not take $1 calls each"
  poll same_logs "$1" "${2:-$work/col}" || {
    for i in 0 1 2; do
      echo "unit $i: $(records "$work/u$i/KALMIR.OPS") records, line ${codes[$i]}: $(records "${2:-$work/col}/lines/${codes[$i]}/KALMIR.OPS" 2>/dev/null || echo none)" >&2
    done
    fail "${3:-the calls} are not each once in their line's folder"
  }
}

calls 1 5
expect_collected 5 "" "the first calls"
[ "$(ls "$work/col/lines" | sort | tr '\n' ' ')" = "- _d0_be_d1_84_d0_b8_d1_81 dacha " ] ||
  fail "other folders than the three lines: $(ls "$work/col/lines")"
grep -qx '[0-9]*:6' "$work/col/lines/dacha/collect.last" || fail "the last id: $(cat "$work/col/lines/dacha/collect.last")"

# Killed, and calls meanwhile: the broker keeps them for the session.
kill -9 "$collector"
wait "$collector" 2>/dev/null || true
collector=""
calls 6 10
poll units_have 10 || fail "the units did not take the calls made while the collector was away"
sleep 0.5
start_collector
expect_collected 10 "" "the calls made while the collector was killed"

# The broker stopped and started again from its persistence, the collector away meanwhile.
kill -TERM "$collector"
wait "$collector" || fail "the collector did not end cleanly"
collector=""
calls 11 15
poll units_have 15 || fail "the units did not take the calls"
sleep 0.5
stop_broker site_a
broker site_a "$port_a"
start_collector
expect_collected 15 "" "the calls kept over the broker's restart"

# A second site: a broker bridged to the first, a collector of its own there, from scratch.
port_b=$(free_port)
broker site_b "$port_b" "connection site_a
address 127.0.0.1:$port_a
topic kalmir/# in 1
cleansession false
"
"$build/kalmir-setup" "$work/col2" >/dev/null
"$kalmir" collect --dir "$work/col2" --mqtt "mqtt://127.0.0.1:$port_b" --client-id e2e-site-b \
  2>>"$work/collect2.log" &
collector2=$!
poll grep -qF "connected to mqtt://127.0.0.1:$port_b" "$work/collect2.log" || fail "the second collector did not connect"
sleep 1  # the bridge's own connection and subscription
calls 16 18
poll units_have 18 || fail "the units did not take the calls"
for i in 0 1 2; do
  want=$(tail -c +$((2 * 22 + 15 * 22 + 1)) "$work/u$i/KALMIR.OPS" | od -An -v -tx1 | tr -d ' \n')
  has() { [ "$(tail -c +45 "$work/col2/lines/${codes[$i]}/KALMIR.OPS" 2>/dev/null | od -An -v -tx1 | tr -d ' \n')" = "$want" ]; }
  poll has || fail "the calls across the bridge are not each once in line ${codes[$i]} of the second site"
done
expect_collected 18 "" "the first site's calls beside the bridge"
grep -qE "refused|: dropped|cannot" "$work/collect.log" "$work/collect2.log" && fail "the collector logged drops: $(cat "$work/collect.log")"
# The merged view of the lines, and a line's folder as a data folder of its own.
[ "$("$kalmir" export calls --dir "$work/col" --all-lines --format jsonl --quiet | grep -c '"line":"офис"')" -eq 18 ] ||
  fail "the merged view lacks the calls of a line"
[ "$("$kalmir" export calls --dir "$work/col/lines/dacha" --quiet | wc -l)" -eq 19 ] ||
  fail "a line's folder is no data folder of its own"
# Whose calls they are, from the kalmir.conf the collector wrote there (unit = none, the line).
[ "$("$kalmir" export calls --dir "$work/col/lines/_d0_be_d1_84_d0_b8_d1_81" --format ncid --quiet | grep -c '\*LINE\*офис\*')" -eq 18 ] ||
  fail "a line's folder does not name its line: $(cat "$work/col/lines/_d0_be_d1_84_d0_b8_d1_81/kalmir.conf")"
code=0
(cd "$work/col/lines/dacha" && "$kalmir" serve </dev/null 2>"$work/serve-line.log") || code=$?
[ "$code" = 78 ] || fail "kalmir serve in a line's folder exited with $code, not 78"
echo "collect e2e: ok"
