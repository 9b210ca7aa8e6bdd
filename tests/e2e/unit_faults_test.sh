#!/usr/bin/env bash
# End-to-end test of the link to the caller-ID unit when the line and the user misbehave:
# KALMIR with the simulated unit on COM2.
#   - noise before the acknowledgement: the handshake waits in real time, and the fetch works;
#   - a flood of random bytes with the unit's 0xBE among them: never more than one box at a
#     time, and the program answers keys afterwards;
#   - a very slow unit: the transfer ends with the link message after a few seconds, and a key
#     typed meanwhile is not taken by that box but by the program after it;
#   - a call whose clock no unit shows, held by the unit: fetched twice alike, it goes in as it
#     comes, and the calls after it are not held back;
#   - the line unplugged in the middle of an image and plugged in again: F4, and the unit's own
#     announcement, fetch again without the settings dialog.
# Usage: unit_faults_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: unit_faults_test.sh BUILD_DIR}" && pwd)
session="kalmir_faults_$$"
. "$(dirname "$0")/lib.sh"

make_work
on_failure() { echo "--- unit.log"; tail -n 30 "$work/run/unit.log"; }

keys() { tm send-keys -t "$session" "$@"; }
records() { echo $(($(stat -c %s KALMIR.OPS) / 22)); }
expect_records() {
  poll test "$(records)" = "$1" || fail_with_screen "$2: the log has $(records) records, not $1"
}
# How many message boxes stand on the screen (each has its title in its frame).
boxes() { screen | grep -o -e '═ Error ═' -e '═ Information ═' | wc -l; }
# Enter until no box is left; a box over another hides it, so the Enters needed count them.
# $1: the most there may be.
close_boxes() {
  local closed=0
  for _ in $(seq 1 40); do
    if [ "$(boxes)" -eq 0 ]; then
      sleep 1
      [ "$(boxes)" -eq 0 ] && return 0
    fi
    [ "$closed" -lt "$1" ] || fail_with_screen "more than $1 boxes, one inside the other"
    keys Enter
    closed=$((closed + 1))
    sleep 0.5
  done
  fail_with_screen "the boxes do not go"
}
# The call log's records as "NUMBER DATE TIME" lines, from the third on.
calls() {
  python3 - <<'PY'
data = open("KALMIR.OPS", "rb").read()
for i in range(2, len(data) // 22):
    r = data[22 * i:22 * i + 22]
    print(r[1:8].decode("cp866"), r[11:16].decode("cp866"), r[17:22].decode("cp866"))
PY
}
# Every logged call has a clock a unit can show.
possible_clocks() {
  calls | awk '{
    split($2, d, "."); split($3 " " $4, t, ":")
    if (d[1] > 31 || d[2] > 12 || t[1] > 23 || t[2] > 59) { print "impossible: " $0; bad = 1 }
  } END { exit bad }'
}
calls_have() { calls | grep -qF -- "$1"; }
expect_call() { poll calls_have "$1" || fail_with_screen "$2: no call '$1' in the log"; }
pid() { cat "$work/run/kalmir.pid"; }
# True once the program has the line's current device open.
holds_line() {
  local dev
  dev=$(readlink -f COM2 2>/dev/null) || return 1
  ls -l "/proc/$(pid)/fd" 2>/dev/null | grep -q -- "-> $dev\$"
}

fresh_install_unit=no fresh_install
cat >calls <<'CALLS'
4951111 1 1 12 8 5
CALLS
start_unit --calls calls

start_session "sh -c 'echo \$\$ >kalmir.pid; exec $build/kalmir'"
expect_screen "Приходящие звонки" "the program is up"
poll holds_line || fail_with_screen "the program does not hold the line"

