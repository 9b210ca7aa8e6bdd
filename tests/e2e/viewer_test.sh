#!/usr/bin/env bash
# End-to-end test of the terminal program beside a running kalmir serve: it says once that the
# service keeps the log (its PID and device) and leaves the port alone; a call the unit
# announces, which the service appends, shows up in the open call log window without a key;
# F4 makes the service fetch a call stored without an announcement, and a silent unit gives the
# usual message; a phone book record the viewer saves names the service's next call; after the service is gone its stale socket is removed and the next start owns
# the port itself.
# Usage: viewer_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: viewer_test.sh BUILD_DIR}" && pwd)
session="kalmir_viewer_$$"
. "$(dirname "$0")/lib.sh"

make_work
sim=""
serve=""
on_exit() { end_processes $serve $sim; }
on_failure() {
  echo "--- serve.log"
  cat "$work/run/serve.log"
  echo "--- unit.log"
  cat "$work/run/unit.log"
}
unit() { echo "$*" >"$work/run/unit.ctl"; }
logged() { grep -qF -- "$1" serve.log; }

fresh_install_unit=no fresh_install
write_call_log 40
"$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null &
sim=$!
poll test -p unit.ctl || { echo "FAIL: the simulated unit did not come up" >&2; exit 1; }

"$build/kalmir" serve 2>serve.log &
serve=$!
poll logged "listening to the unit on" || fail_with_screen "the service did not take the port"
device=$(readlink COM2)

start_session "$build/kalmir"
expect_screen "Звонки записывает служба kalmir serve" "the viewer says the service keeps the log"
expect_screen "(PID $serve, порт $device)" "the service's PID and device"
tm send-keys -t "$session" Enter
expect_no_screen "Звонки записывает служба" "Enter closes the notice"
expect_at 19 1 "    38 │ 5000039 │ 1 │ 05. 3 │  9:05 │" "the log before any call"

# A call announced to the service appears in the window without a key.
unit add 4951111 1 1 12 8 5
expect_at 19 1 "    39 │ 4951111 │ 1 │ 01.12 │  8:05 │" "the call the service appended"

# F4: the service fetches a call the unit stored without announcing it.
unit store 4952222 2 2 12 9 15
tm send-keys -t "$session" F4
expect_at 19 1 "    40 │ 4952222 │ 2 │ 02.12 │  9:15 │" "the call F4 made the service fetch"
grep -q "new call 4952222" serve.log || fail_with_screen "the service did not log the fetched call"

# A silent unit: the service's failed fetch is the program's own message.
unit silent on
tm send-keys -t "$session" F4
expect_screen "Ошибка связи с АОНом" "the message for a silent unit, through the service"
tm send-keys -t "$session" Enter
expect_no_screen "Ошибка связи с АОНом" "Enter closes the box"
unit silent off

# A phone book record saved by the viewer names the service's next call.
tm send-keys -t "$session" M-2
expect_screen "Записная книжка" "Alt-2 brings the phone book to the front"
tm send-keys -t "$session" IC
expect_screen "Новая запись" "Ins opens the record dialog"
tm send-keys -t "$session" Tab
tm send-keys -t "$session" -l "4954444"
tm send-keys -t "$session" Tab
tm send-keys -t "$session" -l "Петрова"
tm send-keys -t "$session" Enter
expect_no_screen "Новая запись" "OK closes the dialog"
tm send-keys -t "$session" F2
tm send-keys -t "$session" M-1
unit add 4954444 1 4 12 20 0
expect_at 19 1 "    41 │ 4954444 │ 1 │ 04.12 │ 20:00 │ Петрова" "the call with the viewer's comment"
poll logged "new call 4954444 Петрова 04.12 20:00" || fail_with_screen "the service did not use the saved book"

tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "the viewer quits with 0"

# The service killed outright leaves its socket; the next start removes it and owns the port.
kill -KILL "$serve"
wait "$serve" 2>/dev/null || true
serve=""
[ -S kalmir.sock ] || fail_with_screen "kill -9 did not leave the socket behind (test assumption)"
start_session "$build/kalmir"
expect_at 19 1 "    41 │ 4954444 │ 1 │ 04.12 │ 20:00 │" "the program on its own"
screen_lacks "Звонки записывает служба" || fail_with_screen "a stale socket taken for a service"
[ ! -e kalmir.sock ] || fail_with_screen "the stale socket was not removed"
unit add 4953333 1 3 12 17 45
expect_at 19 1 "    42 │ 4953333 │ 1 │ 03.12 │ 17:45 │" "the program fetches on its own port"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "quits with 0"

echo "viewer end-to-end: all steps passed"
