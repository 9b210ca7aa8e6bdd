# Shared pieces of the end-to-end tests: a detached tmux session of 80 x 25 on a socket of
# its own, and ways to wait for what the screen shows. Source it after setting `session`.
#   tm ARGS...            tmux on the test's socket
#   screen                the whole screen as text
#   row N                 row N (0-based)
#   expect_screen TEXT WHAT       wait until TEXT is on the screen, else fail showing it
#   expect_no_screen TEXT WHAT    wait until TEXT is gone from the screen
#   expect_at ROW COL TEXT WHAT   wait until TEXT stands at ROW, COL (0-based characters)
#   mouse CODE X Y M|m    a raw xterm SGR mouse report (X, Y 1-based)
#   start_session CMD     run CMD in the session (UTF-8 locale, xterm-256color unless TERM_E2E)
# Waits give up after about ten seconds: a guard against hanging, not a timing assertion.

command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 77; }

: "${session:=e2e_$$}"
socket="${session}_sock"
tm() { tmux -L "$socket" "$@"; }
e2e_cleanup() { tm kill-server 2>/dev/null || true; }
trap e2e_cleanup EXIT

screen() { tm capture-pane -p -t "$session"; }
row() { screen | sed -n "$(($1 + 1))p"; }

fail_with_screen() {
  echo "FAIL: $1" >&2
  screen >&2 || true
  exit 1
}

expect_screen() {
  local text=$1 what=$2
  for _ in $(seq 1 100); do
    if screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail_with_screen "$what: the screen never showed '$text'"
}

expect_no_screen() {
  local text=$1 what=$2
  for _ in $(seq 1 100); do
    if ! screen | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail_with_screen "$what: the screen still shows '$text'"
}

expect_at() {
  local r=$1 c=$2 text=$3 what=$4 line=""
  for _ in $(seq 1 100); do
    line=$(row "$r")
    if [ "${line:$c:${#text}}" = "$text" ]; then return 0; fi
    sleep 0.1
  done
  fail_with_screen "$what: row $r column $c shows '${line:$c:${#text}}', not '$text'"
}

mouse() {
  tm send-keys -t "$session" -l $'\e'"[<$1;$2;$3$4"
}

start_session() {
  tm -u new-session -d -s "$session" -x 80 -y 25 \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=${TERM_E2E:-xterm-256color} $1; echo \"ENDED=\$?\"; sleep 60"
}
