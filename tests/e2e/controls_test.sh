#!/usr/bin/env bash
# End-to-end test of the framework's controls on a real terminal: runs controls_demo in a
# detached tmux session of 80 x 25 and works the program's menu bar, the status line hints,
# the demo dialog, message boxes and the shell escape with keys and raw xterm (SGR) mouse
# reports, reading back the screen and the demo's report row (row 23).
# Usage: controls_test.sh path/to/controls_demo. Exit 77: no tmux.
set -euo pipefail

demo=${1:?usage: controls_test.sh path/to/controls_demo}
session="controls_$$"
. "$(dirname "$0")/lib.sh"
# Columns are counted in characters, not bytes.
export LC_ALL=C.UTF-8

work=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$work"' EXIT

# The user's shell for the shell escape: shows a marker, then reads one line from the
# terminal (which only works when the terminal was handed over) and writes it down.
cat >"$work/shell.sh" <<EOF
#!/usr/bin/env bash
echo SHELL-RAN
read -r -t 30 answer
echo "answer=\$answer" >"$work/answer"
exit 0
EOF
chmod +x "$work/shell.sh"

keys() { tm send-keys -t "$session" "$@"; }
type_text() { tm send-keys -t "$session" -l "$1"; }

# Prints "ROW COL" (0-based, characters) of the first TEXT on the screen at or below
# row FROM, or nothing.
find_text() {
  local text=$1 from=${2:-0} y=0 line
  while IFS= read -r line; do
    if [ "$y" -ge "$from" ] && [[ $line == *"$text"* ]]; then
      local before=${line%%"$text"*}
      echo "$y ${#before}"
      return 0
    fi
    y=$((y + 1))
  done < <(screen)
}

# A left click (press and release) on the first character of TEXT, at or below row FROM.
click_on() {
  local text=$1 from=${2:-0} at
  for _ in $(seq 1 "${E2E_POLLS:-300}"); do
    at=$(find_text "$text" "$from")
    [ -n "$at" ] && break
    sleep 0.1
  done
  [ -n "$at" ] || fail_with_screen "nothing to click: '$text' is not on the screen"
  set -- $at
  mouse 0 $(($2 + 1)) $(($1 + 1)) M
  mouse 0 $(($2 + 1)) $(($1 + 1)) m
}

# Waits until the text cursor stands at ROW, COL.
expect_cursor() {
  local r=$1 c=$2 what=$3 at=""
  for _ in $(seq 1 "${E2E_POLLS:-300}"); do
    at=$(tm display-message -p -t "$session" '#{cursor_y} #{cursor_x}')
    [ "$at" = "$r $c" ] && return 0
    sleep 0.1
  done
  fail_with_screen "$what: the cursor is at '$at', not at '$r $c'"
}

# Waits until the pane's terminal modes read VALUE: the alternate screen, the mouse
# reports in button-event and SGR form, the keypad's application mode, the visible cursor.
modes() { tm display-message -p -t "$session" \
  '#{alternate_on} #{mouse_button_flag} #{mouse_sgr_flag} #{keypad_cursor_flag} #{cursor_flag}'; }
expect_modes() {
  local want=$1 what=$2 got=""
  for _ in $(seq 1 "${E2E_POLLS:-300}"); do
    got=$(modes)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail_with_screen "$what: the terminal modes are '$got', not '$want'"
}

hint() { expect_at 24 21 "│ $1" "$2"; }
report() { expect_at 23 0 " $1" "$2"; }

start_session "SHELL='$work/shell.sh' '$demo'"

# Start: the program's menu bar and status line around an empty desktop.
expect_at 0 0 "  Файл   АОН   Редактирование  Окно  Настройки" "the menu bar"
expect_at 24 0 " F1 Помощь  F10 Меню" "the status line"
expect_at 12 40 "░" "the desktop"
report "ready" "the report row"

# F10 highlights the first menu, arrows move along the bar and into a menu, the hint
# follows the highlight and Enter chooses the item.
keys F10
hint "Меню для работы с файлами." "the hint of the highlighted menu"
keys Right
hint "Меню для работы с АОНом" "the hint follows along the bar"
keys Down
expect_screen "│ Обновить  F4 │" "Down opens the menu"
hint "Обновить книжку приходящих звонков." "the hint of the highlighted item"
keys Enter
report "1: command 113" "Enter chooses the item"
expect_no_screen "│ Обновить" "the menu closed"

# The disabled "Переслать" is dimmed; Down passes over it to "Маска". (A box opens on
# the item chosen last: Home starts from the top.)
keys F10 Right Right Down Home
hint "Показать курсор." "the first item of the edit menu"
keys Down
hint "Пометить текущую запись." "the hint follows Down"
# With colours: a colour change starts the dimmed item, none the usual ones, which share
# the frame's colours.
coloured=$(tm capture-pane -e -p -t "$session")
grep -qF "m Переслать" <<<"$coloured" || fail_with_screen "'Переслать' is not dimmed"
grep -qF "m Удалить" <<<"$coloured" && fail_with_screen "'Удалить' is dimmed"
keys Down Down Down Down
hint "Отредактировать выделенную запись." "four more items down"
keys Down
hint "Искать телефоны по маске." "Down skips the dimmed item"
keys Enter
report "2: command 108" "the item after the dimmed one is chosen"

