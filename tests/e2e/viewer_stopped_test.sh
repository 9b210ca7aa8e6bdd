#!/usr/bin/env bash
# End-to-end test of the terminal program beside a kalmir serve that stops: a service restarted
# within moments is taken up without a word and F4 goes through the new one; a service that
# stops for good is told once in a box (the calls no longer logged, the port free for the
# program started again), F4 then says the same instead of the link message, and the program
# started again owns the port.
# Usage: viewer_stopped_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: viewer_stopped_test.sh BUILD_DIR}" && pwd)
session="kalmir_viewer_stopped_$$"
. "$(dirname "$0")/lib.sh"

make_work
serve=""
on_exit() { end_processes $serve; }
on_failure() {
  echo "--- serve.log"
  cat "$work/run/serve.log"
}
logged() { grep -qF -- "$1" serve.log; }
keys() { tm send-keys -t "$session" "$@"; }
start_serve() {
  "$build/kalmir" serve 2>serve.log &
  serve=$!
  poll logged "listening to the unit on" || fail_with_screen "the service did not take the port"
}

fresh_install_unit=no fresh_install
write_call_log 40
start_unit
start_serve
start_session "$build/kalmir"
expect_screen "Звонки записывает служба kalmir serve" "the viewer says the service keeps the log"
keys Enter
expect_no_screen "Звонки записывает служба" "Enter closes the notice"

# A restart: the new service is taken up, no box, and F4 fetches through it.
kill -TERM "$serve"
wait "$serve" || fail_with_screen "the service did not end with 0"
start_serve
sleep 3
screen_lacks "остановлена" || fail_with_screen "a restart was told as a stop"
unit store 4952222 2 2 12 9 15
keys F4
expect_at 19 1 "    39 │ 4952222 │ 2 │ 02.12 │  9:15 │" "F4 through the restarted service"

# Stopped for good: one box, and F4 says the same.
kill -TERM "$serve"
wait "$serve" || fail_with_screen "the service did not end with 0"
serve=""
expect_screen "Служба kalmir serve (PID" "the notice that the service has stopped"
expect_screen "остановлена: звонки больше не записываются." "the notice says the calls are not logged"
expect_screen "и запустите её снова: она возьмёт порт сама." "the notice says how to take the port"
keys Enter
expect_no_screen "остановлена" "Enter closes the notice"
sleep 3
screen_lacks "остановлена" || fail_with_screen "the notice came more than once"
keys F4
expect_screen "остановлена: звонки больше не записываются." "F4 after the stop"
screen_lacks "Ошибка связи с АОНом" || fail_with_screen "F4 gave the bare link message"
keys Enter
expect_no_screen "остановлена" "Enter closes the box of F4"

# Started again, the program owns the port and fetches itself.
keys M-x
expect_screen "ENDED=0" "the viewer quits with 0"
start_session "$build/kalmir"
expect_at 19 1 "    39 │ 4952222 │ 2 │ 02.12 │  9:15 │" "the program on its own"
screen_lacks "Звонки записывает служба" || fail_with_screen "the stopped service taken for a running one"
unit add 4953333 1 3 12 17 45
expect_at 19 1 "    40 │ 4953333 │ 1 │ 03.12 │ 17:45 │" "the program fetches on its own port"
keys M-x
expect_screen "ENDED=0" "quits with 0"

echo "viewer stopped end-to-end: all steps passed"
