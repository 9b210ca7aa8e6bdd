#!/usr/bin/env bash
# End-to-end test of the outlets in the terminal program, which runs them when no service runs
# in its folder: a bad kalmir.conf is said in a box and the program goes on with them off; with
# a good one an NCID client gets the start-up (the log's calls with the phone book's names)
# and the CID: line of a call the simulated unit announces, named from a phone book record not
# yet saved, an MQTT subscriber at a broker of the test's own gets it as JSON (and the retained
# last call), and the hook gets the same call; the hook's standard error goes to
# kalmir-outlets.log, never to the screen; SIGTERM ends the program and its feed, and the
# broker keeps "offline" as its status. A viewer
# beside kalmir serve starts none of them: the service feeds them.
# Usage: terminal_outlets_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: terminal_outlets_test.sh BUILD_DIR}" && pwd)
session="kalmir_outlets_$$"
. "$(dirname "$0")/lib.sh"

make_work
client=""
serve=""
subscriber=""
on_exit() {
  end_processes $client $serve $subscriber
}
on_failure() {
  local f
  for f in kalmir-outlets.log ncid.out mqtt.out hook.log serve.log unit.log; do
    [ -f "$work/run/$f" ] && { echo "--- $f"; tail -n 20 "$work/run/$f"; }
  done
}
fail() { fail_with_screen "$*"; }
keys() { tm send-keys -t "$session" "$@"; }
start_program() {
  rm -f kalmir.pid
  start_session "sh -c 'echo \$\$ >kalmir.pid; exec $build/kalmir'; echo CODE=\$?"
  poll test -s kalmir.pid || fail "the program did not start"
}

fresh_install_unit=no fresh_install
write_call_log 4
# The phone book names 5000003: "Иванов" in code page 866.
{
  cat KALMIR.BOO
  printf '\0075000003\006\210\242\240\255\256\242'
  head -c 33 /dev/zero
} >book.new
mv book.new KALMIR.BOO
start_unit
ncid_port=$(free_port)
# The hook: what each call brought, one line per call, and a word on its standard error. A
# program is run only from a folder nobody else may write, unlike the temporary folder: it lives
# in a trusted one (make_hooks_folder).
make_hooks_folder "$build" || fail "no trusted folder for the hook"
cat >"$hooks/hook" <<'SH'
#!/bin/sh
{ printf '%s|%s|%s|' "$KALMIR_NUMBER" "$KALMIR_NAME" "$KALMIR_LINE"; cat; echo; } >>"@RUN@/hook.log"
echo "hook saw $KALMIR_NUMBER" >&2
SH
sed -i "s|@RUN@|$PWD|" "$hooks/hook"
chmod 755 "$hooks/hook"

# A bad value: a box with the file's line, and the program goes on with the outlets off.
printf 'on_call = %s/hook\nncid = 127.0.0.1:%s\nmqtt_queue = many\n' "$hooks" "$ncid_port" >kalmir.conf
start_program
expect_screen "Ошибка в kalmir.conf:" "a bad kalmir.conf is said in a box"
expect_screen "kalmir.conf:3: mqtt_queue:" "the box names the line and the key"
keys Enter
expect_no_screen "Ошибка в kalmir.conf:" "Enter closes the box"
unit add 4951111 1 1 12 8 5
expect_screen "4951111 │ 1 │ 01.12 │  8:05 │" "the program goes on and fetches"
! listening "$ncid_port" || fail "the NCID feed of a bad kalmir.conf listens"
[ ! -e kalmir-outlets.log ] || fail "outlets ran with a bad kalmir.conf"
keys M-x
expect_screen "CODE=0" "the program quits with 0"

# A good one: the NCID feed, MQTT, a line label and the hook.
start_broker
printf 'ncid = 127.0.0.1:%s\nmqtt = mqtt://127.0.0.1:%s\nline = office\non_call = %s/hook\n' \
  "$ncid_port" "$broker_port" "$hooks" >kalmir.conf
subscribe mqtt.out 'kalmir/#'
subscriber=$!
start_program
expect_screen "Приходящие звонки" "the program is up"
poll listening "$ncid_port" || fail "the NCID feed does not listen"
poll grep -qx "kalmir/line/office/status online" mqtt.out || fail "the program did not say online at the broker"
python3 "$e2e_dir/ncid_client.py" "$ncid_port" ncid.out 1 &
client=$!
poll grep -qsx "300 End of connection startup" ncid.out || fail "the NCID client got no start-up"
startup() {
  sed -n "$1p" ncid.out | grep -qE -- "$2" || fail "NCID start-up line $1 is '$(sed -n "$1p" ncid.out)', not /$2/"
}
startup 1 '^200 Server: kalmir [0-9]'
startup 2 '^210 API 1\.0 Feature Set 1$'
startup 3 '^CIDLOG: \*DATE\*0305[0-9]{4}\*TIME\*0905\*LINE\*office\*NMBR\*5000002\*MESG\*NONE\*NAME\*NO NAME\*$'
startup 4 '^CIDLOG: \*DATE\*0305[0-9]{4}\*TIME\*0905\*LINE\*office\*NMBR\*5000003\*MESG\*NONE\*NAME\*Иванов\*$'
startup 5 '^CIDLOG: \*DATE\*1201[0-9]{4}\*TIME\*0805\*LINE\*office\*NMBR\*4951111\*MESG\*NONE\*NAME\*NO NAME\*$'
startup 6 '^250 End of call log$'
startup 7 '^300 End of connection startup$'

