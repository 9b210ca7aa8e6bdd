#!/usr/bin/env bash
# End-to-end test of kalmir serve against the simulated unit on a pseudo-terminal, as processes
# (no screen): calls the unit announces are logged into KALMIR.OPS and on standard error with
# the phone book's names, a phone book replaced meanwhile is read again, the unit unplugged and
# plugged back is taken up again (one line each way), a call whose clock no unit shows is
# logged as it comes when the unit holds it and holds back no later call, SIGTERM in the
# middle of a slow transfer ends the service with 0 and leaves the log whole, a log that
# cannot grow (a file size limit) loses nothing and the service goes on, and a bad
# kalmir.conf ends it with 78 naming the key and the file, while a kalmir.conf of another user
# (as root, under unused ids) is named in one line and left unused, the service running on. A
# broker of the test's own gets each call as JSON, and "offline" as the service's will when it
# is killed. A run of wrong check bytes is one line. Calls the unit stored while the service
# was stopped or the
# port away are fetched at once when it starts or the port is back, and reach the outlets as
# late: "(late)" in the log, "late":true for MQTT, KALMIR_LATE=1 for the hook, and no CID: line
# for an NCID client, which finds them in the call log of its next start-up instead.
# Usage: service_test.sh BUILD_DIR. Exit 77: no tmux (its shared pieces come with the tmux tests).
set -euo pipefail

build=$(cd "${1:?usage: service_test.sh BUILD_DIR}" && pwd)
session="kalmir_service_$$"
. "$(dirname "$0")/lib.sh"

make_work
sim=""
serve=""
subscriber=""
calls_sub=""
on_exit() {
  end_processes $serve $sim $subscriber $calls_sub
}
fail() {
  echo "FAIL: $*" >&2
  for f in serve.log unit.log mqtt.out hook.log late.out ncid_late.out; do [ -f "$work/run/$f" ] && { echo "--- $f" >&2; cat "$work/run/$f" >&2; }; done
  exit 1
}
logged() { grep -qF -- "$1" serve.log; }
count_logged() { grep -cF -- "$1" serve.log || true; }
unit() { echo "$*" >unit.ctl; }
size() { stat -c %s KALMIR.OPS; }

"$build/kalmir-setup" "$work/run" >/dev/null
cd "$work/run"
"$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null &
sim=$!
poll test -e COM2 || fail "the simulated unit did not come up"
poll test -p unit.ctl || fail "no control FIFO"

# A bad kalmir.conf: exit 78 before the port is touched, one line naming the file and the key.
printf 'line = office\nncid = 127.0.0.1:notaport\n' >kalmir.conf
status=0
"$build/kalmir" serve 2>conf.err || status=$?
[ "$status" = 78 ] || fail "a bad kalmir.conf ended the service with $status, not 78"
grep -q "kalmir.conf:2: ncid: " conf.err || fail "the error does not name the file, line and key: $(cat conf.err)"
[ "$(wc -l <conf.err)" = 1 ] || fail "more than one line for the bad kalmir.conf: $(cat conf.err)"
rm kalmir.conf

# A kalmir.conf that another user wrote (a group member, here an unused id) is not used: one
# line names it and the rule, the service runs on and logs calls, its hook never runs and its
# feed never listens. Only root can give a file to someone else.
if [ "$(id -u)" = 0 ]; then
  hook_port=$(free_port)
  printf '#!/bin/sh
touch %s/hook.ran
' "$PWD" >hook.sh && chmod 755 hook.sh
  printf 'ncid = 127.0.0.1:%s
