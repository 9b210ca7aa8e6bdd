#!/usr/bin/env bash
# End-to-end test of the data files in tmux: two copies of KALMIR in one folder save the phone
# book in turn: a copy with nothing unsaved reads the other's save at once, one with unsaved
# edits is told once and asked at its save to merge the two (No keeps that file and its own
# edits, Yes writes both); the settings dialog's OK with a phone book
# name that names no file asks to make an empty one (No goes back to the dialog, Yes makes
# it); a locale that cannot show Cyrillic is named on the console, and the program runs all
# the same. Usage: files_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: files_test.sh BUILD_DIR}" && pwd)
session="kalmir_files_$$"
. "$(dirname "$0")/lib.sh"

make_work
fresh_install

# The second copy is a second session on the same tmux server.
first=$session
second="${session}_2"
as() {
  session=$1
  shift
  "$@"
}
book_has() { grep -qF -- "$1" KALMIR.BOO; }
book_lacks() { ! book_has "$1"; }

# Adds the record NUMBER COMMENT in the phone book window, which is in front.
add_record() {
  tm send-keys -t "$session" IC
  expect_screen "Новая запись" "Ins opens the record dialog"
  tm send-keys -t "$session" Tab
  tm send-keys -t "$session" -l "$1"
  tm send-keys -t "$session" Tab
  tm send-keys -t "$session" -l "$2"
  tm send-keys -t "$session" Enter
  expect_no_screen "Новая запись" "OK closes the dialog"
}

start_session "$build/kalmir"
for s in "$first" "$second"; do
  if [ "$s" = "$second" ]; then
    # Only now: the first copy has the port from before its first screen, and a second copy
    # started at the same moment could take it first on a loaded machine.
    tm new-session -d -s "$second" -x 80 -y 25 \
      "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=${TERM_E2E:-xterm-256color} $build/kalmir; echo \"ENDED=\$?\"; sleep 60"
  fi
  as "$s" expect_screen "Приходящие звонки" "copy $s started"
  if [ "$s" = "$second" ]; then
    # The unit's port is the first copy's: the second says so and goes on without it.
    as "$s" expect_screen "занят программой" "copy $s: the port is the first copy's"
    as "$s" tm send-keys -t "$s" Enter
    as "$s" expect_no_screen "занят программой" "copy $s: the port's box closed"
  fi
  as "$s" tm send-keys -t "$s" M-2
  as "$s" expect_screen " Телефон │" "copy $s: the phone book in front"
done

# Both copies loaded the fresh phone book. The first saves its record, and the second, with
# no edits of its own, reads the file again at once.
as "$first" add_record 1111111 first
as "$first" tm send-keys -t "$first" F2
poll book_has 1111111 || fail_with_screen "the first copy's save"
as "$second" expect_screen "1111111 │ first" "the second copy reads the first one's save"

# The second adds a record of its own, and the first saves another meanwhile: the second says
# so once, and its save merges the two (No keeps that file and its own edits, Yes writes both).
as "$second" add_record 2222222 second
as "$first" add_record 3333333 third
as "$first" tm send-keys -t "$first" F2
poll book_has 3333333 || fail_with_screen "the first copy's second save"
as "$second" expect_screen "несохранённые изменения" "the second copy is told"
as "$second" tm send-keys -t "$second" Enter
as "$second" expect_no_screen "несохранённые изменения" "Enter closes the notice"
as "$second" tm send-keys -t "$second" F2
as "$second" expect_screen "Объединить" "the second copy asks"
as "$second" tm send-keys -t "$second" n
as "$second" expect_no_screen "Объединить" "No closes the question"
book_has 3333333 && book_lacks 2222222 || as "$second" fail_with_screen "No wrote over the file"
# Its edits are still there: F2 asks again, and Yes writes both.
as "$second" tm send-keys -t "$second" F2
as "$second" expect_screen "Объединить" "the second F2 asks again"
as "$second" tm send-keys -t "$second" y
as "$second" expect_screen "добавлено 1" "the second copy says what the merge did"
as "$second" tm send-keys -t "$second" Enter
poll book_has 2222222 || as "$second" fail_with_screen "Yes wrote the second copy's record"
book_has 1111111 && book_has 3333333 || as "$second" fail_with_screen "the merge kept the first's"
as "$second" tm send-keys -t "$second" M-x
as "$second" expect_screen "ENDED=0" "the second copy quits without a question"

# The first copy reads the merged file; it has nothing unsaved and quits at once.
session=$first
expect_screen "2222222 │ second" "the first copy reads the second one's save"
tm send-keys -t "$session" Escape
expect_screen "ENDED=0" "the first copy quits without a question"

# Settings OK with a phone book name of no file: No goes back to the dialog as it was left,
# Yes makes an empty phone book of that name.
start_session "$build/kalmir"
expect_screen "Приходящие звонки" "the program started again"
tm send-keys -t "$session" F10 Right Right Right Right Enter
expect_screen "Установки" "the settings dialog"
tm send-keys -t "$session" Tab Tab Tab Tab
tm send-keys -t "$session" -l "NEW.BOO"
tm send-keys -t "$session" M-o
expect_screen "Файла записной книжки NEW.BOO нет." "OK asks about the missing phone book"
tm send-keys -t "$session" n
expect_no_screen "Файла записной книжки" "No closes the question"
expect_screen "Установки" "No goes back to the dialog"
[ ! -e NEW.BOO ] || fail_with_screen "No made the phone book"
tm send-keys -t "$session" M-o
expect_screen "Файла записной книжки NEW.BOO нет." "OK asks again"
tm send-keys -t "$session" y
expect_no_screen "Установки" "Yes ends the dialog"
poll test -s NEW.BOO || fail_with_screen "Yes made no phone book"
[ "$(stat -c %s NEW.BOO)" = 96 ] || fail_with_screen "NEW.BOO is not the two leading entries: $(hex NEW.BOO)"
settings_name_new_book() { grep -qF NEW.BOO kalmir.cfg; }
poll settings_name_new_book || fail_with_screen "the settings do not name NEW.BOO"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits"

# A locale whose character set has no Cyrillic: said on the console, then the program runs.
start_session "env LC_ALL=C $build/kalmir"
expect_screen "F1 " "the program runs in the C locale"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits"
expect_screen 'the locale "C" (from LC_ALL)' "the console names the locale"
expect_screen "export LC_ALL=C.UTF-8" "and how to choose a UTF-8 one"

echo "data files end-to-end: all steps passed"
