#!/usr/bin/env bash
# The web page of kalmir serve in a real browser: Debian's headless Chromium driven by
# playwright-core (tests/web/node_modules, put there by `npm ci`, see scripts/web_modules.sh)
# against `kalmir serve --http` on a free loopback port, in a fresh data folder with a call log
# and a phone book of its own and the simulated unit on a pty. Twice: first without a user
# (the pages, a live call and one missed while the service restarted, the phone's width, dark
# mode, the keyboard and the names a screen reader reads, an escaped "<script>", the page
# read-only, the screenshot), then with http_user and a crypt(3) password file (the login, the
# pages again, the book edited on the page and read by `kalmir export book` and by the terminal
# program in tmux, the conflict page, cross-origin writes). The scenarios are scenarios.mjs
# beside this file.
# Usage: web_test.sh BUILD_DIR. Exit 77: tmux, node, chromium, mkpasswd or the node modules
# missing, or a kalmir without the page. KALMIR_WEB_SCREENSHOT=FILE saves the calls page at a
# phone's width there too (scripts/web_screenshot.sh makes docs/web-calls.png so).
set -euo pipefail

build=$(cd "${1:?usage: web_test.sh BUILD_DIR}" && pwd)
web_dir=$(cd "$(dirname "$0")" && pwd)
session="kalmir_web_$$"
. "$web_dir/../e2e/lib.sh"

chromium=${CHROMIUM:-/usr/bin/chromium}
skip() {
  echo "$1: skipped"
  exit 77
}
command -v node >/dev/null || skip "node not installed"
[ -x "$chromium" ] || skip "no $chromium (Debian's chromium package)"
command -v mkpasswd >/dev/null || skip "mkpasswd not installed (Debian's whois package)"
[ -f "$web_dir/node_modules/playwright-core/package.json" ] ||
  skip "no tests/web/node_modules: run scripts/web_modules.sh (npm ci)"
"$build/kalmir" serve --help 2>/dev/null | grep -q -- --http || skip "this kalmir serve takes no --http"

shot_out=""
[ -z "${KALMIR_WEB_SCREENSHOT:-}" ] || shot_out=$(realpath -m "$KALMIR_WEB_SCREENSHOT")
make_work
serve=""
# A scenario restarts the service itself and leaves the new one's PID in serve.pid.
serve_pid() { [ -f "$work/run/serve.pid" ] && cat "$work/run/serve.pid"; }
node_tmux="${session}_node"
on_exit() {
  end_processes $serve $(serve_pid)
  tmux -L "$node_tmux" kill-server 2>/dev/null || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$node_tmux"
}
on_failure() {
  local f
  for f in serve.log unit.log; do
    [ -f "$work/run/$f" ] && { echo "--- $f"; tail -n 40 "$work/run/$f"; }
  done
}
fail() {
  echo "FAIL: $*" >&2
  on_failure >&2
  exit 1
}

# A call record of the log: number, category, date "DD.MM" with the month space-padded, time
# "HH:MM" with the hour space-padded, each a counted string.
call_record() {
  printf '\007%s\001%s\005%s\005%s' "$1" "$2" "$3" "$4"
}

fresh_install_unit=no fresh_install
{
  head -c 44 /dev/zero
  call_record 4951111 1 "28.12" "18:40"
  call_record 4953333 2 "29.12" " 9:15"
  call_record 4990000 1 "29.12" "11:02"
  call_record 4952222 3 "30.12" "20:31"
  call_record 4954444 1 "31.12" " 8:05"
  call_record 4955555 1 "31.12" "23:59"
  call_record 4951111 2 "01. 1" "12:00"
  call_record 4952222 1 "02. 1" "10:47"
  call_record 4991234 5 "02. 1" "17:20"
  call_record 4953333 1 "02. 1" "19:08"
} >KALMIR.OPS
cat >fixture-book.csv <<'EOF'
number,comment
4951111,Иванов Пётр
4952222,Мама
4953333,Сантехник Олег
4954444,Школа №5
4955555,Поликлиника
EOF
"$build/kalmir" import book fixture-book.csv >/dev/null 2>&1 || fail "the fixture's phone book was not written"
rm fixture-book.csv

password="ключ-$$"
mkpasswd -m yescrypt "$password" >web.pass
chmod 600 web.pass
start_unit

port=$(free_port)
# start_serve: kalmir serve --http on $port in the background, logging to serve.log.
start_serve() {
  "$build/kalmir" serve --http "127.0.0.1:$port" 2>serve.log &
  serve=$!
  echo "$serve" >serve.pid
  poll listening "$port" || fail "kalmir serve did not listen on 127.0.0.1:$port"
  poll grep -qF "listening to the unit on" serve.log || fail "the service did not take the port"
}
# Ends the service with SIGTERM: with 0 when it is this shell's child, and at all when a
# scenario started it.
stop_serve() {
  local pid
  pid=$(serve_pid)
  if [ "$pid" = "$serve" ]; then
    kill -TERM "$serve" && wait "$serve" || fail "the service did not end cleanly"
  else
    end_processes "$serve"
    kill -TERM "$pid" || fail "the service a scenario started is gone"
    poll eval "! kill -0 $pid 2>/dev/null" || fail "the service a scenario started did not end"
  fi
  serve=""
  rm serve.pid
}
scenarios() {
  env KALMIR_WEB_PHASE="$1" KALMIR_URL="http://127.0.0.1:$port" KALMIR_BIN="$build/kalmir" \
    KALMIR_DATA="$work/run" KALMIR_UNIT_CTL="$work/run/unit.ctl" KALMIR_TMUX_SOCKET="$node_tmux" \
    KALMIR_SERVE_PID="$work/run/serve.pid" KALMIR_WEB_USER=anna KALMIR_WEB_PASSWORD="$password" CHROMIUM="$chromium" \
    KALMIR_WEB_SHOTS="$build/web-shots" \
    node "$web_dir/scenarios.mjs" || fail "the $1 scenarios failed"
}

mkdir -p "$build/web-shots"
start_serve
scenarios open
stop_serve

printf 'http_user = anna\nhttp_password_file = %s/web.pass\n' "$work/run" >kalmir.conf
start_serve
scenarios login
stop_serve

[ -z "$shot_out" ] || cp "$build/web-shots/calls-360.png" "$shot_out"
echo "web page in a browser: no scenario failed (the counts above say how many were skipped)"
