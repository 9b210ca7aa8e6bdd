#!/usr/bin/env bash
# End-to-end test of the call log window: KALMIR started in a folder whose KALMIR.OPS holds
# 40 records shows them in "Приходящие звонки", opened on the last ones; Ctrl-Ins shows the
# record cursor, the cursor keys move it (and the rows with it), Space marks, Ctrl-Del
# clears. Without KALMIR.OPS the program shows its error box and exits with 1, creating
# nothing. Usage: call_log_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: call_log_test.sh BUILD_DIR}" && pwd)
session="kalmir_calllog_$$"
. "$(dirname "$0")/lib.sh"

make_work

# Rows as the terminal colours them: the cursor row has a green background, marked rows a
# light grey one (the terminal's white, 47).
# Only the table's data rows (screen rows 4 to 19) count: the menu bar and the status line
# have colours of their own.
rows_with() {
  { tm capture-pane -p -e -t "$session" | sed -n '5,20p' | grep -nF -- "$1" || true; } |
    cut -d: -f1 | while read -r n; do printf '%s ' "$((n + 3))"; done
}
rows_are() { [ "$(rows_with "$1")" = "$2" ]; }
# Waits until the screen rows (0-based, each followed by a blank) in colour $1 are exactly $2.
expect_rows() {
  local sgr=$1 want=$2 what=$3
  poll rows_are "$sgr" "$want" ||
    fail_with_screen "$what: the rows in that colour are '$(rows_with "$sgr")', not '$want'"
}
green=$'\e[42m'
grey=$'\e[47m'

fresh_install
write_call_log 40
start_session "$build/kalmir"

# The window fills the desktop less three rows: title on screen row 1, the table below.
expect_screen "Приходящие звонки" "the window title"
expect_at 2 1 "   No  │ Телефон │ К │  Дата │ Время │            Примечание" "the column titles"
expect_at 3 1 "───────┼─────────┼───┼───────┼───────┼──────" "the rule"
# 40 records, 18 rows: the rows show records 22 to 39, the data rows numbers 23 to 38.
expect_at 4 1 "    23 │ 5000024 │ 1 │ 05. 3 │  9:05 │" "the first data row"
expect_at 19 1 "    38 │ 5000039 │ 1 │ 05. 3 │  9:05 │" "the last record on the last row"
expect_rows "$green" "" "no cursor at start"

tm send-keys -t "$session" C-IC
expect_rows "$green" "11 " "Ctrl-Ins puts the cursor on the middle row"
expect_at 11 1 "    30 │ 5000031" "the cursor row"

tm send-keys -t "$session" Up
expect_rows "$green" "10 " "Up moves the cursor"
tm send-keys -t "$session" C-PPage
expect_at 4 1 "     1 │ 5000002" "Ctrl-PgUp scrolls to the first call"
expect_rows "$green" "4 " "Ctrl-PgUp puts the cursor on the first call"
tm send-keys -t "$session" Up
expect_rows "$green" "4 " "Up on the first call does nothing"
tm send-keys -t "$session" Down Down
expect_rows "$green" "6 " "Down moves the cursor"
tm send-keys -t "$session" Space Down
expect_rows "$grey" "6 " "Space marks the record under the cursor"
expect_rows "$green" "7 " "and the cursor moves on from the mark"
tm send-keys -t "$session" PPage
expect_rows "$green" "4 " "PgUp near the top stops on the first call"
tm send-keys -t "$session" NPage
expect_at 4 1 "    18 │ 5000019" "PgDn pages the rows"
expect_rows "$green" "4 " "and the cursor with them"
tm send-keys -t "$session" C-NPage
expect_at 19 1 "    38 │ 5000039" "Ctrl-PgDn scrolls to the end"
expect_rows "$green" "19 " "Ctrl-PgDn puts the cursor on the last call"
tm send-keys -t "$session" Down
expect_rows "$green" "19 " "Down on the last call does nothing"
tm send-keys -t "$session" C-DC
expect_rows "$green" "" "Ctrl-Del hides the cursor"
tm send-keys -t "$session" C-PPage
expect_at 4 1 "     1 │ 5000002" "with the cursor hidden Ctrl-PgUp only scrolls"
expect_rows "$grey" "" "and the mark is gone"

tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"

# No call log: the error box, then exit code 1; no file is created.
e2e_cleanup
rm -f KALMIR.OPS
start_session "$build/kalmir"
expect_screen "Не могу открыть файл KALMIR.OPS !!!" "the error box"
tm send-keys -t "$session" Enter
expect_screen "ENDED=1" "exit code 1 after the box"
[ ! -e KALMIR.OPS ] || fail_with_screen "a call log was created"

echo "call log end-to-end: all steps passed"
