#!/usr/bin/env bash
# End-to-end test of the phone book: KALMIR started in a fresh folder shows "Записная книжка"
# beside and behind the call log. Alt-2 brings it to the front; Ins adds a record typed in
# the record dialog, with a Cyrillic comment that the call log then shows beside that
# number's call; Ctrl-Ins and Enter edit it, a marked call goes over with Alt-S, F2 writes
# the file in code page 866, and Del removes an entry. Usage: phone_book_test.sh BUILD_DIR.
# Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: phone_book_test.sh BUILD_DIR}" && pwd)
session="kalmir_book_$$"
. "$(dirname "$0")/lib.sh"

make_work

# $1 zero bytes in hex.
zeros() {
  local i s=""
  for ((i = 0; i < $1; i++)); do s+="00"; done
  printf '%s' "$s"
}
# One 48-byte phone book record: the number and the comment as length bytes and cp866
# characters (given as hex), zeros after them.
record() {
  local phone=$1 comment_hex=$2
  local clen=$((${#comment_hex} / 2))
  printf '%02x' "${#phone}"
  printf '%s' "$phone" | od -An -v -tx1 | tr -d ' \n'
  zeros $((7 - ${#phone}))
  printf '%02x%s' "$clen" "$comment_hex"
  zeros $((39 - clen))
}
book_is() { [ "$(hex KALMIR.BOO)" = "$1" ]; }
# Waits until KALMIR.BOO holds the bytes $1 (hex).
expect_file() {
  poll book_is "$1" || fail_with_screen "$2: the phone book file holds $(hex KALMIR.BOO)"
}
# The two leading entries of a fresh installation: numbers "" and " ", empty comments.
leading="$(zeros 48)0120$(zeros 46)"
ivanov="88a2a0adaea2"  # Иванов in cp866
petrov="8fa5e2e0aea2"  # Петров

fresh_install
# Two calls after the two empty leading records: 1234567 and 7654321.
{
  head -c 44 /dev/zero
  printf '\0071234567\0011\00505. 3\005 9:05'
  printf '\0077654321\0011\00505. 3\005 9:06'
} >KALMIR.OPS
[ "$(hex KALMIR.BOO)" = "$leading" ] || { echo "FAIL: unexpected fresh phone book"; exit 1; }

start_session "$build/kalmir"

# Side by side: the call log in front over the desktop less three rows, the phone book
# behind it, its bottom rows showing below.
expect_screen "Приходящие звонки" "the call log window"
expect_at 22 20 "└───────────────────────────────────────────────────┘" "the phone book's bottom"

tm send-keys -t "$session" M-2
expect_screen "Записная книжка" "Alt-2 brings the phone book to the front"
expect_at 3 21 " Телефон │              Примечание" "the phone book's column titles"
expect_at 4 21 "─────────┼─────────" "the rule"

# A new record: the dialog opens on Cancel; Tab to the number, Tab to the comment, Enter.
tm send-keys -t "$session" IC
expect_screen "Новая запись" "Ins opens the record dialog"
tm send-keys -t "$session" Tab
tm send-keys -t "$session" -l "12a34+567"
tm send-keys -t "$session" Tab
tm send-keys -t "$session" -l "Иванов"
tm send-keys -t "$session" Enter
expect_no_screen "Новая запись" "OK closes the dialog"
expect_at 5 21 " 1234567 │ Иванов " "the new entry on the first list row"
# F2 writes it: the two leading entries, then the new one, its comment in cp866.
tm send-keys -t "$session" F2
expect_file "$leading$(record 1234567 "$ivanov")" "the first save"

# The call log shows the comment beside the call of that number.
tm send-keys -t "$session" M-1
expect_at 4 1 "     1 │ 1234567 │ 1 │ 05. 3 │  9:05 │ Иванов " "the comment in the call log"

# Mark the other call with the mouse and send it over with Alt-S: it comes with a blank
# comment.
mouse 0 12 6 M
mouse 0 12 6 m
tm send-keys -t "$session" M-s
tm send-keys -t "$session" M-2
expect_at 6 21 " 7654321 │   " "the transferred number"

# Edit the first entry: Ctrl-Ins shows the cursor on it, Enter opens the dialog.
tm send-keys -t "$session" C-IC
tm send-keys -t "$session" Enter
# The dialog's title, not the menu of the same name.
expect_screen "Редактирование ═" "Enter edits the entry under the cursor"
tm send-keys -t "$session" Tab Tab
tm send-keys -t "$session" -l "Петров"
tm send-keys -t "$session" Enter
expect_no_screen "Редактирование ═" "OK closes the dialog"
expect_at 5 21 " 1234567 │ Петров " "the edited entry"

# F2 again: the edited entry and the transferred one, in order.
tm send-keys -t "$session" F2
expect_file "$leading$(record 1234567 "$petrov")$(record 7654321 20)" "the second save"

# Del removes the entry under the cursor; the next one moves up under it. A second F2
# writes the phone book without it, and the program then quits without asking.
tm send-keys -t "$session" DC
expect_at 5 21 " 7654321 │   " "the entry after the deleted one"
tm send-keys -t "$session" F2
expect_file "$leading$(record 7654321 20)" "the third save"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "the program ends"

echo "phone book end-to-end: all steps passed"