# A phone book record added and not saved names the next call, as the window shows it.
keys M-2
expect_screen "Записная книжка" "Alt-2 brings the phone book to the front"
keys IC
expect_screen "Новая запись" "Ins opens the record dialog"
keys Tab
keys -l "4954444"
keys Tab
keys -l "Петрова"
keys Enter
expect_no_screen "Новая запись" "OK closes the dialog"
keys M-1
unit add 4954444 1 4 12 20 0
expect_screen "4954444 │ 1 │ 04.12 │ 20:00 │ Петрова" "the announced call in the window"
wait "$client" || fail "the NCID client did not get the call"
client=""
tail -n 1 ncid.out |
  grep -qE '^CID: \*DATE\*1204[0-9]{4}\*TIME\*2000\*LINE\*office\*NMBR\*4954444\*MESG\*NONE\*NAME\*Петрова\*$' ||
  fail "the CID: line is '$(tail -n 1 ncid.out)'"
poll test -s hook.log || fail "the hook did not run"
grep -qF '4954444|Петрова|office|{"number":"4954444","category":"1","date":"04.12","time":"20:00",' hook.log ||
  fail "the hook got '$(cat hook.log)'"
grep -qF '"name":"Петрова","line":"office","late":false,"id":"office:' hook.log || fail "the hook's JSON is '$(cat hook.log)'"
[ "$(wc -l <hook.log)" = 1 ] || fail "the hook ran for more than the new call"
json='{"number":"4954444","category":"1","date":"04.12","time":"20:00","datetime":"'
poll grep -qF "kalmir/line/office/call $json" mqtt.out || fail "no MQTT message of the call: $(cat mqtt.out)"
grep -F "kalmir/line/office/call $json" mqtt.out |
  grep -F '"name":"Петрова","line":"office","late":false,"id":"office:' | grep -qF '"timestamp":"' ||
  fail "the MQTT message is '$(grep -F kalmir/line/office/call mqtt.out)'"
subscribe last_call.out kalmir/line/office/last_call 1
wait $! || fail "no retained last call"
grep -qF "kalmir/line/office/last_call $json" last_call.out || fail "the retained last call is '$(cat last_call.out)'"
poll grep -qF "on_call: stderr: hook saw 4954444" kalmir-outlets.log ||
  fail "the hook's standard error is not in kalmir-outlets.log"
grep -qF "ncid: listening on 127.0.0.1:$ncid_port" kalmir-outlets.log || fail "the feed's start is not logged"
screen_lacks "hook saw" || fail "the hook's standard error reached the screen"

# Ended from outside: the feed goes with the program.
kill -TERM "$(cat kalmir.pid)"
expect_screen "CODE=143" "SIGTERM ends the program with 143"
! listening "$ncid_port" || fail "the NCID feed outlived the program"
subscribe status.out kalmir/line/office/status 1
wait $! || fail "no retained status"
grep -qx "kalmir/line/office/status offline" status.out || fail "the status after the end is '$(cat status.out)'"
end_processes $subscriber
subscriber=""
rm -f KALMIR.BOO.save

# Beside a service, which serves the feed on another port: the viewer starts no outlets of its
# own, so nothing listens on the port of kalmir.conf, and the hook runs once, the service's.
service_port=$(free_port)
rm -f kalmir-outlets.log hook.log
"$build/kalmir" serve --ncid "127.0.0.1:$service_port" 2>serve.log &
serve=$!
poll grep -qF "listening to the unit on" serve.log || fail "the service did not take the port"
start_program
expect_screen "Звонки записывает служба kalmir serve" "the viewer says the service keeps the log"
keys Enter
expect_no_screen "Звонки записывает служба" "Enter closes the notice"
unit add 4955555 1 5 12 21 0
expect_screen "4955555 │ 1 │ 05.12 │ 21:00 │" "the call the service appended, in the viewer"
poll test -s hook.log || fail "the service did not run the hook"
listening "$service_port" || fail "the service's feed does not listen"
! listening "$ncid_port" || fail "the viewer started the NCID feed of kalmir.conf"
[ ! -e kalmir-outlets.log ] || fail "the viewer ran outlets: $(cat kalmir-outlets.log)"
screen_lacks "ncid:" || fail "the viewer said something of the NCID feed"
keys M-x
expect_screen "CODE=0" "the viewer quits with 0"
[ "$(grep -c '^4955555|' hook.log)" = 1 ] || fail "the hook ran $(grep -c '^4955555|' hook.log) times"

echo "terminal outlets end-to-end: all steps passed"