on_call = %s/hook.sh
' "$hook_port" "$PWD" >kalmir.conf
  chown 64001:64001 kalmir.conf
  "$build/kalmir" serve 2>serve.log &
  serve=$!
  poll logged "listening to the unit on" || fail "the service did not run beside a foreign kalmir.conf"
  logged "kalmir.conf: not used, as it belongs to uid 64001: the file that says what runs must belong to root" ||
    fail "no line naming the foreign kalmir.conf and the rule"
  unit add 4953333 3 3 12 10 20
  poll logged "new call 4953333" || fail "a call was not logged beside a foreign kalmir.conf"
  ! (exec 3<>"/dev/tcp/127.0.0.1/$hook_port") 2>/dev/null || fail "the foreign kalmir.conf's feed listens"
  [ ! -e hook.ran ] || fail "the foreign kalmir.conf's program ran"
  kill -TERM "$serve" && wait "$serve" || fail "the service did not end cleanly"
  serve=""
  rm -f kalmir.conf hook.sh serve.log
  unit clear
  truncate -s $((2 * 22)) KALMIR.OPS

  # The same for a service user who is not root, under an unused id by setpriv: another id's
  # kalmir.conf is named and left unused, its own is used.
  own="$work/own"
  "$build/kalmir-setup" "$own" >/dev/null
  chmod 755 "$work"
  printf 'ncid = 127.0.0.1:%s\n' "$hook_port" >"$own/kalmir.conf"
  chown -R 64000:64000 "$own"
  chown 64001:64001 "$own/kalmir.conf"
  as_user() { exec setpriv --reuid=64000 --regid=64000 --clear-groups "$build/kalmir" serve --dir "$own"; }
  as_user 2>serve.log &
  serve=$!
  poll logged "kalmir serve " || fail "the service did not start under setpriv"
  logged "$own/kalmir.conf: not used, as it belongs to uid 64001: the file that says what runs must belong to uid 64000 or root" ||
    fail "no line naming another id's kalmir.conf for a service user who is not root"
  ! listening "$hook_port" || fail "another id's kalmir.conf's feed listens"
  kill -TERM "$serve" && wait "$serve" || fail "the service under setpriv did not end cleanly"
  chown 64000:64000 "$own/kalmir.conf"
  as_user 2>serve.log &
  serve=$!
  poll logged "ncid: listening on 127.0.0.1:$hook_port" || fail "the user's own kalmir.conf was not used"
  kill -TERM "$serve" && wait "$serve" || fail "the service under setpriv did not end cleanly"
  serve=""
  rm -f serve.log
else
  echo "skipped: a kalmir.conf of another user needs root to be made" >&2
fi

# The NCID feed on a free loopback port and MQTT, given on the command line.
ncid_port=$(free_port)
start_broker
subscribe mqtt.out 'kalmir/#'
subscriber=$!
"$build/kalmir" serve --verbose --ncid "127.0.0.1:$ncid_port" --mqtt "mqtt://127.0.0.1:$broker_port" \
  --line office 2>serve.log &
serve=$!
poll logged "listening to the unit on" || fail "the service did not take the port"
[ -S kalmir.sock ] || fail "no kalmir.sock in the data folder"
# It catches up at once, whatever the settings say about fetching at start: an empty unit.
poll logged "fetch: no new calls" || fail "the service did not fetch at start"

# Two calls announced: appended oldest first and logged, the date and time in two digits each.
unit store 4951111 1 1 12 8 5
unit add 4952222 2 2 12 9 15
poll logged "new call 4952222 02.12 09:15" || fail "the announced call was not logged"
logged "new call 4951111 01.12 08:05" || fail "the older call was not logged"
[ "$(size)" = $((4 * 22)) ] || fail "KALMIR.OPS is $(size) bytes, not 4 records"
[ "$(sed -n '/new call/=' serve.log | head -1)" -lt "$(grep -n 'new call 4952222' serve.log | cut -d: -f1)" ] ||
  fail "the calls were not logged oldest first"
# The line "office" has MQTT topics of its own.
mqtt_calls() { grep '^kalmir/line/office/call ' mqtt.out | grep -o '"number":"[0-9]*"' | tr '\n' ' '; }
two_published() { [ "$(mqtt_calls)" = '"number":"4951111" "number":"4952222" ' ]; }
poll two_published || fail "MQTT got the calls '$(mqtt_calls)'"
grep -qF 'kalmir/line/office/call {"number":"4952222","category":"2","date":"02.12","time":" 9:15","datetime":"' mqtt.out &&
  grep -F '"number":"4952222"' mqtt.out | grep -F '"name":null,"line":"office","late":false,"id":"office:' | grep -qF '"timestamp":"' ||
  fail "the MQTT message is '$(grep -F 4952222 mqtt.out)'"

# The phone book replaced on disk (as a viewer saves it): the next call carries its name.
# Record: a length byte and 7 characters, a length byte and 39 characters; "Иванов" in cp866.
{
  cat KALMIR.BOO
  printf '\0074953333\006\210\242\240\255\256\242'
  head -c 33 /dev/zero
} >book.new
mv book.new KALMIR.BOO
unit add 4953333 1 3 12 17 45
poll logged "new call 4953333 Иванов 03.12 17:45" || fail "the new phone book's name was not used"
logged "phone book KALMIR.BOO read again: 1 number" || fail "the phone book re-read was not logged"

# SIGHUP reads the settings and the phone book again; the service goes on.
kill -HUP "$serve"
poll logged "SIGHUP: reading the settings and the phone book again" || fail "SIGHUP was not taken"
book_read_twice() { [ "$(grep -c 'read again: 1 number' serve.log)" -ge 2 ]; }
poll book_read_twice || fail "SIGHUP did not read the phone book"

# An NCID client: the start-up with the log's calls, then the CID: line of a new call.
python3 "$e2e_dir/ncid_client.py" "$ncid_port" ncid.out 1 &
client=$!
poll grep -qsx "300 End of connection startup" ncid.out || fail "the NCID client did not get its start-up"
want=("200 Server: kalmir " "210 API 1.0 Feature Set 1" "CIDLOG: *DATE*1201" "CIDLOG: *DATE*1202"
  "CIDLOG: *DATE*1203" "250 End of call log" "300 End of connection startup")
