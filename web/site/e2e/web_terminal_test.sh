#!/usr/bin/env bash
# End-to-end test of the web page of the terminal program, which runs it where it runs its
# outlets (no service in the folder): the page serves the calls, a call the unit announces
# reaches an open /events stream, an entry added on the page with the login is in the phone
# book file and in the program's phone book window (which follows its file), "Fetch now" asks
# the program to fetch as F4 does, and an address the page cannot listen on is said in the
# program's box while the program goes on.
# Usage: web_terminal_test.sh BUILD_DIR. Exit 77: no tmux, curl or mkpasswd.
set -euo pipefail

build=$(cd "${1:?usage: web_terminal_test.sh BUILD_DIR}" && pwd)
session="kalmir_webterm_$$"
. "$(dirname "$0")/../../../tests/e2e/lib.sh"
command -v curl >/dev/null || { echo "SKIP: no curl"; exit 77; }
command -v mkpasswd >/dev/null || { echo "SKIP: no mkpasswd"; exit 77; }

make_work
events=""
blocker=""
on_exit() { end_processes $events $blocker; }
on_failure() {
  local f
  for f in kalmir-outlets.log events.out unit.log; do
    [ -f "$work/run/$f" ] && { echo "--- $f"; tail -n 20 "$work/run/$f"; }
  done
}
fail() { fail_with_screen "$*"; }
code() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$@"; }

fresh_install_unit=no fresh_install
write_call_log 3
start_unit
port=$(free_port)
echo secret | mkpasswd -m yescrypt -s >web.password
chmod 600 web.password
printf 'http = 127.0.0.1:%s\nhttp_user = anna\nhttp_password_file = web.password\n' "$port" >kalmir.conf
origin="http://127.0.0.1:$port"

start_session "$build/kalmir"
expect_screen "Приходящие звонки" "the call log window"
poll listening "$port" || fail "the page did not listen"
[ "$(code "$origin/api/calls")" = 401 ] || fail "the API did not ask for the login"
curl -sS -u anna:secret "$origin/" | grep -qF '<tr data-record="2"><td>1</td>' || fail "the log's call is not on the page"

curl -sS -N --max-time 30 -u anna:secret "$origin/events" >events.out &
events=$!
sleep 0.5
unit add 4953333 3 3 12 10 20
poll grep -q '^id: 3$' events.out || fail "the announced call did not reach the event stream"
grep -qF '"number":"4953333"' events.out || fail "the event is not the call"
end_processes $events
events=""

# An entry added on the page: in the file, and in the program's phone book window.
etag=$(curl -sS -u anna:secret -D - -o /dev/null "$origin/api/book" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
[ "$(code -u anna:secret -X POST -H "Origin: $origin" --data-urlencode "number=4953333" \
  --data-urlencode "comment=Иван" --data-urlencode "original=4953333" --data-urlencode "etag=$etag" \
  "$origin/book/save")" = 303 ] || fail "the page's form did not save"
"$build/kalmir" export book --format csv -q | grep -qF "4953333" || fail "the entry is not in kalmir export book"
tm send-keys -t "$session" M-2
expect_screen "Записная книжка" "Alt-2 brings the phone book to the front"
expect_screen "4953333 │ Иван" "the phone book window shows the page's entry"

# Fetch now asks the program to fetch, as F4.
before=$(grep -c "request: answering" unit.log || true)
[ "$(code -u anna:secret -X POST -H "Origin: $origin" "$origin/fetch")" = 303 ] || fail "Fetch now was refused"
poll sh -c "[ \$(grep -c 'request: answering' unit.log) -gt $before ]" || fail "Fetch now did not fetch"

# An address someone else holds: the program's box, and the program goes on (a new session
# ends the one before).
blocker_port=$(free_port)
python3 -c 'import socket,sys,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$blocker_port" &
blocker=$!
poll listening "$blocker_port" || fail "the blocker did not listen"
printf 'http = 127.0.0.1:%s\n' "$blocker_port" >kalmir.conf
start_session "$build/kalmir"
expect_screen "Ошибка в kalmir.conf:" "the box of an address the page cannot have"
expect_screen "http: " "the box names the key"
tm send-keys -t "$session" Enter
expect_no_screen "Ошибка в kalmir.conf:" "the box did not close"
expect_screen "Приходящие звонки" "the program went on after the box"
echo "PASS"