# 4500 noise bytes before the acknowledgement take 2.34 s of the 2.9 s the handshake waits,
# however busy they keep the line.
unit noise 4500
keys F4
expect_at 4 1 "     1 │ 4951111 │ 1 │ 01.12 │  8:05 │" "the fetch after the noise"
expect_records 3 "one call fetched"
# Fetched by that F4, not by an announcement in the noise behind the box of one given up.
[ "$(boxes)" -eq 0 ] || fail_with_screen "the handshake gave up while the noise went on"

# A flood: announcements keep coming, and the first failed download's box stays until Enter;
# those seen meanwhile are fetched from behind it, and their failures open no box over it. A
# 0xBE of the flood still unread when it closes may fetch, and fail, once more.
unit flood 8
poll grep -q "flood over" unit.log || fail_with_screen "the flood did not end"
close_boxes 2
possible_clocks || fail_with_screen "an impossible call was logged"
# A random image passes the check byte once in 256 times and may bring calls of its own.
logged=$(records)
keys M-2
expect_at 2 20 "╔" "the program answers keys after the flood"
keys M-1
expect_at 1 0 "╔" "the call log in front again"

# A call at 25:10 that the unit keeps: the second image is the same byte for byte, so it is the
# unit's memory and goes in as it comes; the two calls after it go in as they come too.
unit add 4953333 1 5 3 25 10
expect_call "4953333 05. 3 25:10" "the odd call the unit holds"
unit add 4954444 1 6 3 10 10
expect_call "4954444 06. 3 10:10" "the call after the odd one"
unit add 4955555 1 7 3 11 20
expect_call "4955555 07. 3 11:20" "the next call"
expect_records "$((logged + 3))" "each call once"
expect_screen "│ 4955555 │ 1 │ 07. 3 │ 11:20 │" "the newest call on the screen"
[ "$(boxes)" -eq 0 ] || fail_with_screen "a box for a unit that holds an odd entry"
logged=$((logged + 3))
unit clear
unit store 4952222 2 2 12 9 15

# A unit that sends a byte every 0.3 s: the link message comes after a few seconds; Alt-2,
# typed while the transfer ran, waits for the box to be closed.
unit slow 300
keys F4
sleep 0.5
keys M-2
expect_screen "Ошибка связи с АОНом" "the message for a very slow unit"
sleep 0.5
screen_has "Ошибка связи с АОНом" || fail_with_screen "the key typed meanwhile closed the box"
keys Enter
expect_no_screen "Ошибка связи с АОНом" "Enter closes the box"
expect_at 2 20 "╔" "Alt-2 typed during the download brought the phone book to the front"
keys M-1
expect_at 1 0 "╔" "the call log in front again"
expect_records "$logged" "nothing from the slow transfer"

# The unit still talks slowly; it is unplugged and plugged in again to start afresh.
unit unplug
poll test ! -e COM2 || fail_with_screen "the simulated unit did not unplug"
unit replug
poll holds_line || fail_with_screen "the program did not take the line plugged in again"

# Unplugged in the middle of an image, plugged in again: F4 fetches at once.
keys F4
sleep 1
unit unplug
expect_screen "Ошибка связи с АОНом" "the message for a line that went away"
keys Enter
expect_no_screen "Ошибка связи с АОНом" "Enter closes the box"
unit slow 0
unit replug
poll test -e COM2 || fail_with_screen "the simulated unit did not plug in again"
keys F4
expect_call "4952222 02.12  9:15" "F4 fetches over the line plugged in again"

# Once more, and this time the unit's own announcement fetches once the program has the new
# line.
unit unplug
poll test ! -e COM2 || fail_with_screen "the simulated unit did not unplug"
unit replug
poll holds_line || fail_with_screen "the program did not take the line plugged in again"
unit add 4954444 1 4 12 20 0
expect_call "4954444 04.12 20:00" "the announcement over the new line"
expect_screen "│ 4954444 │ 1 │ 04.12 │ 20:00 │" "the new call on the screen"

keys M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"
echo "unit faults end-to-end: all steps passed"
