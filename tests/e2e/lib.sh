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
#   poll CMD ARGS...      run CMD until it succeeds; false when it never did
#   make_work             a fresh folder $work, removed with everything in it at exit
#   fresh_install         the files of a new installation (build/kalmir-setup, with $build
#                         the build folder) in $work/run, made the current folder, and COM2
#                         there the line of a simulated unit that holds no calls, so the
#                         program finds its port; fresh_install_unit set before names other
#                         links ("COM2 COM3": a unit on each) or none ("no")
#   write_call_log N      KALMIR.OPS of N records: the two empty leading records, then
#                         record k with the number "5" and k in six digits, category 1,
#                         5 March at 9:05
#   start_unit ARGS...    the simulated unit on COM2 in the current folder, driven through the
#                         FIFO unit.ctl and logging to unit.log there, ARGS given besides
#                         (--calls FILE); it goes at exit, or at the next start_unit
#   unit COMMAND...       a command for that unit (unit_command.h)
#   hex FILE              the bytes of FILE as one line of hex pairs
#   end_processes PID...  ends the test's background processes (empty arguments skipped)
#   on_exit               redefine for a script's own clean-up at exit, after the session
#   on_failure            redefine to show more than the screen when a step fails
#   e2e_dir               the folder of these scripts, with ncid_client.py (an NCID client)
# Waits give up after about thirty seconds (E2E_POLLS tenths of a second): a guard against
# hanging, not a timing assertion; a loaded machine or a sanitizer build can be slow.

command -v tmux >/dev/null || { echo "tmux not installed: skipped"; exit 77; }

e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Screen rows are compared by characters, not bytes, whatever locale the tests were started in.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

: "${session:=e2e_$$}"
servers=0
socket="${session}_sock_0"
tm() { tmux -L "$socket" "$@"; }
# tmux leaves its socket file behind; a run of the suite would leave thousands.
e2e_cleanup() {
  tm kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
}
on_exit() { :; }
on_failure() { :; }
e2e_work=""
e2e_hooks=""
e2e_units=""
e2e_stop_units() {
  local pid
  for pid in $e2e_units; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  e2e_units=""
}
e2e_unit_folder=""
e2e_exit() {
  e2e_cleanup
  on_exit
  e2e_stop_units
  [ -z "$e2e_broker" ] || end_processes "$e2e_broker"
  if [ -n "$e2e_work" ]; then rm -rf "$e2e_work"; fi
  if [ -n "$e2e_hooks" ]; then rm -rf "$e2e_hooks"; fi
}
trap e2e_exit EXIT

screen() { tm capture-pane -p -t "$session"; }
row() { screen | sed -n "$(($1 + 1))p"; }

fail_with_screen() {
  echo "FAIL: $1" >&2
  screen >&2 || true
  on_failure >&2 || true
  exit 1
}

