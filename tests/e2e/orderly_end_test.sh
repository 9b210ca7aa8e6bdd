#!/usr/bin/env bash
# End-to-end test of a run ended from outside: SIGHUP, SIGTERM, SIGINT and the terminal going
# away (the tmux session killed), each while the phone book has an unsaved change and while a
# fetch is under way. Every time: the process ends with 128 + the signal, the port's UUCP lock
# file is gone, the terminal is back in its normal mode, the phone book file is as it was, and
# an unsaved change is in KALMIR.BOO.save. At the next start that file is offered: Yes loads
# it as a changed phone book, No keeps it and is not asked again.
# Usage: orderly_end_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: orderly_end_test.sh BUILD_DIR}" && pwd)
session="kalmir_end_$$"
. "$(dirname "$0")/lib.sh"

make_work
on_failure() { echo "--- unit.log"; tail -n 20 "$work/run/unit.log" 2>/dev/null || true; }

keys() { tm send-keys -t "$session" "$@"; }
pid() { cat "$work/run/kalmir.pid"; }
running() { kill -0 "$(pid)" 2>/dev/null; }
lock_file() { echo "/var/lock/LCK..$(basename "$(readlink -f COM2)")"; }
# The program, its exit code and the terminal's mode after it.
start_program() {
  rm -f kalmir.pid
  start_session "sh -c 'echo \$\$ >kalmir.pid; exec $build/kalmir'; echo CODE=\$?; \
if stty -a | grep -q -- -icanon; then echo TTY=raw; else echo TTY=cooked; fi"
  poll test -s kalmir.pid || fail_with_screen "the program did not start"
}
# A folder of a fresh installation with the simulated unit on COM2.
fresh_run() {
  e2e_cleanup
  rm -rf "$work/run"
  fresh_install_unit=no fresh_install
  cat >calls <<'CALLS'
4951111 1 1 12 8 5
CALLS
  start_unit --calls calls
  cp KALMIR.BOO "$work/book.before"
  cp KALMIR.OPS "$work/log.before"
}
# "Сидоров" in code page 866, as it stands in a phone book record.
sidorov="91a8a4aee0aea2"
add_record() {
  keys M-2
  expect_screen "Записная книжка" "Alt-2 brings the phone book to the front"
  keys IC
  expect_screen "Новая запись" "Ins opens the record dialog"
  keys Tab
  keys -l "7777777"
  keys Tab
  keys -l "Сидоров"
  keys Enter
  expect_at 5 21 " 7777777 │ Сидоров " "the unsaved record"
}
start_fetch() {
  unit slow 300
  keys F4
  poll grep -q "request: answering" unit.log || fail_with_screen "the fetch did not start"
}
end_by() {
  case $1 in
    kill-session) tm kill-session -t "$session" ;;
    *) kill -s "$1" "$(pid)" ;;
  esac
}

# The table: each signal against each state.
for how in HUP TERM INT kill-session; do
  for state in edit fetch; do
    what="$how during an unsaved $state"
    fresh_run
    start_program
    expect_screen "Приходящие звонки" "$what: the program is up"
    locked=no
    if [ -w /var/lock ]; then
      poll test -e "$(lock_file)" || fail_with_screen "$what: no lock file while the port is open"
      locked=yes
    fi
    if [ "$state" = edit ]; then add_record; else start_fetch; fi

    end_by "$how"
    poll sh -c "! kill -0 $(pid) 2>/dev/null" || fail_with_screen "$what: the program goes on"
    if [ "$how" != kill-session ]; then
      code=$((128 + $(kill -l "$how")))
      expect_screen "CODE=$code" "$what: exit code $code"
      expect_screen "TTY=cooked" "$what: the terminal back in its normal mode"
      [ "$(tm display -p -t "$session" '#{alternate_on}#{mouse_any_flag}')" = "00" ] ||
        fail_with_screen "$what: still on the program's screen or reporting the mouse"
    fi
    if [ "$locked" = yes ] && [ -e "$(lock_file)" ]; then
      fail_with_screen "$what: the lock file $(lock_file) was left behind"
    fi
    cmp -s KALMIR.BOO "$work/book.before" || fail_with_screen "$what: KALMIR.BOO was changed"
    cmp -s KALMIR.OPS "$work/log.before" || fail_with_screen "$what: KALMIR.OPS was changed"
    if [ "$state" = edit ]; then
      [ -e KALMIR.BOO.save ] || fail_with_screen "$what: no KALMIR.BOO.save"
      hex KALMIR.BOO.save | grep -q "0737373737373737""07${sidorov}" ||
        fail_with_screen "$what: the record is not in KALMIR.BOO.save: $(hex KALMIR.BOO.save)"
      [ $(($(stat -c %s KALMIR.BOO.save) % 48)) -eq 0 ] ||
        fail_with_screen "$what: KALMIR.BOO.save is not whole records"
    else
      [ ! -e KALMIR.BOO.save ] || fail_with_screen "$what: a side file with nothing unsaved"
    fi
  done
done

# The next start offers the side file; Yes loads it as a changed phone book.
fresh_run
start_program
add_record
end_by HUP
expect_screen "CODE=129" "the run ended by SIGHUP"
offer="KALMIR.BOO.save"
start_program
expect_screen "$offer" "the side file is offered at the next start"
keys Enter
expect_no_screen "$offer" "Yes closes the box"
keys M-2
expect_at 5 21 " 7777777 │ Сидоров " "the record of the side file in the phone book"
keys M-x
expect_screen "Содержимое записной книжки было" "the loaded side file counts as unsaved"
keys n
expect_screen "CODE=0" "No quits"
cmp -s KALMIR.BOO "$work/book.before" || fail_with_screen "KALMIR.BOO was changed"

# Still newer than the book and not declined: offered again; No keeps it and ends the asking.
start_program
expect_screen "$offer" "offered again"
keys n
expect_no_screen "$offer" "No closes the box"
keys M-2
expect_screen "Записная книжка" "the phone book in front"
screen_lacks "7777777" || fail_with_screen "No loaded the side file"
keys M-x
expect_screen "CODE=0" "Alt-X quits at once: nothing changed"
[ -e KALMIR.BOO.save ] || fail_with_screen "No removed the side file"
start_program
expect_screen "Приходящие звонки" "the third start"
sleep 1
screen_lacks "$offer" || fail_with_screen "a declined side file is offered again"
keys M-x
expect_screen "CODE=0" "Alt-X quits"

echo "orderly end end-to-end: all steps passed"
