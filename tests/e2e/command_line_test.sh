#!/usr/bin/env bash
# End-to-end test of the kalmir command line: usage and the version on standard output with
# exit code 0, a wrong option or command as one line naming it and a hint on standard error
# with 64 before anything else happens, 69 without a terminal, the data folder from --dir and
# KALMIR_DIR, kalmir setup, and --port: the terminal program in tmux fetching from the device
# given for the run, with the settings file left as it was, and its help file found beside the
# program when the data folder has none.
# Usage: command_line_test.sh BUILD_DIR. Exit 77: no tmux.
set -euo pipefail

build=$(cd "${1:?usage: command_line_test.sh BUILD_DIR}" && pwd)
session="kalmir_cli_$$"
. "$(dirname "$0")/lib.sh"
kalmir=$build/kalmir

make_work
sim=""
on_exit() { end_processes $sim; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"

# run EXPECTED_CODE ARGS...: runs kalmir with standard input from /dev/null, output in out/err.
run() {
  local expected=$1 status=0
  shift
  "$kalmir" "$@" </dev/null >out 2>err || status=$?
  [ "$status" = "$expected" ] || fail "kalmir $* exited with $status, not $expected (stderr: $(cat err))"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
for flag in --version -V; do
  run 0 $flag
  [ "$(cat out)" = "kalmir $version" ] || fail "$flag printed '$(cat out)'"
  [ ! -s err ] || fail "$flag wrote to standard error"
done

for help in --help -h "serve --help" "setup --help"; do
  # shellcheck disable=SC2086
  run 0 $help
  grep -q '^Usage: kalmir' out || fail "kalmir $help printed no usage: $(cat out)"
  [ ! -s err ] || fail "kalmir $help wrote to standard error"
done
grep -q -- '--ncid' <("$kalmir" serve --help) || fail "serve --help lacks the kalmir.conf keys"

# Wrong command lines: one line naming what is wrong, a hint, 64; the screen never starts.
while IFS='|' read -r arguments named; do
  # shellcheck disable=SC2086
  run 64 $arguments
  [ "$(wc -l <err)" = 2 ] || fail "kalmir $arguments: not one line and a hint: $(cat err)"
  grep -qF -- "$named" <(head -1 err) || fail "kalmir $arguments: the error does not name $named: $(cat err)"
  grep -q "kalmir --help" <(tail -1 err) || fail "kalmir $arguments: no hint at --help"
  [ ! -s out ] || fail "kalmir $arguments wrote to standard output"
done <<'CASES'
--bogus|--bogus
bogus|bogus
serve --frobnicate|--frobnicate
setup|DIR
--dir|--dir
--version extra|--version
serve -V|-V
CASES

# A bad value of a kalmir.conf key given to serve is a bad command line too.
"$build/kalmir-setup" data >/dev/null
run 64 serve --dir data --ncid not-an-address
grep -q "command line: ncid" err || fail "a bad --ncid does not say so: $(cat err)"

# kalmir setup writes a folder as kalmir-setup does.
run 0 setup made
for file in kalmir.cfg KALMIR.OPS KALMIR.BOO KALMIR.HLP; do
  [ -s "made/$file" ] || fail "kalmir setup did not write $file"
done
cmp -s made/kalmir.cfg data/kalmir.cfg || fail "kalmir setup and kalmir-setup wrote different settings"

# No terminal: 69, with the reason. The data folder comes from --dir or KALMIR_DIR.
run 69 --dir data
grep -q "terminal" err || fail "no reason given for the missing terminal: $(cat err)"
mkdir empty
(cd empty && KALMIR_DIR=../data "$kalmir" </dev/null >../out 2>../err) && status=0 || status=$?
[ "$status" = 69 ] || fail "KALMIR_DIR was not used as the data folder (exit $status)"
run 1 --dir missing
grep -q "missing" err || fail "a missing data folder is not named: $(cat err)"

# A terminal that cannot move its cursor is refused as a terminal of no known kind.
TERM_E2E=dumb start_session "$kalmir --dir $work/data"
expect_screen "ENDED=69" "TERM=dumb ends with 69"
expect_screen "unknown terminal type: dumb" "TERM=dumb is refused like an unknown terminal"

# --port: the unit on a device of any name; the settings file stays as it was.
cd data
"$build/kalmir-unitsim" --link unit-device --control unit.ctl --no-stdin --log unit.log </dev/null &
sim=$!
poll test -p unit.ctl || fail "the simulated unit did not come up"
echo "store 4951111 1 1 12 8 5" >unit.ctl
cp kalmir.cfg settings.before
# Without a help file of its own, the folder gets the one beside the program (or installed).
rm KALMIR.HLP
start_session "$kalmir --port $work/data/unit-device"
expect_screen "Приходящие звонки" "the program started"
tm send-keys -t "$session" F1
expect_screen 'Окно "Приходящие звонки"' "the help window from the program's own help file"
screen_lacks "Could not open help file." || fail_with_screen "the shared help file was not found"
tm send-keys -t "$session" Escape
expect_no_screen 'Окно "Приходящие звонки"' "Esc closes the help window"
tm send-keys -t "$session" F4
expect_screen "4951111" "F4 fetched from the --port device"
tm send-keys -t "$session" M-x
expect_screen "ENDED=0" "quits with 0"
cmp -s kalmir.cfg settings.before || fail "--port changed the settings file"

echo "command line end-to-end: all steps passed"
