#!/usr/bin/env bash
# End-to-end test of kalmir serve against the simulated unit, as a user meets it in daily use:
#   - the unit unplugged, and its link then leading to a device the service cannot have (no
#     serial device, a device another program holds, and as root one the service's user may
#     not open): each reason logged once, however many tries it holds for, and the port taken
#     up again once the unit is back;
#   - SIGHUP sent with kill reads the files again and the service goes on, while the kernel's
#     SIGHUP for a terminal that hung up ends it as SIGTERM does: the service run as the
#     session leader of a pseudo-terminal whose master is closed, and in a tmux session that
#     is killed; started with SIGHUP ignored (nohup), it outlives its terminal.
# Usage: service_daily_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: service_daily_test.sh BUILD_DIR}" && pwd)
session="kalmir_daily_$$"
. "$(dirname "$0")/lib.sh"

make_work
serve=""
holder=""
on_exit() { end_processes $serve $holder; }
fail() {
  echo "FAIL: $*" >&2
  for f in serve.log unit.log; do [ -f "$work/run/$f" ] && { echo "--- $f" >&2; cat "$work/run/$f" >&2; }; done
  exit 1
}
logged() { grep -qF -- "$1" serve.log; }
count_logged() { grep -cF -- "$1" serve.log || true; }
tries() { grep -c "port: next try in" serve.log || true; }
# Waits until the service has tried the port $1 more times.
more_tries() {
  local want=$(($(tries) + $1))
  tries_reach() { [ "$(tries)" -ge "$want" ]; }
  poll tries_reach || fail "the service did not try the port again"
}

fresh_install_unit=no fresh_install
start_unit

# The reasons after a loss, each once while it holds.
"$build/kalmir" serve --verbose 2>serve.log &
serve=$!
poll logged "listening to the unit on" || fail "the service did not take the port"
unit unplug
poll logged " gone, waiting for it" || fail "the lost port was not logged"
ln -s /dev/null COM2
poll logged "port: /dev/null (COM2) is not a serial device" || fail "a link to no serial device was not told"
more_tries 1
[ "$(count_logged "is not a serial device")" = 1 ] || fail "the same reason was logged more than once"

# A device held by another program, which took it with flock and TIOCEXCL before the link
# was turned to it.
python3 - >holder.out <<'PY' &
import fcntl, os, termios, time
master, slave = os.openpty()
fcntl.flock(slave, fcntl.LOCK_EX)
fcntl.ioctl(slave, termios.TIOCEXCL)
print(os.getpid(), os.ttyname(slave), flush=True)
time.sleep(3600)
PY
holder=$!
poll test -s holder.out || fail "the holder did not start"
read -r holder_pid holder_tty <holder.out
ln -sfn "$holder_tty" COM2
poll logged "is in use by python3 (PID $holder_pid)" || fail "a device another program holds was not told"
more_tries 1
[ "$(count_logged "is in use by")" = 1 ] || fail "the busy device was logged more than once"
rm COM2
unit replug
poll logged "port $(readlink COM2) back" || fail "the port that came back was not logged"
[ "$(count_logged "gone, waiting for it")" = 1 ] || fail "the lost port was logged more than once"
end_processes $holder
holder=""

# SIGHUP from kill: the files read again, the service goes on.
kill -HUP "$serve"
poll logged "SIGHUP: reading the settings and the phone book again" || fail "SIGHUP was not taken"
kill -0 "$serve" || fail "SIGHUP from kill ended the service"
kill -TERM "$serve"
wait "$serve" || fail "SIGTERM did not end the service with 0"
serve=""

# The service as the session leader of a pseudo-terminal. kill -HUP reloads; closing the
# master hangs the terminal up, and the kernel's SIGHUP ends the service with 0. With SIGHUP
# ignored at its start, it stays.
cat >pty_run.py <<'PY'
import os, pty, signal, sys, time
ignore, program = sys.argv[1] == "ignore", sys.argv[2:]
pid, master = pty.fork()
if pid == 0:
    if ignore:
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
    fd = os.open("serve.log", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(fd, 2)
    os.execv(program[0], program)
print(pid, flush=True)
def logged(text):
    try:
        with open("serve.log") as f:
            return text in f.read()
    except FileNotFoundError:
        return False
def wait_for(check):
    for _ in range(300):
        if check():
            return True
        time.sleep(0.1)
    return False
if not wait_for(lambda: logged("listening to the unit on")):
    sys.exit("the service on the pty did not start")
os.kill(pid, signal.SIGHUP)
if not wait_for(lambda: logged("SIGHUP: reading the settings")):
    sys.exit("SIGHUP from kill was not a reload")
os.close(master)
ended = [None]
def done():
    p, status = os.waitpid(pid, os.WNOHANG)
    if p:
        ended[0] = status
    return p != 0
if wait_for(done):
    print("ended", os.waitstatus_to_exitcode(ended[0]), flush=True)
else:
    print("running", flush=True)
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
PY
rm serve.log
python3 pty_run.py keep "$build/kalmir" serve >pty.out || fail "$(cat pty.out)"
[ "$(tail -n 1 pty.out)" = "ended 0" ] || fail "closing the terminal gave '$(tail -n 1 pty.out)', not an end with 0"
logged "SIGHUP from the kernel: the terminal is gone" || fail "the terminal's end was not logged"
logged "stopped" || fail "no orderly end logged after the terminal went away"
[ ! -e kalmir.sock ] || fail "kalmir.sock left behind after the terminal went away"
rm serve.log
python3 pty_run.py ignore "$build/kalmir" serve >pty.out || fail "$(cat pty.out)"
[ "$(tail -n 1 pty.out)" = "running" ] || fail "started with SIGHUP ignored, the service ended with its terminal"

# Started from a shell in tmux, and the session killed.
rm serve.log
start_session "$build/kalmir serve 2>$PWD/serve.log"
poll logged "listening to the unit on" || fail "the service in tmux did not start"
serve=$(grep -o "PID [0-9]*" serve.log | head -1 | cut -d' ' -f2)
tm kill-session -t "$session"
gone() { ! kill -0 "$serve" 2>/dev/null; }
poll gone || fail "the service outlived its tmux session"
serve=""
logged "stopped" || fail "the service in tmux did not end in order"

# A device back that the service's user may not open (as root only: the service under an unused
# id by setpriv, the unit's new line left as its pseudo-terminal comes, open to root alone).
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  own="$work/own"
  "$build/kalmir-setup" "$own" >/dev/null
  chmod 755 "$work"
  cd "$own"
  start_unit
  chown -R 64000:64000 "$own"
  chmod 666 "$(readlink -f COM2)"
  setpriv --reuid=64000 --regid=64000 --clear-groups "$build/kalmir" serve --verbose 2>serve.log &
  serve=$!
  poll logged "listening to the unit on" || fail "the service under setpriv did not take the port"
  unit unplug
  poll logged " gone, waiting for it" || fail "the lost port was not logged under setpriv"
  unit replug
  poll logged "port: no permission to open $(readlink COM2) (COM2)" || fail "no permission was not told"
  more_tries 1
  [ "$(count_logged "no permission to open")" = 1 ] || fail "no permission was logged more than once"
  chmod 666 "$(readlink -f COM2)"
  poll logged "port $(readlink COM2) back" || fail "the port opened to the service was not taken"
  kill -TERM "$serve"
  wait "$serve" || fail "the service under setpriv did not end with 0"
  serve=""
else
  echo "skipped: a device the service may not open needs root to be made" >&2
fi

echo "service daily end-to-end: all steps passed"
