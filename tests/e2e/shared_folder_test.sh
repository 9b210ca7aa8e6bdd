#!/usr/bin/env bash
# End-to-end test of a data folder shared by a group, with the real binary: member B of the
# group plants links and edits the settings, member A runs the data commands, and A's private
# notes must come through unchanged. The users are unused numeric ids, taken with setpriv (no
# accounts); the folder is set up as the service's unit sets it up (2770, the service's user
# and the group's). Usage: shared_folder_test.sh BUILD_DIR. Exit 77: not root, or no setpriv.
set -euo pipefail

build=$(cd "${1:?usage: shared_folder_test.sh BUILD_DIR}" && pwd)
[ "$(id -u)" = 0 ] || { echo "needs root to act as two members of a group: skipped"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv not installed: skipped"; exit 77; }

group=64000 a=64001 b=64002 service=64003
work=$(mktemp -d /tmp/kalmir-shared-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work"

"$build/kalmir-setup" shared >/dev/null
chown -R "$service:$group" shared
chmod 2770 shared
chmod 660 shared/*
mkdir a
echo private >a/notes.txt
chown -R "$a:$a" a
chmod 700 a
chmod 600 a/notes.txt
printf '5550001,from the import\n' >entries.csv
chmod 644 entries.csv

as() {
  local uid=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --groups="$group" -- "$@"
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The book name in kalmir.cfg: a length byte at offset 6, then the characters.
set_book_name() {
  python3 - "$1" <<'EOF'
import sys
name = sys.argv[1].encode()
with open("shared/kalmir.cfg", "r+b") as f:
    f.seek(6)
    f.write(bytes([len(name)]) + name.ljust(79, b" ")[:79])
EOF
}

# Each case: what member B does, the command member A then runs, and the text A is told.
# A's notes stay "private" in every case.
cases=(
  "link the phone book to A's notes|ln -sfn $work/a/notes.txt shared/KALMIR.BOO|import book --dir shared entries.csv|cannot open the phone book"
  "name a book out of the folder|set_book_name ../a/notes.txt|import book --dir shared entries.csv|cannot open the phone book"
  "name A's notes by their full path|set_book_name $work/a/notes.txt|import book --dir shared entries.csv|cannot open the phone book"
  "link an export's output to A's notes|ln -sfn $work/a/notes.txt shared/out.csv|export book --dir shared --output shared/out.csv|out.csv"
)
cp shared/kalmir.cfg cfg.orig
cp shared/KALMIR.BOO book.orig
for c in "${cases[@]}"; do
  IFS='|' read -r what plant command told <<<"$c"
  echo "case: B: $what"
  cp cfg.orig shared/kalmir.cfg
  rm -f shared/KALMIR.BOO shared/out.csv
  cp book.orig shared/KALMIR.BOO
  chown "$service:$group" shared/kalmir.cfg shared/KALMIR.BOO
  chmod 660 shared/kalmir.cfg shared/KALMIR.BOO
  # B's own doing, as B: the links are hers.
  as "$b" bash -c "$(declare -f set_book_name); $plant"
  set +e
  # shellcheck disable=SC2086
  out=$(as "$a" "$build/kalmir" $command 2>&1)
  code=$?
  set -e
  echo private | cmp -s - a/notes.txt || fail "$what: A's notes were written: $(od -c a/notes.txt | head -3)"
  [ "$code" -ne 0 ] || fail "$what: A's command went through: $out"
  grep -qF -- "$told" <<<"$out" || fail "$what: A was told: $out"
done

# With nothing planted the same commands do their work.
cp cfg.orig shared/kalmir.cfg
rm -f shared/KALMIR.BOO shared/out.csv
cp book.orig shared/KALMIR.BOO
chown "$service:$group" shared/kalmir.cfg shared/KALMIR.BOO
chmod 660 shared/kalmir.cfg shared/KALMIR.BOO
as "$a" "$build/kalmir" import book --dir shared entries.csv >/dev/null || fail "a plain import"
as "$a" "$build/kalmir" export book --dir shared --output shared/out.csv || fail "a plain export"
grep -qF "from the import" shared/out.csv || fail "the export lacks the import: $(cat shared/out.csv)"
echo "all cases passed"
