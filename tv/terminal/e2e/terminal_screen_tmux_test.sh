#!/usr/bin/env bash
# The terminal screen on a real terminal: runs key_probe in a detached tmux session of its
# own, types at it with send-keys, injects raw xterm mouse reports and reads the screen back
# with capture-pane.
#
#   terminal_screen_tmux_test.sh PROBE CASE
#
# CASE: keys-TERM (the key table, mouse, text and colours under that TERM), c-locale (the
# fallbacks of an ASCII locale), lifecycle (resize, suspend, quit), signals (the terminal
# given back on SIGTERM and on a crash), koi8 (output in an 8-bit locale).
# Every wait polls the screen and gives up after a generous limit; none measures speed.
set -u

probe=$1
case_name=$2
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }

work=$(mktemp -d)
sock_base="kalmir-tv-$$-$RANDOM"
servers=0
sock="$sock_base-0"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
# Ends the tmux server in use and moves to a socket of its own for the next one: a new
# session on the socket of a server that is still shutting down can die with it.
# tmux leaves its socket file behind, so each one is removed with its server.
end_server() {
  tmux_ kill-server 2>/dev/null
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$sock"
}
new_server() {
  end_server
  servers=$((servers + 1))
  sock="$sock_base-$servers"
}
cleanup() {
  end_server
  rm -rf "$work"
}
trap cleanup EXIT

passes=0
events=0
# The first failure ends the case: later steps would only wait for what can no longer come.
fail() {
  echo "FAIL: $*"
  echo "$passes passed, 1 failed"
  exit 1
}

screen_text() { tmux_ capture-pane -p "$@"; }

# Waits until the screen shows the fixed string $1; gives up after about 15 seconds.
wait_for() {
  local want=$1 what=${2:-$1}
  for _ in $(seq 150); do
    if screen_text | grep -qF -- "$want"; then
      passes=$((passes + 1))
      return 0
    fi
    sleep 0.1
  done
  echo "the screen was:"
  screen_text | sed 's/^/  | /'
  fail "$what: '$want' never appeared"
}

# Starts the probe under TERM $1 and locale $2; after it ends the pane shows its exit
# status and whether the tty is back in canonical mode.
start_probe() {
  local term=$1 lang=$2 prefix=${3:-}
  new_server
  events=0
  rm -f "$work/fifo"
  mkfifo "$work/fifo"
  tmux_ new-session -d -x 80 -y 25 \
    "env TERM=$term LANG=$lang LC_ALL= $prefix '$probe' '$work/pid' '$work/fifo'; echo EXIT=\$?; \
     stty -a | tr ' ;' '\n\n' | grep -x -- '-\\?icanon' | sed 's/^/TTY /'; exec sleep 3600"
  wait_for "PROBE SIZE 80x25" "probe start under TERM=$term LANG=$lang"
}

# Sends keys (send-keys arguments) and expects the next event line to read $1.
press() {
  local expect=$1
  shift
  tmux_ send-keys "$@"
  events=$((events + 1))
  wait_for "$(printf 'E%03d %s' "$events" "$expect")" "send-keys $*"
}

# Sends raw bytes (printf format) and expects the next event line to read $1, or nothing
# when $1 is empty (the next expected event then shows that nothing came in between).
send_raw() {
  local expect=$1 bytes
  bytes=$(printf "$2" | od -An -tx1)
  # shellcheck disable=SC2086
  tmux_ send-keys -H $bytes
  if [ -n "$expect" ]; then
    events=$((events + 1))
    wait_for "$(printf 'E%03d %s' "$events" "$expect")" "raw $2"
  fi
}

pane_flags() {
  tmux_ display -p '#{alternate_on}#{mouse_button_flag}#{mouse_sgr_flag}'
}

expect_flags() {
  local want=$1 what=$2 got
  for _ in $(seq 150); do
    got=$(pane_flags)
    if [ "$got" = "$want" ]; then
      passes=$((passes + 1))
      return 0
    fi
    sleep 0.1
  done
  fail "$what: alternate screen, button tracking, SGR mouse were '$got', not '$want'"
}

