#!/usr/bin/env bash
# End-to-end test of the program shell: KALMIR started in a fresh folder shows its menu bar,
# desktop and status line with the hints, and quits with Alt-X and with Esc (exit code 0);
# without kalmir.cfg it says so on the console and exits with 1 before taking the screen.
# Usage: app_shell_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: app_shell_test.sh BUILD_DIR}" && pwd)
session="kalmir_shell_$$"
. "$(dirname "$0")/lib.sh"

make_work

for quit_key in M-x Escape; do
  e2e_cleanup
  rm -rf "$work/run"
  fresh_install
  start_session "$build/kalmir"
  expect_at 0 0 "  Файл   АОН   Редактирование  Окно  Настройки" "the menu bar"
  expect_at 24 0 " F1 Помощь  F10 Меню" "the status line"
  expect_at 23 40 "░" "the desktop below the windows"

  tm send-keys -t "$session" F10
  expect_screen "│ Меню для работы с файлами." "the hint of the highlighted menu"
  tm send-keys -t "$session" Right
  expect_screen "│ Меню для работы с АОНом" "the hint follows the highlight"
  tm send-keys -t "$session" Escape
  expect_no_screen "│ Меню для работы с АОНом" "Esc closes the menu"

  tm send-keys -t "$session" "$quit_key"
  expect_screen "ENDED=0" "$quit_key quits with exit code 0"
done

# No settings file: the console message and exit code 1, and no screen was taken.
e2e_cleanup
mkdir -p "$work/empty"
cd "$work/empty"
start_session "$build/kalmir"
expect_screen "Не могу открыть файл kalmir.cfg" "the console message"
expect_screen "ENDED=1" "exit code 1"
[ ! -e kalmir.cfg ] || fail_with_screen "a settings file was created"

echo "program shell end-to-end: all steps passed"
