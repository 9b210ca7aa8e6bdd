#!/usr/bin/env bash
# End-to-end test of the program on a terminal that changes size: through sequences of sizes
# (narrower, larger, by ones, wider but shorter, tiny) and back to 80 x 25, the screen is the
# very screen of a fresh start with the same window in front; below 80 x 25 one centred
# notice names the size the terminal has and the size the program needs, and keys typed then
# do nothing. Usage: screen_size_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: screen_size_test.sh BUILD_DIR}" && pwd)
session="kalmir_size_$$"
. "$(dirname "$0")/lib.sh"

make_work
fresh_install
write_call_log 60

resize() { tm resize-window -t "$session" -x "$1" -y "$2"; }
screen_is() { [ "$(screen)" = "$1" ]; }
# A start at 80 x 25 with the window of Alt-$1 in front; its screen goes to $fresh.
fresh_start() {
  start_session "$build/kalmir"
  expect_screen "Приходящие звонки" "the program started"
  tm send-keys -t "$session" "M-$1"
  expect_screen "F1 Помощь" "the status line"
  # The frame after the key has settled once two looks a while apart see the same.
  local before=""
  fresh=$(screen)
  while [ "$fresh" != "$before" ]; do
    before=$fresh
    sleep 0.3
    fresh=$(screen)
  done
}

for front in 1 2; do
  fresh_start "$front"
  for sequence in "40x25" "120x50" "81x26 79x24 81x25 80x26" "97x31 200x60 83x29 131x27" \
    "160x20 100x40 20x80" "1x1 10x3 300x100"; do
    for size in $sequence; do
      resize "${size%x*}" "${size#*x}"
      # Each size is taken before the next: the notice, or the views at that size.
      if [ "${size%x*}" -ge 80 ] && [ "${size#*x}" -ge 25 ]; then
        expect_no_screen "слишком мало" "at $size the views"
      elif [ "${size%x*}" -ge 20 ]; then
        expect_screen "${size}" "at $size the notice"
      fi
    done
    resize 80 25
    poll screen_is "$fresh" ||
      fail_with_screen "Alt-$front in front, after $sequence and back to 80x25: not the fresh screen"
  done
done

# Below 80 x 25: one notice, centred, and keys typed meanwhile act on nothing unseen.
resize 60 20
expect_at 8 13 "Окно терминала 60x20 слишком мало:" "the notice, centred"
expect_at 9 15 "KALMIR нужно не меньше 80x25." "the size it needs"
tm send-keys -t "$session" M-x
sleep 0.3
resize 80 25
poll screen_is "$fresh" || fail_with_screen "the screen after the notice"
screen_lacks "ENDED=" || fail_with_screen "Alt-X typed under the notice quit the program"

tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"

echo "screen sizes end-to-end: all steps passed"