key_table() {
  press "KEY 3B00 CH 00 SH 00" F1
  press "KEY 3C00 CH 00 SH 00" F2
  press "KEY 3F00 CH 00 SH 00" F5
  press "KEY 4400 CH 00 SH 00" F10
  press "KEY 011B CH 1B SH 00" Escape
  press "KEY 1C0D CH 0D SH 00" Enter
  press "KEY 0F09 CH 09 SH 00" Tab
  press "KEY 0F00 CH 00 SH 02" BTab
  press "KEY 0E08 CH 08 SH 00" BSpace
  press "KEY 3920 CH 20 SH 00" Space
  press "KEY 1E61 CH 61 SH 00" a
  press "KEY 1E41 CH 41 SH 00" A
  press "KEY 4800 CH 00 SH 00" Up
  press "KEY 5000 CH 00 SH 00" Down
  press "KEY 4B00 CH 00 SH 00" Left
  press "KEY 4D00 CH 00 SH 00" Right
  press "KEY 4700 CH 00 SH 00" Home
  press "KEY 4F00 CH 00 SH 00" End
  press "KEY 4900 CH 00 SH 00" PPage
  press "KEY 5100 CH 00 SH 00" NPage
  press "KEY 5200 CH 00 SH 00" IC
  press "KEY 5300 CH 00 SH 00" DC
  press "KEY 0400 CH 00 SH 04" C-IC
  press "KEY 0600 CH 00 SH 04" C-DC
  press "KEY 8400 CH 00 SH 04" C-PPage
  press "KEY 7600 CH 00 SH 04" C-NPage
  press "KEY 6200 CH 00 SH 04" C-F5
  press "KEY 7300 CH 00 SH 04" C-Left
  press "KEY 7400 CH 00 SH 04" C-Right
  press "KEY 7700 CH 00 SH 04" C-Home
  press "KEY 7500 CH 00 SH 04" C-End
  press "KEY 4B00 CH 00 SH 02" S-Left
  press "KEY 4D00 CH 00 SH 02" S-Right
  press "KEY 4800 CH 00 SH 02" S-Up
  press "KEY 5000 CH 00 SH 02" S-Down
  press "KEY 5400 CH 00 SH 02" S-F1
  press "KEY 1519 CH 19 SH 04" C-y
  press "KEY 2D00 CH 00 SH 08" M-x
  press "KEY 2D00 CH 00 SH 08" M-X
  press "KEY 7800 CH 00 SH 08" M-1
  press "KEY 8100 CH 00 SH 08" M-0
  press "KEY 0086 CH 86 SH 00" -l "Ж"
  press "KEY 00EF CH EF SH 00" -l "я"
  press "KEY 2D00 CH 00 SH 08" M-ч

  send_raw "MOUSE DOWN 10 5 B1" '\033[<0;11;6M'
  send_raw "MOUSE UP 10 5 B0" '\033[<0;11;6m'
  send_raw "MOUSE DOWN 19 2 B2" '\033[<2;20;3M'
  send_raw "MOUSE DOWN 19 2 B3" '\033[<0;20;3M'
  send_raw "MOUSE MOVE 22 3 B3" '\033[<32;23;4M'
  send_raw "MOUSE UP 22 3 B2" '\033[<0;23;4m'
  send_raw "MOUSE UP 22 3 B0" '\033[<2;23;4m'
  send_raw "" '\033[<0;81;6M'     # outside the screen: dropped
  send_raw "" '\033[<64;5;5M'     # wheel: dropped
  send_raw "" '\033[99;9~'        # unknown key: dropped
  press "KEY 1F73 CH 73 SH 00" s  # numbered right after the last mouse event
}

check_text_and_colours() {
  wait_for "Записная книжка" "Cyrillic text"
  wait_for "│─┼╔═╗" "box drawing"
  if screen_text | tail -n 1 | grep -q 'STATUS.*#$'; then
    passes=$((passes + 1))
  else
    fail "the bottom-right cell is not drawn: $(screen_text | tail -n 1)"
  fi
  local colours
  colours=$(tmux_ capture-pane -p -e | sed -n 4p)
  case "$colours" in
    *$'\e[93m\e[44mBLUE'* | *$'\e[1m\e[33m\e[44mBLUE'*) passes=$((passes + 1)) ;;
    *) fail "yellow on blue is not shown as such: $(printf '%q' "$colours")" ;;
  esac
}

