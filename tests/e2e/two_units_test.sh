#!/usr/bin/env bash
# End-to-end test of two units on one machine, as kalmir@.service runs them: the template is
# made as `cmake --install` makes it, and each instance's ExecStart is run as systemd would run
# it (its folder under a stand-in for /var/lib/kalmir, its line the instance name), each folder
# with a simulated unit on its own COM2, an NCID port of its own and the same broker of the
# test's own. A call announced on each unit reaches only its own service: its own NCID client,
# its own call log, its own topics (everything the broker carries, seen on '#', is checked) and
# the default line's topics stay unused. A folder whose kalmir.conf names a line keeps it over
# the instance name. One unit's service stopped leaves the other's status online and its feed
# going; kalmir status --dir tells the two instances apart.
# Usage: two_units_test.sh BUILD_DIR. Exit 77: no tmux (its shared pieces come with the tmux
# tests).
set -euo pipefail

build=$(cd "${1:?usage: two_units_test.sh BUILD_DIR}" && pwd)
packaging=$(cd "$(dirname "$0")/../../packaging" && pwd)
session="kalmir_two_units_$$"
. "$(dirname "$0")/lib.sh"

make_work
units=""
services=""
clients=""
everything=""
on_exit() {
  end_processes $services $clients $units $everything
}
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/lib/kalmir/*/serve.log "$work"/lib/kalmir/*/ncid.out "$work/all.out"; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# The template, made by the install script itself, naming the kalmir of this build.
cmake -DCMAKE_INSTALL_PREFIX="$work/prefix" -DKALMIR_UNIT_SOURCE="$packaging/kalmir.service" \
  -DKALMIR_UNIT_BINDIR="$build" -DKALMIR_UNIT_DOCDIR=doc -DKALMIR_UNIT_STAGING="$work/staging" \
  -P "$packaging/install_unit.cmake" >"$work/install.log" || fail "the install script failed: $(cat "$work/install.log")"
exec_start=$(sed -n 's/^ExecStart=//p' "$work/prefix/lib/systemd/system/kalmir@.service")
[ -n "$exec_start" ] || fail "the template has no ExecStart"

start_broker
everything_seen() { grep -qF "$1" "$work/all.out"; }
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -v -t '#' -W 300 >"$work/all.out" 2>&1 &
everything=$!

