#!/usr/bin/env bash
# End-to-end test of the link to the caller-ID unit: KALMIR with the simulated unit on a
# pseudo-terminal linked as COM2. F4 fetches the unit's memory and the call log window
# scrolls to the new calls; a call the unit announces is fetched by itself; a wrong check
# byte, a silent unit and a unit that stops half-way each show their message and leave
# KALMIR.OPS as it was; the program still quits normally afterwards. A log that may not grow
# (the file size limit, ulimit -f) is a box as for a full disk, with no part of a record left.
# Usage: unit_link_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: unit_link_test.sh BUILD_DIR}" && pwd)
session="kalmir_unit_$$"
. "$(dirname "$0")/lib.sh"

make_work
# A failed step shows what the simulated unit saw and sent, too.
on_failure() { echo "--- unit.log"; cat "$work/run/unit.log"; }

expect_log_unchanged() {
  cmp -s KALMIR.OPS "$work/log.before" || fail_with_screen "$1: KALMIR.OPS changed"
}

fresh_install_unit=no fresh_install
write_call_log 40
# The unit's memory, oldest first.
cat >calls <<'CALLS'
4951111 1 1 12 8 5
4952222 2 2 12 9 15
4953333 1 3 12 17 45
CALLS
start_unit --calls calls

start_session "$build/kalmir"
expect_at 19 1 "    38 │ 5000039 │ 1 │ 05. 3 │  9:05 │" "the log before the fetch"

# F4: the three calls are appended oldest first and the view shows the end of the log.
tm send-keys -t "$session" F4
expect_at 19 1 "    41 │ 4953333 │ 1 │ 03.12 │ 17:45 │" "the newest call on the last row"
expect_at 18 1 "    40 │ 4952222 │ 2 │ 02.12 │  9:15 │" "the call before it"
expect_at 17 1 "    39 │ 4951111 │ 1 │ 01.12 │  8:05 │" "the oldest new call"
[ "$(stat -c %s KALMIR.OPS)" = $((43 * 22)) ] || fail_with_screen "the log is not 43 records"

# A second F4 finds every call known: nothing more.
tm send-keys -t "$session" F4
sleep 1
[ "$(stat -c %s KALMIR.OPS)" = $((43 * 22)) ] || fail_with_screen "a known call was appended"

# The unit announces a new call; the program fetches it without a key.
unit add 4954444 1 4 12 20 0
expect_at 19 1 "    42 │ 4954444 │ 1 │ 04.12 │ 20:00 │" "the announced call"
cp KALMIR.OPS "$work/log.before"

# A wrong check byte.
unit badsum
tm send-keys -t "$session" F4
expect_screen "Ошибка контрольной суммы" "the check byte message"
expect_log_unchanged "after the wrong check byte"
tm send-keys -t "$session" Enter
expect_no_screen "Ошибка контрольной суммы" "Enter closes the box"

# A unit that does not answer: the handshake gives up after a few seconds.
unit silent on
tm send-keys -t "$session" F4
expect_screen "Ошибка связи с АОНом" "the message for a silent unit"
expect_log_unchanged "after the silent unit"
tm send-keys -t "$session" Enter
expect_no_screen "Ошибка связи с АОНом" "Enter closes the box"
unit silent off

# A unit that stops in the middle of the image, with a new call in it.
unit store 4955555 1 5 12 21 0
unit stopafter 300
tm send-keys -t "$session" F4
expect_screen "Ошибка связи с АОНом" "the message for a transfer that stops"
expect_log_unchanged "after the transfer that stopped"
tm send-keys -t "$session" Enter
expect_no_screen "Ошибка связи с АОНом" "Enter closes the box"

# The next fetch works again and takes the new call.
tm send-keys -t "$session" F4
expect_at 19 1 "    43 │ 4955555 │ 1 │ 05.12 │ 21:00 │" "a good fetch after the failures"

tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"

# The file size limit of 2 KiB with the log at 93 records (2046 bytes): no call fits. The
# program is not ended by the signal the limit raises, says so as for a full disk, and leaves
# the log as it was.
while [ "$(stat -c %s KALMIR.OPS)" -lt $((93 * 22)) ]; do
  printf '\0075000000\0011\00501. 1\005 1:01' >>KALMIR.OPS
done
cp KALMIR.OPS "$work/log.before"
unit store 4956666 1 6 12 22 0
start_session "bash -c 'ulimit -f 2 && exec \"\$0\"' \"$build/kalmir\""
expect_screen "Приходящие звонки" "the program started with the size limit"
tm send-keys -t "$session" F4
expect_screen "KALMIR.OPS: нет места на диске" "a log at the size limit is told as a full disk"
expect_log_unchanged "after the append at the size limit"
tm send-keys -t "$session" Enter
expect_no_screen "нет места на диске" "Enter closes the box"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "the program at the size limit quits with exit code 0"

echo "unit link end-to-end: all steps passed"
