#!/usr/bin/env bash
# End-to-end test of the application's own dialogs: the settings dialog reached through F10
# and the menu bar, "Default" then OK, and kalmir.cfg rewritten byte for byte; Cancel after a
# change leaves the file alone; F1 opens the help on the call log's topic and Esc closes it;
# the About box opened from the "Файл" menu and closed by a right click sent as a raw xterm
# mouse report. Usage: settings_help_about_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: settings_help_about_test.sh BUILD_DIR}" && pwd)
session="kalmir_dialogs_$$"
. "$(dirname "$0")/lib.sh"

make_work

zeros() { head -c "$1" /dev/zero; }

# A unit on the port of the settings and on the default one, so that neither has a box.
fresh_install_unit="COM2 COM3" fresh_install

# Settings the defaults will replace: COM3, one kind of call kept, the comment prompt on,
# a name with bytes after it, a marked byte 85 that the dialog never reaches, and Reserved.
{
  printf '\002\000\001\000\002\000'
  printf '\012KALMIR.BOO'
  printf 'leftover'
  zeros $((85 - 6 - 11 - 8))
  printf '\132\064\022'
} >kalmir.cfg
[ "$(stat -c %s kalmir.cfg)" = 88 ] || { echo "FAIL: the test's settings are not 88 bytes" >&2; exit 1; }
cp kalmir.cfg "$work/original.cfg"
{
  printf '\001\000\003\000\000\000'
  printf '\012KALMIR.BOO'
  zeros $((85 - 6 - 11))
  printf '\132\000\000'
} >"$work/expected.cfg"

start_session "$build/kalmir"
expect_at 0 0 "  Файл   АОН   Редактирование  Окно  Настройки" "the menu bar"

# Through the menu bar: F10, then right to "Настройки", an item of the bar itself.
open_settings() {
  tm send-keys -t "$session" F10 Right Right Right Right
  expect_screen "│ Сконфигурировать систему." "the hint of the settings item"
  tm send-keys -t "$session" Enter
  expect_screen "Установки" "the settings dialog"
}

# Cancel after picking COM4 stores nothing. The dialog is centred: its corner is (13, 4).
# It opens on Cancel, as every dialog does; Tab goes on to the port buttons.
open_settings
expect_at 9 17 "(•) COM3" "the port read from the file"
tm send-keys -t "$session" Tab Down
expect_at 10 17 "(•) COM4" "Down picks COM4"
tm send-keys -t "$session" Escape
expect_no_screen "Установки" "Esc closes the dialog"
cmp -s kalmir.cfg "$work/original.cfg" || fail_with_screen "Cancel changed kalmir.cfg: $(hex kalmir.cfg)"

# Default shows the defaults at once; OK (Alt-O: Enter would press the focused Cancel)
# writes them.
open_settings
tm send-keys -t "$session" M-d
expect_at 8 17 "(•) COM2" "Default selects COM2"
expect_at 8 31 "[X] Частично неопределившихся" "Default keeps both kinds of calls"
expect_at 12 31 "[ ] Запрос примечания" "Default clears the options"
expect_at 16 19 "KALMIR.BOO   " "Default names KALMIR.BOO"
tm send-keys -t "$session" M-o
expect_no_screen "Установки" "OK closes the dialog"
for _ in $(seq 1 50); do
  cmp -s kalmir.cfg "$work/expected.cfg" && break
  sleep 0.1
done
cmp -s kalmir.cfg "$work/expected.cfg" ||
  fail_with_screen "kalmir.cfg after Default and OK: $(hex kalmir.cfg), wanted $(hex "$work/expected.cfg")"

# Help on the call log, the window in front; Esc closes it.
tm send-keys -t "$session" F1
expect_screen 'Окно "Приходящие звонки"' "F1 shows the call log's topic"
tm send-keys -t "$session" Escape
expect_no_screen 'Окно "Приходящие звонки"' "Esc closes the help window"

# About from the "Файл" menu; a right click beside it closes it.
tm send-keys -t "$session" F10 Enter Down
expect_screen "│ Немного об авторе." "the hint of the About item"
tm send-keys -t "$session" Enter
expect_screen "KALMIR 1.02" "the About box"
expect_screen "Программа определителя номера" "its lines about the program"
mouse 2 5 20 M
mouse 2 5 20 m
expect_no_screen "KALMIR 1.02" "a right click closes the About box"

tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"

echo "settings, help and About end-to-end: all steps passed"
