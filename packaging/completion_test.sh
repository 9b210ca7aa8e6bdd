#!/usr/bin/env bash
# The shell completions against the built kalmir: bash's function offers the commands, each
# command's options (read from its --help), the values of --format and folders after --dir;
# zsh's function offers the same.
# Usage: completion_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: completion_test.sh BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
cd "$tmp"
mkdir calls calm
touch cfile
export PATH=$build:$PATH

# shellcheck source=/dev/null
. "$source_dir/completion/kalmir.bash"
# complete LINE: the words bash would offer for the last word of LINE, sorted, on one line.
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kalmir
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
while IFS='|' read -r line expected; do
  got=$(complete_line "$line")
  [ "$got" = "$expected" ] || fail "bash: '$line' offers '$got', not '$expected'"
done <<'CASES'
kalmir |collect export import serve setup stats status
kalmir ex|export
kalmir export |book calls
kalmir export calls --format |csv json jsonl ncid
kalmir export book --format v|vcard
kalmir stats --format |csv json text
kalmir --dir ca|calls calm
kalmir --dir calls ser|serve
kalmir serve --mqtt-p|--mqtt-password-file
kalmir export calls --dir calls --o|--output
kalmir status --j|--json
kalmir setup ca|calls calm
kalmir serve --line x --ver|--verbose
kalmir collect --topic x --cl|--client-id
kalmir -|--dir --help --port --version -V -h
kalmir export book -|--dir --format --help --output --quiet -h -q
kalmir import book x.csv --rep|--replace --replace-unknown-chars
CASES

# zsh's function with compadd and _files standing in for the completion system's own, which
# need a terminal: the words offered, unfiltered by what is typed (zsh filters them itself).
zsh_offers() {
  PATH=$build:$PATH zsh -fc '
    compadd() { [[ $1 == -- ]] && shift; print -r -- "${(j: :)${(o)@}}"; }
    _files() { print -r -- "FILES${*:+ $*}"; }
    eval "$(sed "\$d" "$1")"
    words=(${(z)2}); [[ $2 == *" " ]] && words+=(""); CURRENT=${#words}
    _kalmir' zsh "$source_dir/completion/_kalmir" "$1"
}
zsh -n "$source_dir/completion/_kalmir" || fail "zsh: _kalmir is not valid zsh"
while IFS='|' read -r line expected; do
  got=$(zsh_offers "$line")
  [ "$got" = "$expected" ] || fail "zsh: '$line' offers '$got', not '$expected'"
done <<'CASES'
kalmir |collect export import serve setup stats status
kalmir --dir calls export |book calls
kalmir export calls --format |csv json jsonl ncid
kalmir stats --top 3 --format |csv json text
kalmir -|--dir --help --port --version -V -h
kalmir setup |FILES -/
kalmir import book --dir calls |FILES
CASES

[ "$failed" -eq 0 ] && echo "completion: bash offers the commands, options and values"
exit "$failed"
