#!/usr/bin/env bash
# End-to-end test of the reasons a port cannot be had, as KALMIR tells them at start-up and
# after OK in the settings dialog: one box naming the device and what is wrong, after which
# the program goes on (the phone book works, F4 gives the link message).
#   - no COM2 link and no /dev/ttyS1;
#   - a link to something that is not a serial device;
#   - the device held by another program (flock and TIOCEXCL), and by a second copy of KALMIR;
#   - the device open only to the group dialout, for an unprivileged user (as root only);
#   - a port number in kalmir.cfg outside COM1 to COM4;
#   - COM3 picked in the settings dialog, with nothing behind it.
# Usage: port_reasons_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: port_reasons_test.sh BUILD_DIR}" && pwd)
session="kalmir_ports_$$"
. "$(dirname "$0")/lib.sh"

make_work
holder=""
on_exit() {
  if [ -n "$holder" ]; then
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
  fi
}

keys() { tm send-keys -t "$session" "$@"; }
start_program() { start_session "$1; echo CODE=\$?"; }
# The box says $1 (UTF-8, a part that does not wrap); Enter closes it; the program goes on.
expect_reason() {
  expect_screen "$1" "$2"
  expect_screen "═ Error ═" "$2: in an error box"
  keys Enter
  expect_no_screen "$1" "$2: Enter closes the box"
}
goes_on() {
  keys M-2
  expect_at 2 20 "╔" "$1: the phone book window comes to the front"
  keys F4
  expect_screen "Ошибка связи с АОНом" "$1: F4 gives the link message"
  keys Enter
  expect_no_screen "Ошибка связи с АОНом" "$1: Enter closes it"
  keys M-x
  expect_screen "CODE=0" "$1: Alt-X quits"
}
fresh() {
  e2e_cleanup
  rm -rf "$work/run"
  fresh_install_unit="$1" fresh_install
}
device() { readlink -f COM2; }

# No link and no fallback device.
if [ ! -e /dev/ttyS1 ]; then
  fresh no
  start_program "$build/kalmir"
  expect_reason "Нет порта: ни ссылки COM2 в папке программы, ни порта" "no link"
  goes_on "no link"
fi

# A link to something that is no serial device.
fresh no
ln -s /dev/null COM2
start_program "$build/kalmir"
expect_reason "не последовательный порт" "not a serial device"
goes_on "not a serial device"

# Held by another program, which took it with flock and TIOCEXCL but wrote no lock file.
fresh COM2
python3 - "$(device)" >holder.pid <<'PY' &
import fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.flock(fd, fcntl.LOCK_EX)
fcntl.ioctl(fd, termios.TIOCEXCL)
print(os.getpid(), flush=True)
time.sleep(3600)
PY
holder=$!
poll test -s holder.pid || fail_with_screen "the holder did not start"
start_program "$build/kalmir"
expect_screen "$(cat holder.pid)" "a device another program holds: its PID"
expect_reason "занят программой python3" "a device another program holds"
goes_on "a device another program holds"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""

# Held by a first copy of the program: the second one names it.
fresh COM2
start_program "sh -c 'echo \$\$ >first.pid; exec $build/kalmir'"
expect_screen "Приходящие звонки" "the first copy"
poll test -s first.pid || fail_with_screen "the first copy did not start"
first=$session
session="${first}_second"
tm new-session -d -s "$session" -x 80 -y 25 \
  "env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=${TERM_E2E:-xterm-256color} $build/kalmir; echo CODE=\$?; sleep 60"
expect_screen "$(cat first.pid)" "a device a first copy holds: its PID"
expect_reason "занят программой kalmir" "a device a first copy holds"
goes_on "the second copy"
session=$first
keys M-x
expect_screen "CODE=0" "the first copy quits"

# Open to the group dialout alone, for the unprivileged user nobody.
if [ "$(id -u)" -eq 0 ] && getent group dialout >/dev/null && command -v setpriv >/dev/null; then
  fresh COM2
  chown root:dialout "$(device)"
  chmod 0660 "$(device)"
  chmod 0755 "$work" "$work/run"
  chmod 0666 kalmir.cfg KALMIR.OPS KALMIR.BOO
  start_program "setpriv --reuid=65534 --regid=65534 --clear-groups -- $build/kalmir"
  expect_screen "sudo usermod -aG dialout nobody" "no permission: the command that mends it"
  expect_reason "пользователь nobody в неё не входит" "no permission"
  goes_on "no permission"
fi

# A port number of no COM port, from a damaged kalmir.cfg.
fresh COM2
printf '\007' | dd of=kalmir.cfg bs=1 count=1 conv=notrunc 2>/dev/null
start_program "$build/kalmir"
expect_reason "записан порт номер 7" "a port number outside COM1 to COM4"
goes_on "a port number outside COM1 to COM4"

# COM3 picked in the settings dialog: the box comes after OK, and the settings are written.
[ ! -e /dev/ttyS2 ] || { echo "port reasons end-to-end: all steps passed (COM3 left out)"; exit 0; }
fresh COM2
start_program "$build/kalmir"
expect_screen "Приходящие звонки" "the program with its unit"
keys F10 Right Right Right Right Enter
expect_screen "Установки" "the settings dialog"
keys Tab Down M-o
expect_reason "ни ссылки COM3" "COM3 after OK"
[ "$(od -An -tx1 -N1 kalmir.cfg | tr -d ' ')" = 02 ] || fail_with_screen "COM3 was not saved"
goes_on "COM3 after OK"

echo "port reasons end-to-end: all steps passed"