# Neither a click on the dimmed item nor its hot key gives its command: the next report
# is the one of F4.
click_on "Редактирование"
expect_screen "│ Переслать " "a click opens the menu"
click_on "Переслать"
keys Escape
expect_no_screen "│ Переслать " "Esc closes the box"
hint "Меню для работы с содержимым окон." "back on the bar"
keys Escape
expect_no_screen "│ Меню для работы с содержимым окон." "a second Esc leaves the bar"
keys M-s F4
report "3: command 113" "the click on the dimmed item and Alt-S gave nothing"

# The demo dialog from "Обо мне...": the focus starts on the radio buttons, Tab moves it on.
keys F10 Down Home Down
hint "Немного об авторе." "the hint of the item that opens the dialog"
keys Enter
expect_screen "Демонстрация" "the dialog opens"
set -- $(find_text "(•) COM1")
ports_y=$1 ports_x=$2
expect_cursor "$ports_y" $((ports_x + 1)) "the radio buttons have the focus"
keys Tab
set -- $(find_text "[ ] Неопределившихся")
expect_cursor "$1" $(($2 + 1)) "Tab moves to the check boxes"
keys Space
expect_screen "[X] Неопределившихся" "Space checks the box"
keys Tab
type_text "Иванов И.И."
expect_screen " Иванов И.И. " "Cyrillic typed into the name line"
keys Tab
type_text "1234567"
expect_screen " 1234567 " "digits typed into the phone line"
# On through the three buttons, which show no cursor, and round to the radio buttons.
keys Tab
expect_modes "1 1 1 1 0" "a button has the focus"
keys Tab Tab Tab
expect_cursor "$ports_y" $((ports_x + 1)) "Tab goes round to the radio buttons"
click_on "COM3"
expect_screen "(•) COM3" "a click picks the radio button"
expect_screen "( ) COM1" "and drops the old one"
expect_cursor $((ports_y + 2)) $((ports_x + 1)) "the click focused the radio buttons"
keys Enter
expect_no_screen "Демонстрация" "Enter closes the dialog"
report "4: dialog OK port=2 flags=1 name=[Иванов И.И.] phone=[1234567]" "the dialog's data"

# The message box over the dialog, answered with the mouse; F3 opens the dialog too.
keys F3
expect_screen "Демонстрация" "F3 opens the dialog"
expect_screen "(•) COM1" "a new dialog has its initial data"
click_on "Message"
expect_screen "Сообщение поверх диалога." "the button opens the message box"
set -- $(find_text "Сообщение поверх диалога.")
click_on "OK" "$1"
expect_no_screen "Сообщение поверх диалога." "a click on OK closes the box"
expect_screen "Демонстрация" "the dialog stays open"
keys Escape
report "5: dialog Cancel port=0 flags=0 name=[] phone=[]" "Esc cancels the dialog"

# A question box answered with the mouse.
keys F7
expect_screen "Ответить мышью?" "the question box"
set -- $(find_text "Ответить мышью?")
click_on "No" "$1"
report "6: box No" "the answer clicked"

# The shell escape: the terminal is handed to the shell in its normal modes, the shell
# can read it, and when the shell ends the program takes the modes back and redraws the
# whole screen.
program_modes=$(modes)
[ "$program_modes" = "1 1 1 1 0" ] ||
  fail_with_screen "the program runs with the terminal modes '$program_modes'"
keys F10 Down Home Down Down
hint "Временный выход в DOS." "the hint of the shell escape"
keys Enter
expect_screen "SHELL-RAN" "the shell ran"
expect_screen "Type EXIT to return..." "the shell message"
expect_no_screen "Редактирование" "the program's screen is put away"
expect_modes "0 0 0 0 1" "the shell gets the terminal as it was"
type_text "да"
keys Enter
expect_at 0 0 "  Файл   АОН   Редактирование  Окно  Настройки" "the menu bar is back"
expect_modes "$program_modes" "the program's terminal modes are back"
expect_at 24 0 " F1 Помощь  F10 Меню" "the status line is back"
for y in 1 12 22; do expect_at "$y" 0 "░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░" "desktop row $y is back"; done
report "6: box No" "the report row is back"
expect_no_screen "SHELL-RAN" "nothing of the shell is left"
[ "$(cat "$work/answer" 2>/dev/null)" = "answer=да" ] ||
  fail_with_screen "the shell did not read the line typed at it"
# Keys and the mouse work as before.
click_on "Настройки"
report "7: command 114" "the mouse works after the shell"
keys F4
report "8: command 113" "keys work after the shell"

# A terminal resized while the shell runs: the program comes back at the new size.
keys F10 Down Home Down Down Enter
expect_screen "SHELL-RAN" "the shell runs again"
tm resize-window -t "$session" -x 100 -y 30
keys Enter
expect_at 0 0 "  Файл   АОН   Редактирование  Окно  Настройки" "the menu bar after the resize"
expect_at 29 0 " F1 Помощь  F10 Меню" "the status line on the new last row"
expect_at 28 0 " 8: command 113" "the report row above it"
for y in 1 15 27; do expect_at "$y" 99 "░" "desktop row $y reaches the new right edge"; done
expect_modes "$program_modes" "the terminal modes after the resize"

# Alt-X quits.
keys M-x
expect_screen "ENDED=0" "Alt-X quits with exit code 0"
echo "controls end-to-end: all steps passed"