# instance NAME NCID_PORT: the folder the template gives the instance, set up with a unit on
# COM2 and a kalmir.conf naming no line, and the instance's service started in it.
instance() {
  local name=$1 folder=$work/lib/kalmir/$1 word words args=()
  "$build/kalmir-setup" "$folder" >/dev/null
  printf 'ncid = 127.0.0.1:%s\nmqtt = mqtt://127.0.0.1:%s\n' "$2" "$broker_port" >"$folder/kalmir.conf"
  chmod 644 "$folder/kalmir.conf"
  (cd "$folder" && exec "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null) &
  units="$units $!"
  poll test -p "$folder/unit.ctl" -a -e "$folder/COM2" || fail "the simulated unit of $name did not come up"
  # As systemd expands the specifiers: %i the instance, the state folder under the stand-in.
  read -r -a words <<<"$exec_start"
  for word in "${words[@]}"; do
    word=${word//%i/$name}
    args+=("${word/#\/var\/lib\/kalmir\//$work/lib/kalmir/}")
  done
  [ "${args[2]}" = "--dir" ] && [ "${args[3]}" = "$folder" ] || fail "the template's command line is '${args[*]}'"
  (cd / && exec "${args[@]}" 2>"$folder/serve.log") &
  services="$services $!"
  printf -v "serve_$name" '%s' "$!"
  poll grep -qF "listening to the unit on" "$folder/serve.log" || fail "the service of $name did not take its port"
  poll grep -qF "mqtt: connected to" "$folder/serve.log" || fail "the service of $name did not reach the broker"
}
unit_in() {
  local folder=$work/lib/kalmir/$1
  shift
  echo "$*" >"$folder/unit.ctl"
}
# client NAME PORT CALLS: an NCID client of the instance NAME, connected before its calls.
client() {
  local out=$work/lib/kalmir/$1/ncid.out
  python3 "$e2e_dir/ncid_client.py" "$2" "$out" "$3" &
  clients="$clients $!"
  poll grep -qsx "300 End of connection startup" "$out" || fail "the NCID client of $1 did not get its start-up"
}

office_port=$(free_port)
dacha_port=$(free_port)
instance office "$office_port"
instance dacha "$dacha_port"
serve_office=${serve_office:?}
serve_dacha=${serve_dacha:?}
client office "$office_port" 2
client dacha "$dacha_port" 2

poll everything_seen "kalmir/line/office/status online" || fail "office never said online at its own topic"
poll everything_seen "kalmir/line/dacha/status online" || fail "dacha never said online at its own topic"

unit_in office add 4951111 1 1 12 8 5
unit_in dacha add 4952222 1 1 12 9 15
poll everything_seen "kalmir/line/office/last_call " || fail "no last call of office at the broker"
poll everything_seen "kalmir/line/dacha/last_call " || fail "no last call of dacha at the broker"
office=$work/lib/kalmir/office
dacha=$work/lib/kalmir/dacha
poll grep -qF "NMBR*4951111*" "$office/ncid.out" || fail "office's NCID client did not get office's call"
poll grep -qF "NMBR*4952222*" "$dacha/ncid.out" || fail "dacha's NCID client did not get dacha's call"
grep -qF "LINE*office*NMBR*4951111*" "$office/ncid.out" || fail "office's call is not on the line office"
grep -qF "LINE*dacha*NMBR*4952222*" "$dacha/ncid.out" || fail "dacha's call is not on the line dacha"
# An export in an instance's folder says the line its service gives the calls, the instance name.
"$build/kalmir" export calls --dir "$dacha" --format ncid --quiet | grep -qF "LINE*dacha*NMBR*4952222*" ||
  fail "an export in dacha's folder does not carry the service's line"

# A folder's own line stands over the instance name, also when read again.
printf 'line = porch\nncid = 127.0.0.1:%s\nmqtt = mqtt://127.0.0.1:%s\n' "$dacha_port" "$broker_port" >"$dacha/kalmir.conf.new"
chmod 644 "$dacha/kalmir.conf.new"
mv "$dacha/kalmir.conf.new" "$dacha/kalmir.conf"
kill -HUP "$serve_dacha"
poll grep -qF "kalmir.conf read again" "$dacha/serve.log" || fail "dacha's service did not read kalmir.conf again"
poll everything_seen "kalmir/line/porch/status online" || fail "dacha's line from its kalmir.conf never said online"
unit_in dacha add 4953333 1 1 12 10 20
poll grep -qF "LINE*porch*NMBR*4953333*" "$dacha/ncid.out" || fail "kalmir.conf's line did not stand over the instance name"
poll everything_seen "kalmir/line/porch/last_call " || fail "no last call of the line porch at the broker"

# kalmir status --dir for each instance, then one stopped: the other stays online and going.
"$build/kalmir" status --dir "$office" >"$work/status.out" 2>&1 || fail "kalmir status --dir office: $(cat "$work/status.out")"
"$build/kalmir" status --dir "$dacha" >"$work/status.out" 2>&1 || fail "kalmir status --dir dacha: $(cat "$work/status.out")"
kill -TERM "$serve_dacha"
wait "$serve_dacha" || fail "dacha's service did not end cleanly"
services=${services/ $serve_dacha/}
poll everything_seen "kalmir/line/porch/status offline" || fail "the stopped service never said offline"
"$build/kalmir" export calls --dir "$dacha" --format ncid --quiet | grep -qF "LINE*porch*NMBR*4953333*" ||
  fail "without its service, an export in dacha's folder does not carry kalmir.conf's line"
status=0
"$build/kalmir" status --dir "$dacha" >"$work/status.out" 2>&1 || status=$?
[ "$status" = 3 ] || fail "kalmir status --dir dacha after its end: exit $status, $(cat "$work/status.out")"
"$build/kalmir" status --dir "$office" >"$work/status.out" 2>&1 || fail "office's status after dacha's end: $(cat "$work/status.out")"
unit_in office add 4954444 1 1 12 11 25
poll grep -qF "NMBR*4954444*" "$office/ncid.out" || fail "office's feed stopped with dacha's service"
current_status() {
  mosquitto_sub -h 127.0.0.1 -p "$broker_port" -v --retained-only -W 1 -t "kalmir/line/$1/status" 2>/dev/null || true
}
[ "$(current_status office)" = "kalmir/line/office/status online" ] ||
  fail "office's status is '$(current_status office)' after dacha's service stopped"
kill -TERM "$serve_office"
wait "$serve_office" || fail "office's service did not end cleanly"
services=""
poll everything_seen "kalmir/line/office/status offline" || fail "office never said offline"

# Nothing of one unit anywhere of the other's: topics, NCID clients, call logs.
mine() { grep -E "^(kalmir/line/$1/|homeassistant/[^ ]*$1)" "$work/all.out" || true; }
for number in 4951111 4954444; do
  mine dacha | grep -qF "$number" && fail "office's call $number reached dacha's topics"
  mine porch | grep -qF "$number" && fail "office's call $number reached porch's topics"
  grep -qF "$number" "$dacha/ncid.out" && fail "office's call $number reached dacha's NCID client"
  grep -aqF "$number" "$dacha/KALMIR.OPS" && fail "office's call $number is in dacha's call log"
  grep -aqF "$number" "$office/KALMIR.OPS" || fail "office's call $number is not in its own call log"
done
for number in 4952222 4953333; do
  mine office | grep -qF "$number" && fail "dacha's call $number reached office's topics"
  grep -qF "$number" "$office/ncid.out" && fail "dacha's call $number reached office's NCID client"
  grep -aqF "$number" "$office/KALMIR.OPS" && fail "dacha's call $number is in office's call log"
  grep -aqF "$number" "$dacha/KALMIR.OPS" || fail "dacha's call $number is not in its own call log"
done
mine office | grep -qE '"line":"(dacha|porch)"' && fail "dacha's line reached office's topics"
mine dacha | grep -qF '"line":"office"' && fail "office's line reached dacha's topics"
# Discovery entries name only their own unit's topics.
mine office | grep -qE 'kalmir/line/(dacha|porch)/' && fail "office's messages name dacha's topics"
mine dacha | grep -qF 'kalmir/line/office/' && fail "dacha's messages name office's topics"
# Every message belongs to one of the lines: none on the default line's topics, none elsewhere.
strays=$(grep -vE '^(kalmir/line/(office|dacha|porch)/|homeassistant/)' "$work/all.out" || true)
[ -z "$strays" ] || fail "messages on no unit's own topic: $strays"
echo "two units end-to-end: all steps passed"