quit_probe() {
  tmux_ send-keys C-q
  wait_for "EXIT=0" "normal exit"
  wait_for "TTY icanon" "tty back in canonical mode after exit"
  expect_flags "000" "after exit"
}

case "$case_name" in
  keys-*)
    term=${case_name#keys-}
    infocmp "$term" >/dev/null 2>&1 || { echo "SKIP: no terminfo for $term"; exit 77; }
    start_probe "$term" C.UTF-8
    expect_flags "111" "while running"
    check_text_and_colours
    key_table
    quit_probe
    ;;
  c-locale)
    start_probe screen C
    # Cyrillic has no ASCII form; box drawing falls back to the terminal's line drawing set.
    wait_for "???????? ??????" "Cyrillic in an ASCII locale"
    line=$(tmux_ capture-pane -p -e | sed -n 3p)
    case "$line" in
      *$'\x0exqnlqk\x0f'*) passes=$((passes + 1)) ;;
      *) fail "box drawing is not drawn with the line drawing set: $(printf '%q' "$line")" ;;
    esac
    press "KEY 1E61 CH 61 SH 00" a
    quit_probe
    ;;
  lifecycle)
    start_probe tmux-256color C.UTF-8
    printf 'ab' >"$work/fifo"
    wait_for "WAKES 2" "wake descriptor"
    tmux_ resize-window -x 100 -y 30
    wait_for "PROBE SIZE 100x30" "resize"
    send_raw "MOUSE DOWN 95 27 B1" '\033[<0;96;28M'
    send_raw "MOUSE UP 95 27 B0" '\033[<0;96;28m'
    tmux_ send-keys C-z
    wait_for "CHILD RUNNING" "suspended for a child"
    expect_flags "000" "while suspended"
    tmux_ send-keys Enter
    events=$((events + 1))
    wait_for "$(printf 'E%03d KEY 2C1A CH 1A SH 04' "$events")" "resumed after the child"
    wait_for "Записная книжка" "full redraw after resume"
    expect_flags "111" "after resume"
    press "KEY 3B00 CH 00 SH 00" F1
    quit_probe
    ;;
  signals)
    for sig in TERM HUP INT SEGV ABRT; do
      start_probe tmux-256color C.UTF-8
      expect_flags "111" "before SIG$sig"
      kill -s "$sig" "$(cat "$work/pid")"
      code=$(( 128 + $(kill -l "$sig") ))
      wait_for "EXIT=$code" "exit status after SIG$sig"
      wait_for "TTY icanon" "tty back in canonical mode after SIG$sig"
      expect_flags "000" "after SIG$sig"
    done
    ;;
  koi8)
    # The probe writes KOI8-R; a filter turns it back into UTF-8 for tmux.
    command -v python3 >/dev/null && command -v script >/dev/null ||
      { echo "SKIP: needs python3 and script"; exit 77; }
    mkdir -p "$work/locale"
    localedef -i ru_RU -f KOI8-R "$work/locale/ru_RU.KOI8-R" >/dev/null 2>&1 ||
      { echo "SKIP: cannot build the KOI8-R locale"; exit 77; }
    cat >"$work/koi8.py" <<'EOF'
import os, sys
while True:
    b = os.read(0, 4096)
    if not b:
        break
    os.write(1, b.decode("koi8_r", "replace").encode("utf-8"))
EOF
    new_server
    tmux_ new-session -d -x 80 -y 25 \
      "LOCPATH='$work/locale' LANG=ru_RU.KOI8-R TERM=tmux-256color script -q -e -c '$probe' /dev/null | python3 '$work/koi8.py'; exec sleep 3600"
    wait_for "Записная книжка" "Cyrillic through KOI8-R"
    wait_for "│─┼╔═╗" "box drawing through KOI8-R"
    tmux_ send-keys C-q
    ;;
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

echo "$passes passed, 0 failed"
