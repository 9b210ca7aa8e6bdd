#!/usr/bin/env bash
# End-to-end test of the web page of kalmir serve against the simulated unit, with curl: the
# page starts with --http, shows the calls of the log with the phone book's names, a call the
# unit announces reaches an open /events stream (and is resent after its id to a stream that
# reconnects with Last-Event-ID), the API answers JSON, writes are refused while the page is
# read only, an address already taken ends the service with 78 and one line naming the key,
# SIGHUP moves the page when kalmir.conf gives it another address, and with a login the API
# asks for it and a change by HTTP Basic with the book's ETag reaches the phone book file.
# Usage: web_serve_test.sh BUILD_DIR. Exit 77: no tmux or no curl.
set -euo pipefail

build=$(cd "${1:?usage: web_serve_test.sh BUILD_DIR}" && pwd)
session="kalmir_web_$$"
. "$(dirname "$0")/../../../tests/e2e/lib.sh"
command -v curl >/dev/null || { echo "SKIP: no curl"; exit 77; }

make_work
serve=""
events=""
blocker=""
on_exit() { end_processes $events $serve $blocker; }
fail() {
  echo "FAIL: $*" >&2
  for f in serve.log events.out unit.log; do [ -f "$work/run/$f" ] && { echo "--- $f" >&2; cat "$work/run/$f" >&2; }; done
  exit 1
}
logged() { grep -qF -- "$1" serve.log; }
get() { curl -sS --max-time 5 "http://127.0.0.1:$port$1"; }
code() { curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$@"; }

"$build/kalmir-setup" "$work/run" >/dev/null
cd "$work/run"
start_unit
# A phone book with a name, and one earlier call in the log.
python3 - <<'PY'
def rec(phone, comment):
    p, c = phone.encode("cp866"), comment.encode("cp866")
    return bytes([len(p)]) + p.ljust(7, b"\0") + bytes([len(c)]) + c.ljust(39, b"\0")
with open("KALMIR.BOO", "wb") as f:
    f.write(rec("", " ") + rec(" ", " ") + rec("4953333", "Иван <b>"))
with open("KALMIR.OPS", "ab") as f:
    f.write(b"\x07" + b"1234567" + b"\x011" + b"\x0505. 3" + b"\x05 9:05")
PY

# An address someone else holds: 78 and one line naming the key.
blocker_port=$(free_port)
python3 -c 'import socket,sys,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$blocker_port" &
blocker=$!
poll listening "$blocker_port" || fail "the blocker did not listen"
status=0
"$build/kalmir" serve --http "127.0.0.1:$blocker_port" 2>busy.err || status=$?
[ "$status" = 78 ] || fail "a taken address ended the service with $status, not 78: $(cat busy.err)"
grep -q "http: " busy.err || fail "the error does not name the key: $(cat busy.err)"
[ "$(grep -c "http" busy.err)" = 1 ] || fail "more than one line for the taken address: $(cat busy.err)"
end_processes $blocker
blocker=""

port=$(free_port)
"$build/kalmir" serve --http "127.0.0.1:$port" 2>serve.log &
serve=$!
poll logged "web page on http://127.0.0.1:$port/ (read only)" || fail "the page did not start"
poll logged "listening to the unit on" || fail "the service did not take the port"

page=$(get /)
grep -qF '<tr data-record="2"><td>1</td>' <<<"$page" || fail "the log's call is not on the page"
grep -qF '&lt;b&gt;' <<<"$(get /book)" || fail "the book's comment is not escaped"
[ "$(code "http://127.0.0.1:$port/static/kalmir.js")" = 200 ] || fail "no script"
[ "$(code "http://127.0.0.1:$port/nothing")" = 404 ] || fail "an unknown page is not 404"

curl -sS -N --max-time 30 "http://127.0.0.1:$port/events" >events.out &
events=$!
poll test -s serve.log
sleep 0.3
unit add 4953333 3 3 12 10 20
poll grep -q '^id: 3$' events.out || fail "the announced call did not reach the event stream"
grep -q '^event: call$' events.out || fail "no call event"
grep -qF '"number":"4953333"' events.out || fail "the event is not the call"
grep -qF '"name":"Иван <b>"' events.out || fail "the event lacks the name"
end_processes $events
events=""

# A reconnect after id 2 gets the call it missed, and only that.
resent=$(curl -sS -N --max-time 1 -H 'Last-Event-ID: 2' "http://127.0.0.1:$port/events" || true)
grep -q '^id: 3$' <<<"$resent" || fail "a reconnect was not sent what it missed: $resent"
! grep -q '^id: 2$' <<<"$resent" || fail "a reconnect was sent what it had seen"

get /api/calls | grep -qF '"record":3' || fail "the API lacks the new call"
get /api/calls/3 | grep -qF '"name":"Иван <b>"' || fail "the API's call lacks the name"
etag=$(curl -sS -D - -o /dev/null "http://127.0.0.1:$port/api/book" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
[ -n "$etag" ] || fail "the book has no ETag"
[ "$(code -X PUT -H 'Content-Type: application/json' -H "If-Match: $etag" -H "Origin: http://127.0.0.1:$port" \
  --data '{"comment":"x"}' "http://127.0.0.1:$port/api/book/1234567")" = 403 ] || fail "a write was not refused"
[ "$(code -X POST -H "Origin: http://127.0.0.1:$port" "http://127.0.0.1:$port/api/fetch")" = 403 ] ||
  fail "a fetch was not refused"

# SIGHUP with another address in kalmir.conf moves the page. The command line's --http is
# over kalmir.conf, so this service is started again without it.
kill -TERM "$serve" && wait "$serve" || fail "the service did not end cleanly"
serve=""
printf 'http = 127.0.0.1:%s\n' "$port" >kalmir.conf
"$build/kalmir" serve 2>serve.log &
serve=$!
poll logged "web page on http://127.0.0.1:$port/" || fail "the page did not start from kalmir.conf"
port2=$(free_port)
printf 'http = 127.0.0.1:%s\n' "$port2" >kalmir.conf
kill -HUP "$serve"
poll logged "web page on http://127.0.0.1:$port2/" || fail "SIGHUP did not move the page"
port=$port2
get /api/status | grep -qF '"port":"open"' || fail "the status does not say the port is open"

# With a login the API asks for it, and a change by HTTP Basic with the page's origin and the
# book's ETag is saved into the phone book file (the gate is made anew on SIGHUP).
if command -v mkpasswd >/dev/null; then
  echo secret | mkpasswd -m yescrypt -s >web.password
  chmod 600 web.password
  printf 'http = 127.0.0.1:%s\nhttp_user = anna\nhttp_password_file = web.password\n' "$port" >kalmir.conf
  kill -HUP "$serve"
  poll grep -q "web page on http://127.0.0.1:$port/\$" serve.log || fail "the page did not restart with a login"
  [ "$(code "http://127.0.0.1:$port/api/calls")" = 401 ] || fail "the API did not ask for the login"
  etag=$(curl -sS -u anna:secret -D - -o /dev/null "http://127.0.0.1:$port/api/book" | tr -d '\r' | sed -n 's/^[Ee][Tt][Aa][Gg]: //p')
  [ -n "$etag" ] || fail "no ETag with the login"
  [ "$(code -u anna:secret -X PUT -H 'Content-Type: application/json' -H "If-Match: $etag" \
    -H "Origin: http://127.0.0.1:$port" --data '{"comment":"Пётр"}' "http://127.0.0.1:$port/api/book/1234567")" = 201 ] ||
    fail "a change with the login was not saved"
  python3 -c 'import sys; b=open("KALMIR.BOO","rb").read(); sys.exit(0 if b"\x071234567\x04"+"Пётр".encode("cp866") in b else 1)' ||
    fail "the phone book file lacks the new entry"
  [ "$(code -u anna:secret -X PUT -H 'Content-Type: application/json' -H "If-Match: $etag" \
    -H "Origin: http://127.0.0.1:$port" --data '{"comment":"x"}' "http://127.0.0.1:$port/api/book/1234567")" = 412 ] ||
    fail "a change with a stale ETag was not refused"
fi
kill -TERM "$serve" && wait "$serve" || fail "the service did not end cleanly"
serve=""
echo "PASS"
