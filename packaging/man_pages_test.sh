#!/usr/bin/env bash
# The man pages the build made: groff formats each one with every warning on (UTF-8, tables,
# as `man` does it) and says nothing, and each tool's page documents every option and
# command that the tool's own usage lists, so that none goes undocumented.
# Usage: man_pages_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: man_pages_test.sh BUILD_DIR}" && pwd)
source=$(cd "$(dirname "$0")" && pwd)/man
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for page in kalmir kalmir-setup kalmir-unitsim; do
  roff=$build/packaging/man/$page.1
  if [ ! -s "$roff" ]; then
    fail "$roff was not made"
    continue
  fi
  if ! warnings=$(LC_ALL=C.UTF-8 groff -k -t -ww -z -man -Tutf8 "$roff" 2>&1) || [ -n "$warnings" ]; then
    fail "groff warns about $page(1):"
    echo "$warnings"
  fi
done

# The options (--name, -h) and, for the simulator, the commands that a usage text lists.
usage_words() {
  grep -oE -- '(^|[ [,])--?[a-z][a-z-]*' <<<"$1" | sed -E 's/^[ [,]//'
  awk '/^commands:/ { inside = 1; next }
       inside && /^  [a-z]/ {
         line = $0; sub(/^  /, "", line)
         if (line ~ /^[a-z]+(, [a-z]+)+$/) { n = split(line, w, ", "); for (i = 1; i <= n; i++) print w[i] }
         else print $1
       }' <<<"$1"
}

# The commands a usage lists under "Subcommands:".
subcommands_of() {
  awk '/^Subcommands:/ { inside = 1; next } inside && /^  [a-z]/ { print $1 }' <<<"$1"
}
# The usage of kalmir and of each of its commands, down to the last level (export calls, ...).
usage_tree() {
  local usage command
  usage=$("$build/kalmir" "$@" --help)
  echo "$usage"
  for command in $(subcommands_of "$usage"); do usage_tree "$@" "$command"; done
}
usage_of() {
  if [ "$1" = kalmir ]; then
    usage_tree
  else
    "$build/$1" --help
  fi
}
for tool in kalmir kalmir-setup kalmir-unitsim; do
  words=$(usage_words "$(usage_of "$tool")" | sort -u)
  [ -n "$words" ] || fail "no options found in the usage of $tool"
  for word in $words; do
    # A page shows an option or command in bold at the start of its entry: *--link* or *add*.
    grep -qF -- "*$word" "$source/$tool.1.scd" || fail "$tool(1) does not document $word"
  done
done
# The commands of kalmir, each written at the start of its entry: *kalmir serve* or, for a
# command with commands of its own, *kalmir export calls* ...
for command in $(subcommands_of "$("$build/kalmir" --help)"); do
  grep -qE -- "^\*kalmir $command( [a-z]+)?\*" "$source/kalmir.1.scd" ||
    fail "kalmir(1) does not document the command $command"
done

[ "$failed" -eq 0 ] && echo "man pages: formatted without warnings; every option documented"
exit "$failed"
