#!/usr/bin/env bash
# End-to-end test of a data folder with no unit (kalmir.conf: unit = none), as a collector's line
# folder is: COM1 and COM2 there are links to a simulated unit's line, which the terminal program
# must never open (the unit sees no request, no process of the program holds the device, no
# lock file names it), nor does it start the NCID feed the file names; the call log window
# follows a call another process appends to KALMIR.OPS; F4 says in a box that no unit is
# attached and fetches nothing. kalmir serve refuses the folder with 78, with and without
# --port, and so does the terminal program given --port; the data commands write the line's
# label. Usage: unitless_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: unitless_test.sh BUILD_DIR}" && pwd)
session="kalmir_unitless_$$"
. "$(dirname "$0")/lib.sh"

make_work
sim=""
on_exit() { end_processes $sim; }
on_failure() {
  echo "--- unit.log"
  cat "$work/run/unit.log"
  echo "--- kalmir-outlets.log"
  cat "$work/run/kalmir-outlets.log" 2>/dev/null || true
}
unit() { echo "$*" >"$work/run/unit.ctl"; }

fresh_install_unit=no fresh_install
write_call_log 40
ncid_port=$(free_port)
printf '# a line of kalmir collect\nline = dacha\nunit = none\nncid = %s\n' "$ncid_port" >kalmir.conf
chmod 644 kalmir.conf
"$build/kalmir-unitsim" --link COM1 --control unit.ctl --no-stdin --log unit.log </dev/null &
sim=$!
poll test -p unit.ctl -a -e COM1 || { echo "FAIL: the simulated unit did not come up" >&2; exit 1; }
device=$(readlink COM1)
# The settings name COM2: both names lead to the one line.
ln -s "$device" COM2

start_session "$build/kalmir"
expect_at 19 1 "    38 │ 5000039 │ 1 │ 05. 3 │  9:05 │" "the log shown at start"
screen_lacks "Звонки записывает служба" || fail_with_screen "a service taken to be there"

# A call announced on the line is nobody's to fetch here.
unit add 4952222 2 2 12 9 15

# A call another process appends shows up without a key.
printf '\0074951111\0011\00501.12\005 8:05' >>KALMIR.OPS
expect_at 19 1 "    39 │ 4951111 │ 1 │ 01.12 │  8:05 │" "the call appended by another process"

tm send-keys -t "$session" F4
expect_screen "К этой папке АОН не подключён" "F4 says that no unit is attached"
tm send-keys -t "$session" Enter
expect_no_screen "К этой папке АОН не подключён" "Enter closes the box"
screen_lacks "4952222" || fail_with_screen "a call fetched from the unit"

# Nothing of the program went near the line, nor started an outlet.
pane=$(tm display -p -t "$session" '#{pane_pid}')
program=$(ps -o pid= --ppid "$pane" | tr -d ' ' | head -n 1)
[ -n "$program" ] && [ -d "/proc/$program" ] || fail_with_screen "the program's process not found"
for fd in /proc/"$program"/fd/*; do
  [ "$(readlink "$fd")" != "$device" ] || fail_with_screen "the program holds $device open"
done
for lock in /var/lock/LCK..*; do
  [ -e "$lock" ] || continue
  [ "$(tr -d ' \n' <"$lock")" != "$program" ] || fail_with_screen "the program locked $lock"
done
! grep -q "request" unit.log || fail_with_screen "the unit got a request"
! listening "$ncid_port" || fail_with_screen "the NCID feed of kalmir.conf was started"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "the program quits with 0"
! grep -q "request" unit.log || fail_with_screen "the unit got a request"

# The service refuses the folder at once, with or without a device of its own.
set +e
"$build/kalmir" serve 2>serve.err </dev/null
code=$?
"$build/kalmir" serve --port "$device" 2>serve-port.err </dev/null
code_port=$?
"$build/kalmir" --port "$device" 2>program-port.err </dev/null
code_program=$?
set -e
for f in serve.err serve-port.err program-port.err; do
  [ "$(wc -l <"$f")" = 1 ] || { echo "FAIL: $f is not one line:" >&2; cat "$f" >&2; exit 1; }
  grep -qF "kalmir.conf: unit = none: no unit is attached to this folder" "$f" ||
    { echo "FAIL: $f does not name unit = none:" >&2; cat "$f" >&2; exit 1; }
done
[ "$code" = 78 ] || { echo "FAIL: kalmir serve exited with $code, not 78" >&2; exit 1; }
grep -qF "kalmir collect" serve.err || { echo "FAIL: serve.err does not say where the calls come from" >&2; exit 1; }
[ "$code_port" = 78 ] || { echo "FAIL: kalmir serve --port exited with $code_port, not 78" >&2; exit 1; }
grep -qF -- "--port $device is not opened" serve-port.err ||
  { echo "FAIL: serve-port.err does not say the device is not opened" >&2; cat serve-port.err >&2; exit 1; }
[ "$code_program" = 78 ] || { echo "FAIL: kalmir --port exited with $code_program, not 78" >&2; exit 1; }
grep -qF -- "--port $device is not opened" program-port.err ||
  { echo "FAIL: program-port.err does not say the device is not opened" >&2; cat program-port.err >&2; exit 1; }
[ ! -e kalmir.sock ] || { echo "FAIL: the refused service left a socket" >&2; exit 1; }
! grep -q "request" unit.log || { echo "FAIL: the unit got a request" >&2; cat unit.log >&2; exit 1; }

# The data commands name the line of the folder.
"$build/kalmir" export calls --format ncid >calls.ncid
grep -qF "*LINE*dacha*NMBR*4951111*" calls.ncid || { echo "FAIL: the NCID export lacks the line:" >&2; cat calls.ncid >&2; exit 1; }
"$build/kalmir" export calls --format json >calls.json
python3 - calls.json <<'EOF' || { echo "FAIL: the JSON export lacks the line" >&2; cat calls.json >&2; exit 1; }
import json, sys
calls = json.load(open(sys.argv[1]))
assert len(calls) == 39 and all(c["line"] == "dacha" for c in calls), calls[-1]
EOF

echo "unitless end-to-end: all steps passed"
