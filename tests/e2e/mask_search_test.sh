#!/usr/bin/env bash
# End-to-end test of the search by mask: KALMIR started on a call log of 40 records; Alt-M
# asks for the mask in "Поиск" (offering "-------"), the mask "50000-1" lists the three calls
# that fit in "Поиск по маске", numbered 1 to 3; an emptied mask is refused with the phone
# field's message; a cancelled search takes the search window away and leaves the call log
# in front. Usage: mask_search_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: mask_search_test.sh BUILD_DIR}" && pwd)
session="kalmir_mask_$$"
. "$(dirname "$0")/lib.sh"

make_work
fresh_install
write_call_log 40
start_session "$build/kalmir"
expect_at 4 1 "    23 │ 5000024 │" "the call log opens on its last records"

# The dialog (20, 9)-(63, 16) on the desktop, the desktop starting on screen row 1.
tm send-keys -t "$session" M-m
expect_screen "Поиск" "Alt-M opens the mask dialog"
expect_at 12 25 "Маска номера телефона" "the label of the mask"
expect_at 12 49 "-------" "seven wildcards offered"
# Typing replaces the offered text.
tm send-keys -t "$session" -l "50000-1"
tm send-keys -t "$session" Enter
expect_screen "Поиск по маске" "the search window"
expect_at 2 1 "   No  │ Телефон │ К │  Дата │ Время │            Примечание" "its column titles"
expect_at 4 1 "     1 │ 5000011 │ 1 │ 05. 3 │  9:05 │" "the first match"
expect_at 5 1 "     2 │ 5000021 │ 1 │ 05. 3 │  9:05 │" "the second match"
expect_at 6 1 "     3 │ 5000031 │ 1 │ 05. 3 │  9:05 │" "the third match"
expect_at 7 1 "       │         │   │       │       │" "nothing after the matches"

# An emptied mask is refused and the dialog stays; Esc then cancels, which also takes the
# previous search window away.
tm send-keys -t "$session" M-m
expect_at 12 49 "-------" "the wildcards offered again"
tm send-keys -t "$session" BSpace Enter
expect_screen 'Поле "Телефон" должно быть заполнено' "the empty mask is refused"
tm send-keys -t "$session" Enter
expect_no_screen 'Поле "Телефон"' "the message goes"
expect_at 12 25 "Маска номера телефона" "the dialog stays open"
tm send-keys -t "$session" Escape
expect_no_screen "Поиск по маске" "a cancelled search leaves no search window"
expect_no_screen "Маска номера телефона" "and closes its dialog"
expect_at 4 1 "    23 │ 5000024 │" "the call log is in front again"

tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"

echo "mask search end-to-end: all steps passed"
