#!/usr/bin/env bash
# End-to-end test of an unattended screen: KALMIR with the simulated unit on COM2, and the box
# of a failed fetch left open.
#   - the unit silent, F4: "Ошибка связи с АОНом"; the unit answers again and announces a
#     call: the call is logged and shown behind the box, which stays;
#   - a silent unit announcing again while the box stands: no second box, and the next call
#     after it is logged all the same; one Enter then leaves no box at all;
#   - Esc typed during a fetch that fails: the box stays until Enter, and the Esc, held until
#     then, quits the program.
# At no time does more than one box stand on the screen.
# Usage: open_box_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: open_box_test.sh BUILD_DIR}" && pwd)
session="kalmir_openbox_$$"
. "$(dirname "$0")/lib.sh"

make_work
on_failure() { echo "--- unit.log"; tail -n 30 "$work/run/unit.log"; }

keys() { tm send-keys -t "$session" "$@"; }
# How many message boxes stand on the screen (each has its title in its frame).
boxes() { screen | grep -o -e '═ Error ═' -e '═ Information ═' | wc -l; }
# The call log's records as "NUMBER DATE TIME" lines, from the third on.
calls() {
  python3 - <<'PY'
data = open("KALMIR.OPS", "rb").read()
for i in range(2, len(data) // 22):
    r = data[22 * i:22 * i + 22]
    print(r[1:8].decode("cp866"), r[11:16].decode("cp866"), r[17:22].decode("cp866"))
PY
}
calls_have() { calls | grep -qF -- "$1"; }
expect_call() { poll calls_have "$1" || fail_with_screen "$2: no call '$1' in the log"; }
ignored_requests() { grep -c "request ignored (silent)" unit.log || true; }
# True once the program has the line's device open.
holds_line() {
  local dev pid
  dev=$(readlink -f COM2 2>/dev/null) || return 1
  pid=$(cat kalmir.pid 2>/dev/null) || return 1
  ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- "-> $dev\$"
}
expect_one_box() {
  [ "$(boxes)" -eq 1 ] || fail_with_screen "$1: $(boxes) boxes, not one"
}

fresh_install_unit=no fresh_install
start_unit

start_session "sh -c 'echo \$\$ >kalmir.pid; exec $build/kalmir'"
expect_screen "Приходящие звонки" "the program is up"
poll holds_line || fail_with_screen "the program does not hold the line"

# Every tenth of a second, how many boxes the screen shows, for as long as the test runs.
(while tm has-session -t "$session" 2>/dev/null; do
  boxes
  sleep 0.1
done >"$work/boxes" 2>/dev/null) &
sampler=$!
on_exit() { end_processes "$sampler"; }

unit silent on
keys F4
expect_screen "Ошибка связи с АОНом" "the message for a silent unit"

# The unit answers again and announces a call: fetched from behind the box.
unit silent off
unit add 4954444 1 4 12 20 0
expect_call "4954444 04.12 20:00" "the call announced while the box stands"
expect_screen "│ 4954444 │ 1 │ 04.12 │ 20:00 │" "the call on the screen behind the box"
screen_has "Ошибка связи с АОНом" || fail_with_screen "the box went by itself"
expect_one_box "after the call fetched behind the box"

# Silent again, an announcement: that fetch fails too, and says nothing more.
unit silent on
# The unit notes ignored requests once for a burst that follows a second without any.
sleep 1.5
seen=$(ignored_requests)
unit announce
poll test "$(ignored_requests)" -gt "$seen" || fail_with_screen "the announcement fetched nothing"
unit silent off
# Taken once the failed fetch has given up: whatever it did, it is over by then.
unit add 4955555 1 5 12 21 0
expect_call "4955555 05.12 21:00" "the call after the failed fetch behind the box"
expect_one_box "after a fetch that failed behind the box"

# One Enter, and no box is left: none stood hidden under the one seen.
keys Enter
expect_no_screen "Ошибка связи с АОНом" "Enter closes the box"
sleep 1
[ "$(boxes)" -eq 0 ] || fail_with_screen "a box was left under the one closed"
expect_screen "│ 4955555 │ 1 │ 05.12 │ 21:00 │" "both calls on the screen"

# Esc typed while a fetch waits for a silent unit: the box of its failure stays.
unit silent on
keys F4
sleep 0.5
keys Escape
expect_screen "Ошибка связи с АОНом" "the message after Esc typed during the fetch"
sleep 1
screen_has "Ошибка связи с АОНом" || fail_with_screen "the Esc typed during the fetch closed its box"
keys Enter
# Held until the box was closed, the Esc reaches the program: it quits.
expect_screen "ENDED=0" "the Esc held during the fetch quits the program after the box"

end_processes "$sampler"
most=$(sort -n "$work/boxes" | tail -n 1)
[ "${most:-0}" -le 1 ] || fail_with_screen "$most boxes stood at once"
echo "open box end-to-end: all steps passed"
