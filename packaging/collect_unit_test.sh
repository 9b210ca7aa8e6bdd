#!/usr/bin/env bash
# The collector's unit file as systemd would run it, without systemd: the unit made by the install
# script itself, its ExecStart run with the folder under a stand-in for /var/lib and its UMask,
# the folder set up step by step as the README says. Each step short of a set-up folder (no
# broker, no kalmir.cfg, a bad or untrusted kalmir.conf) ends the collector with a code the unit does not
# restart; the set-up folder takes a call from a broker of the test's own into its line's
# folder, open to the folder's group and to nobody else; SIGHUP ends the collector in order,
# as the unit, which has no reload, says.
# Usage: collect_unit_test.sh BUILD_DIR MOSQUITTO. Exit 77: no tmux (its shared pieces come with
# the tmux tests).
set -euo pipefail

build=$(cd "${1:?usage: collect_unit_test.sh BUILD_DIR MOSQUITTO}" && pwd)
MOSQUITTO=${2:?usage: collect_unit_test.sh BUILD_DIR MOSQUITTO}
packaging=$(cd "$(dirname "$0")" && pwd)
. "$packaging/../tests/e2e/lib.sh"

make_work
collector=""
on_exit() { end_processes $collector $e2e_broker; }
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/collect.log" ] && { echo "--- collect.log" >&2; cat "$work/collect.log" >&2; }
  exit 1
}

cmake -DCMAKE_INSTALL_PREFIX="$work/prefix" -DKALMIR_UNIT_SOURCE="$packaging/kalmir.service" \
  -DKALMIR_COLLECT_UNIT_SOURCE="$packaging/kalmir-collect.service" -DKALMIR_UNIT_BINDIR="$build" \
  -DKALMIR_UNIT_DOCDIR=doc -DKALMIR_UNIT_STAGING="$work/staging" \
  -P "$packaging/install_unit.cmake" >"$work/install.log" || fail "the install script failed: $(cat "$work/install.log")"
unit=$work/prefix/lib/systemd/system/kalmir-collect.service
setting() { sed -n "s/^$1=//p" "$unit"; }
exec_start=$(setting ExecStart)
umask_of_unit=$(setting UMask)
read -r -a no_restart <<<"$(setting RestartPreventExitStatus)"
[ -n "$exec_start" ] && [ -n "$umask_of_unit" ] || fail "the unit has no ExecStart or no UMask"

folder=$work/lib/kalmir-collect
read -r -a words <<<"$exec_start"
args=()
for word in "${words[@]}"; do args+=("${word/#\/var\/lib\/kalmir-collect/$folder}"); done
[ "${args[0]}" = "$build/kalmir" ] && [ "${args[1]}" = collect ] && [ "${args[3]}" = "$folder" ] ||
  fail "the unit's command line is '${args[*]}'"

# start: the collector as the unit starts it, in the background, logging to collect.log.
start() {
  : >"$work/collect.log"
  (cd / && umask "$umask_of_unit" && exec "${args[@]}" 2>"$work/collect.log") &
  collector=$!
}
# ends_unrestarted CODE WHAT: the collector ends by itself with CODE, which the unit does not
# restart, and says why.
ends_unrestarted() {
  local status=0 code
  start
  wait "$collector" || status=$?
  collector=""
  [ "$status" -eq "$1" ] || fail "$2: the collector ended with $status, not $1"
  for code in "${no_restart[@]}"; do [ "$code" = "$1" ] && return 0; done
  fail "$2: the unit restarts the collector's $1 (RestartPreventExitStatus=${no_restart[*]})"
}

# The folder as the README makes it, step by step; the group is one the test's user is not in
# when it may give the folder one, so only the set-group-ID folder gives it to what is made.
install -d -m 2770 "$folder"
group=$(id -gn)
[ "$(id -u)" -eq 0 ] && getent group nogroup >/dev/null && group=nogroup
chgrp "$group" "$folder"
ends_unrestarted 64 "an empty folder"
grep -qF "no broker" "$work/collect.log" || fail "the log does not say that no broker is named"

start_broker
printf 'mqtt = mqtt://127.0.0.1:%s\n' "$broker_port" >"$folder/kalmir.conf"
chmod 644 "$folder/kalmir.conf"
ends_unrestarted 1 "a folder with a broker but no kalmir.cfg"
grep -qF "kalmir setup" "$work/collect.log" || fail "the log does not say what makes the folder"

"$build/kalmir-setup" "$folder" >/dev/null
chmod -R g+rw "$folder"
# The file root's with mode 644 again, as the README installs it after the chmod.
chmod 644 "$folder/kalmir.conf"
cp "$folder/kalmir.conf" "$work/kalmir.conf"
printf 'mqtt_topik = x\n' >>"$folder/kalmir.conf"
ends_unrestarted 78 "a kalmir.conf with an unknown key"
grep -qF "mqtt_topik" "$work/collect.log" || fail "the log does not name the unknown key"
cp "$work/kalmir.conf" "$folder/kalmir.conf"
chmod 664 "$folder/kalmir.conf"
ends_unrestarted 78 "a kalmir.conf that the group may write"
grep -qF "not used" "$work/collect.log" || fail "the log does not say the file is not used"
chmod 644 "$folder/kalmir.conf"
start
poll grep -qF "connected to mqtt://127.0.0.1:$broker_port" "$work/collect.log" ||
  fail "the collector did not reach the broker"
mosquitto_pub -h 127.0.0.1 -p "$broker_port" -q 1 -t kalmir/line/dacha/call -m \
  '{"number":"4951234","category":"1","date":"24.12","time":"10:31","datetime":null,"name":"","line":"dacha","late":false,"id":"dacha:17:2"}'
log=$folder/lines/dacha/KALMIR.OPS
three_records() { [ "$(stat -c %s "$log" 2>/dev/null || echo 0)" -eq 66 ]; }
poll three_records || fail "the call did not reach $log"
grep -qaF 4951234 "$log" || fail "$log does not hold the call"

# The line's folder and files are the folder's group's, and nobody else's.
for path in "$folder/lines" "$folder/lines/dacha" "$log"; do
  [ "$(stat -c %G "$path")" = "$group" ] || fail "$path belongs to the group $(stat -c %G "$path"), not $group"
  if (($(stat -c '%#a' "$path") & 07)); then fail "$path is open to others: $(stat -c %a "$path")"; fi
done
for path in "$folder/lines" "$folder/lines/dacha"; do
  [ "$(stat -c %a "$path")" = 2770 ] || fail "$path has the mode $(stat -c %a "$path"), not 2770"
done

# No ExecReload in the unit: SIGHUP is an orderly end, as SIGTERM is, and not a failure.
! grep -q '^ExecReload=' "$unit" || fail "the unit has an ExecReload; this test expects none"
kill -HUP "$collector"
status=0
wait "$collector" || status=$?
collector=""
[ "$status" -eq 0 ] || fail "SIGHUP ended the collector with $status: if it reloads now, give the unit an ExecReload"
grep -qF "ended: 1 calls appended" "$work/collect.log" || fail "the collector did not end in order"

echo "the collector's unit: each set-up fault not restarted, a call collected for the group, SIGHUP an end"