poll() {
  for _ in $(seq 1 "${E2E_POLLS:-300}"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

screen_has() { screen | grep -qF -- "$1"; }
screen_lacks() { ! screen_has "$1"; }
# The text at row $1, column $2, as long as $3.
text_at() {
  local line
  line=$(row "$1")
  printf '%s' "${line:$2:${#3}}"
}
at_is() { [ "$(text_at "$1" "$2" "$3")" = "$3" ]; }

expect_screen() {
  poll screen_has "$1" || fail_with_screen "$2: the screen never showed '$1'"
}

expect_no_screen() {
  poll screen_lacks "$1" || fail_with_screen "$2: the screen still shows '$1'"
}

expect_at() {
  local r=$1 c=$2 text=$3 what=$4
  poll at_is "$r" "$c" "$text" ||
    fail_with_screen "$what: row $r column $c shows '$(text_at "$r" "$c" "$text")', not '$text'"
}

mouse() {
  tm send-keys -t "$session" -l $'\e'"[<$1;$2;$3$4"
}

# Each session gets a tmux server on a socket of its own: a new session on the socket of a
# server that is still shutting down can die with it.
start_session() {
  e2e_cleanup
  servers=$((servers + 1))
  socket="${session}_sock_$servers"
  tm -u new-session -d -s "$session" -x 80 -y 25 \
    "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=${TERM_E2E:-xterm-256color} $1; echo \"ENDED=\$?\"; sleep 60"
}

# make_hooks_folder BUILD_DIR: makes a folder for hook programs that the trust rule of
# kalmir.conf accepts (it and every folder above it belong to this user or root, and no group or
# others may write them: so never under /tmp) and names it in $hooks; it goes at exit. The build
# tree when it lies in such a place, else $HOME, else (as root) /run.
make_hooks_folder() {
  local base path owner mode trusted
  for base in "$1" "${HOME:-}" /run; do
    [ -n "$base" ] && [ -d "$base" ] && [ -w "$base" ] || continue
    path=$(cd "$base" && pwd -P)
    trusted=1
    while :; do
      owner=$(stat -c %u "$path")
      mode=$(stat -c %a "$path")
      if { [ "$owner" != 0 ] && [ "$owner" != "$(id -u)" ]; } || (((8#$mode & 8#022) != 0)); then
        trusted=0
        break
      fi
      [ "$path" = / ] && break
      path=$(dirname "$path")
    done
    if [ "$trusted" = 1 ]; then
      hooks=$(mktemp -d "$base/kalmir-e2e-hooks.XXXXXX")
      e2e_hooks=$hooks
      return 0
    fi
  done
  echo "no folder that a hook may be run from: the build tree, \$HOME and /run are open to others" >&2
  return 1
}

make_work() {
  work=$(mktemp -d)
  e2e_work=$work
}

fresh_install() {
  "$build/kalmir-setup" "$work/run" >/dev/null
  cd "$work/run"
  e2e_stop_units
  local link
  for link in ${fresh_install_unit:-COM2}; do
    [ "$link" = no ] && continue
    "$build/kalmir-unitsim" --link "$link" --no-stdin --log /dev/null </dev/null &
    e2e_units="$e2e_units $!"
    poll test -e "$link" || { echo "FAIL: the simulated unit did not come up" >&2; exit 1; }
  done
}

write_call_log() {
  local count=$1 k
  {
    head -c 44 /dev/zero
    for ((k = 2; k < count; k++)); do
      printf '\007%s\0011\005%s\005%s' "$(printf '5%06d' "$k")" "05. 3" " 9:05"
    done
  } >KALMIR.OPS
}

start_unit() {
  e2e_stop_units
  e2e_unit_folder=$PWD
  "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log "$@" </dev/null &
  e2e_units=$!
  poll test -p unit.ctl -a -e COM2 ||
    { echo "FAIL: the simulated unit did not come up" >&2; cat unit.log >&2; exit 1; }
}
unit() { echo "$*" >"$e2e_unit_folder/unit.ctl"; }

hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }

end_processes() {
  local pid
  for pid in "$@"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# Loopback ports: one nobody listens on yet, and whether one takes a connection now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# start_broker: a mosquitto broker of the test's own on a free loopback port, $broker_port,
# anonymous and without persistence; it goes with the test.
e2e_broker=""
start_broker() {
  broker_port=$(free_port)
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" \
    >"$e2e_work/mosquitto.conf"
  "${MOSQUITTO:-/usr/sbin/mosquitto}" -c "$e2e_work/mosquitto.conf" 2>"$e2e_work/mosquitto.log" &
  e2e_broker=$!
  poll listening "$broker_port" ||
    { echo "FAIL: the MQTT broker did not come up" >&2; cat "$e2e_work/mosquitto.log" >&2; exit 1; }
}
# subscribe FILE TOPIC [COUNT]: "topic payload" lines of the broker's messages into FILE, in the
# background ($! its PID), ending after COUNT messages or at the latest after five minutes. A
# retained message comes at once.
subscribe() {
  mosquitto_sub -h 127.0.0.1 -p "$broker_port" -v -t "$2" ${3:+-C "$3"} -W 300 >"$1" 2>&1 &
}