[ "$(wc -l <ncid.out)" = ${#want[@]} ] || fail "start-up $(cat ncid.out)"
for i in "${!want[@]}"; do
  [[ "$(sed -n "$((i + 1))p" ncid.out)" == "${want[i]}"* ]] || fail "start-up $(cat ncid.out)"
done
[[ "$(sed -n 5p ncid.out)" == *"*LINE*office*NMBR*4953333*MESG*NONE*NAME*Иванов*" ]] ||
  fail "log line $(sed -n 5p ncid.out)"
unit add 4953333 1 7 12 7 30
wait "$client" || fail "the NCID client did not get the CID: line of the new call"
client=""
cid=$(tail -n 1 ncid.out)
[[ "$cid" == "CID: *DATE*1207"*"*TIME*0730*LINE*office*NMBR*4953333*MESG*NONE*NAME*Иванов*" ]] ||
  fail "CID line $cid"
# With --verbose the feed logs each client, not only a count a minute.
poll logged "ncid: client 127.0.0.1:" || fail "--verbose did not log the NCID client"

# Unplugged and plugged back: one line each way, and the next call is logged again.
unit unplug
poll logged " gone, waiting for it" || fail "the lost port was not logged"
sleep 1.5
unit replug
poll logged " back" || fail "the port that came back was not logged"
[ "$(count_logged "gone, waiting for it")" = 1 ] || fail "the lost port was logged more than once"
[ "$(grep -v 'next try' serve.log | grep -c '^port: ' || true)" = 0 ] || fail "more than one line while the port was away"
unit add 4954444 1 4 12 20 0
poll logged "new call 4954444 04.12 20:00" || fail "no call logged after the port came back"

# A call at hour 25 that the unit keeps: fetched twice alike, it is logged as it comes, and the
# calls after it are not held back by it.
unit add 4957001 1 5 3 25 10
poll logged "new call 4957001 05.03 25:10" || fail "the odd call the unit holds was not logged"
unit add 4957002 1 6 3 10 10
poll logged "new call 4957002 06.03 10:10" || fail "the call after the odd one was not logged"
unit add 4957003 1 7 3 11 20
poll logged "new call 4957003 07.03 11:20" || fail "the next call was not logged"
! logged "wrong check byte" || fail "an image of the unit's own memory was refused"

# A run of images with a wrong check byte is one line, and its count when an image is taken again.
unit badsum
unit add 4959999 1 9 12 20 30
poll logged "sent its memory with a wrong check byte" || fail "the wrong check byte was not logged"
unit badsum
unit announce
poll logged "fetch: wrong check byte again (2 in a row)" || fail "the second wrong check byte was not fetched"
unit announce
poll logged "sent its memory whole again after 2 fetches with a wrong check byte" ||
  fail "the end of the run of wrong check bytes was not logged"
[ "$(count_logged "sent its memory with a wrong check byte")" = 1 ] || fail "a wrong check byte logged more than once"
logged "new call 4959999 09.12 20:30" && ! logged "new call 4959999 09.12 20:30 (late)" ||
  fail "the call behind the wrong check bytes was not taken as news"

end_processes $subscriber
subscriber=""

# SIGTERM in the middle of a slow transfer: exit 0, the log whole, the socket gone, and the
# fetch given up as the end's (not told as a unit that stopped answering).
before=$(size)
silent_before=$(count_logged "unit not answering")
unit slow 5
unit add 4955555 1 5 12 21 0
transfer_started() { tail -n 2 unit.log | grep -q "answering with 0xEB"; }
poll transfer_started || fail "the transfer did not start"
sleep 0.5
kill -TERM "$serve"
status=0
wait "$serve" || status=$?
serve=""
[ "$status" = 0 ] || fail "SIGTERM ended the service with $status"
[ "$(size)" = "$before" ] || fail "KALMIR.OPS changed from $before to $(size) bytes by the abandoned transfer"
logged "fetch given up: stopping" || fail "the abandoned transfer was not logged"
[ "$(count_logged "fetch given up: stopping")" = 1 ] || fail "the abandoned transfer was logged more than once"
[ "$(count_logged "unit not answering")" = "$silent_before" ] ||
  fail "the abandoned transfer was told as a unit not answering"
logged "stopped" || fail "no orderly end logged"
[ ! -e kalmir.sock ] || fail "kalmir.sock left behind"
unit slow 0

# A log that cannot grow (a file size limit of 2 KiB on the service stands for a full disk):
# the log is filled to 93 records (2046 bytes), so no call fits. Nothing partial is left, the
# failure is logged, the service goes on; the call stays in the unit and a later run takes it.
while [ "$(size)" -lt $((93 * 22)) ]; do printf '\0075000000\0011\00501. 1\005 1:01' >>KALMIR.OPS; done
before=$(size)
(ulimit -f 2 && exec "$build/kalmir" serve 2>serve.log) &
serve=$!
poll logged "listening to the unit on" || fail "the service did not start with the size limit"
# Its catch-up at start finds the call of the abandoned transfer already, and cannot append it.
poll logged "cannot append 1 new call" || fail "the failed append at start was not logged"
unit add 4956666 1 6 12 22 0
poll logged "cannot append 2 new calls" || fail "the failed append was not logged"
[ "$(size)" = "$before" ] || fail "the failed append left KALMIR.OPS at $(size) bytes, not $before"
unit announce
appends_failed_thrice() { [ "$(count_logged "cannot append")" = 3 ]; }
poll appends_failed_thrice || fail "the service did not go on after the failed append"
kill -TERM "$serve"
wait "$serve" || fail "the service with the size limit did not end with 0"
serve=""

# The calls the unit kept while no service could take them: fetched at start, with no
# announcement, and late for every outlet. The hook writes the number and KALMIR_LATE; it
# lives in a trusted folder, as a program in a folder others may write (/tmp) is not run.
make_hooks_folder "$build" || fail "no trusted folder for the hook"
cat >"$hooks/hook" <<'SH'
#!/bin/sh
printf '%s %s\n' "$KALMIR_NUMBER" "$KALMIR_LATE" >>"@RUN@/hook.log"
SH
sed -i "s|@RUN@|$PWD|" "$hooks/hook"
chmod 700 "$hooks/hook"
subscribe late.out kalmir/call
calls_sub=$!
ncid_port=$(free_port)
"$build/kalmir" serve --mqtt "mqtt://127.0.0.1:$broker_port" --ncid "127.0.0.1:$ncid_port" \
  --on-call "$hooks/hook" 2>serve.log &
serve=$!
poll logged "new call 4956666 06.12 22:00 (late)" || fail "the call kept by the unit was not fetched at start"
logged "new call 4955555 05.12 21:00 (late)" || fail "the call of the abandoned transfer was not fetched"
[ "$(size)" = $((before + 2 * 22)) ] || fail "KALMIR.OPS is $(size) bytes, not the two calls more"
hook_saw() { grep -qx "$1" hook.log 2>/dev/null; }
poll hook_saw "4955555 1" && poll hook_saw "4956666 1" || fail "the hook did not get the calls as late"
mqtt_late() { grep -F '"number":"4956666"' late.out | grep -qF '"line":"-","late":true,"id":"-:'; }
poll mqtt_late || fail "MQTT did not get the call as late"

# An NCID client finds the late calls in its start-up; the port away and back, a call stored
# meanwhile is fetched when it is back, late: no CID: line for it, only for the next call.
python3 "$e2e_dir/ncid_client.py" "$ncid_port" ncid_late.out 1 &
client=$!
poll grep -qsx "300 End of connection startup" ncid_late.out || fail "the NCID client did not get its start-up"
grep -q "^CIDLOG: .*NMBR\*4956666\*" ncid_late.out || fail "the late call is not in the start-up: $(cat ncid_late.out)"
unit unplug
poll logged " gone, waiting for it" || fail "the lost port was not logged"
unit store 4957777 1 7 12 23 0
unit replug
poll logged "new call 4957777 07.12 23:00 (late)" || fail "the call stored while the port was away was not fetched"
poll hook_saw "4957777 1" || fail "the hook did not get the call of the port's absence as late"
unit add 4958888 1 8 12 23 30
wait "$client" || fail "the NCID client did not get a CID: line"
client=""
cid=$(tail -n 1 ncid_late.out)
[[ "$cid" == "CID: "*"*NMBR*4958888*"* ]] || fail "the CID: line after the start-up is '$cid', not the new call's"
poll hook_saw "4958888 0" || fail "the hook did not get the new call as live"
logged "new call 4958888 08.12 23:30" && ! logged "new call 4958888 08.12 23:30 (late)" ||
  fail "the announced call was not logged as live"
[ $(( $(size) % 22 )) = 0 ] || fail "KALMIR.OPS is not whole records"
end_processes $calls_sub
calls_sub=""

# Killed outright: the broker says "offline" for it, as the will it left there.
subscribe status.out kalmir/status
subscriber=$!
poll grep -qx "kalmir/status online" status.out || fail "the service did not say online: $(cat status.out)"
kill -KILL "$serve"
wait "$serve" 2>/dev/null || true
serve=""
last_status_offline() { [ "$(tail -n 1 status.out)" = "kalmir/status offline" ]; }
poll last_status_offline || fail "no will at the broker: $(cat status.out)"

echo "service end-to-end: all steps passed"
