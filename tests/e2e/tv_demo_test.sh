#!/usr/bin/env bash
# End-to-end test of the window family on a real terminal: runs tv_demo in a detached tmux
# session of 80 x 25 and drives it with keys and raw xterm (SGR) mouse reports, checking
# the screen after each step. Usage: tv_demo_test.sh path/to/tv_demo. Exit 77: no tmux.
set -euo pipefail

demo=${1:?usage: tv_demo_test.sh path/to/tv_demo}
session="tv_demo_$$"
. "$(dirname "$0")/lib.sh"

tm -u new-session -d -s "$session" -x 80 -y 25 \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color '$demo'; echo DEMO-ENDED; sleep 30"

# Start: window 1 "Right" in front (double line, icons), window 2 "Left" behind.
expect_screen "Right" "start"
expect_at 3 32 "╔═[■]" "the front window is active"
expect_at 2 2 "┌" "the back window is passive"
expect_at 4 34 "line 0" "the front window starts at the top"

# Keys that the view leaves go to the keyboard-handling scroll bar.
tm send-keys -t "$session" Down Down Down
expect_at 4 34 "line 3 " "Down scrolls one line"
tm send-keys -t "$session" PageDown
expect_at 4 34 "line 20" "PgDn scrolls a page (17 lines)"

# F6 brings the other window to the front; Alt-1 selects window 1 again.
tm send-keys -t "$session" F6
expect_at 2 2 "╔═[■]" "F6 activates the window behind"
expect_at 3 77 "┐" "the window sent behind is passive"
tm send-keys -t "$session" M-1
expect_at 3 32 "╔═[■]" "Alt-1 selects window 1"
expect_at 4 34 "line 20" "window 1 kept its position"

# Drag window 1 by its top line: ten columns left, two rows down.
mouse 0 51 4 M
mouse 32 46 5 M
mouse 32 41 6 M
mouse 0 41 6 m
expect_at 5 22 "╔═[■]" "the window moved with the mouse"
expect_at 6 24 "line 20" "its contents moved along"

# Esc ends the program.
tm send-keys -t "$session" Escape
expect_screen "DEMO-ENDED" "Esc quits"
echo "tv_demo end-to-end: all steps passed"
