#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the expected files, a data folder that the
# installed kalmir-setup and kalmir setup write from the installed tree alone (help file
# included), the installed kalmir --version, and a
# systemd unit that names the installed kalmir and that `systemd-analyze verify` passes
# (it needs no running systemd, only the unit's program and man page on disk), the
# template kalmir@.service, the same unit but for the lines that name the instance, and the
# collector's kalmir-collect.service, hardened as the service but for the devices.
# Usage: install_tree_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: install_tree_test.sh BUILD_DIR}" && pwd)
source=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  fail "cmake --install failed"
  exit 1
fi

expected="bin/kalmir
bin/kalmir-setup
bin/kalmir-unitsim
lib/systemd/system/kalmir-collect.service
lib/systemd/system/kalmir.service
lib/systemd/system/kalmir@.service
lib/sysusers.d/kalmir.conf
share/bash-completion/completions/kalmir
share/doc/kalmir/README.md
share/doc/kalmir/changelog.gz
share/doc/kalmir/copyright
share/doc/kalmir/docs/stricter.md
share/doc/kalmir/kalmir-collect.service
share/doc/kalmir/kalmir.service
share/doc/kalmir/kalmir@.service
share/kalmir/KALMIR.HLP
share/man/man1/kalmir-setup.1.gz
share/man/man1/kalmir-unitsim.1.gz
share/man/man1/kalmir.1.gz
share/zsh/vendor-completions/_kalmir"
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  fail "the installed files differ from the expected ones (< expected, > installed):"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
for program in kalmir kalmir-setup kalmir-unitsim; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  # A release installs stripped programs; only a Debug build keeps its symbols.
  if [ "$build_type" != Debug ] && file "$prefix/bin/$program" | grep -q 'not stripped'; then
    fail "bin/$program is installed with its debug information"
  fi
done

# The installed setup tool finds the installed help file: nothing beside it in bin/.
if "$prefix/bin/kalmir-setup" "$tmp/data" >"$tmp/setup.log" 2>&1; then
  for file in kalmir.cfg KALMIR.OPS KALMIR.BOO KALMIR.HLP; do
    [ -s "$tmp/data/$file" ] || fail "the installed kalmir-setup did not write $file"
  done
  [ -f "$tmp/data/KALMIR.HLP" ] && ! cmp -s "$tmp/data/KALMIR.HLP" "$build/KALMIR.HLP" &&
    fail "the help file written differs from the one the build made"
else
  cat "$tmp/setup.log"
  fail "the installed kalmir-setup failed"
fi

# The installed program answers on its own, away from the build folder.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if answer=$(cd "$tmp" && "$prefix/bin/kalmir" --version 2>&1 </dev/null); then
  [ "$answer" = "kalmir $version" ] || fail "the installed kalmir --version says \"$answer\""
else
  fail "the installed kalmir --version failed: $answer"
fi
# kalmir setup from the installed tree writes the same folder as kalmir-setup, help file too.
if "$prefix/bin/kalmir" setup "$tmp/data2" >"$tmp/setup2.log" 2>&1; then
  for file in kalmir.cfg KALMIR.OPS KALMIR.BOO KALMIR.HLP; do
    cmp -s "$tmp/data/$file" "$tmp/data2/$file" || fail "the installed kalmir setup wrote another $file"
  done
else
  cat "$tmp/setup2.log"
  fail "the installed kalmir setup failed"
fi

unit=$prefix/lib/systemd/system/kalmir.service
if [ -f "$unit" ]; then
  if ! diff <(sed "s|^ExecStart=/usr/bin/kalmir |ExecStart=$prefix/bin/kalmir |" "$source/kalmir.service") "$unit"; then
    fail "the installed unit is not the tree's with ExecStart=$prefix/bin/kalmir"
  fi
  cmp -s "$unit" "$prefix/share/doc/kalmir/kalmir.service" || fail "the unit's copy in share/doc differs"
  # verify looks up the man page of Documentation= with man, which finds it through MANPATH.
  if ! verify=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) || [ -n "$verify" ]; then
    fail "systemd-analyze verify $unit:"
    echo "$verify"
  fi
  # The hardening stays: an exposure above 2.0 (it is 1.5) means a protection went missing.
  if ! systemd-analyze security --offline=yes --threshold=20 "$unit" >"$tmp/security.log" 2>&1; then
    tail -n 40 "$tmp/security.log"
    fail "the unit's exposure is above 2.0"
  fi
fi

template=$prefix/lib/systemd/system/kalmir@.service
if [ -f "$template" ] && [ -f "$unit" ]; then
  cmp -s "$template" "$prefix/share/doc/kalmir/kalmir@.service" || fail "the template's copy in share/doc differs"
  grep -qxF "ExecStart=$prefix/bin/kalmir serve --dir /var/lib/kalmir/%i --default-line %i" "$template" ||
    fail "the template does not start kalmir serve in the instance's folder with its line"
  grep -qxF "StateDirectory=kalmir/%i" "$template" || fail "the template's StateDirectory is not kalmir/%i"
  # Every setting but those three is kalmir.service's, in the same order.
  settings() { grep -v '^#' "$1" | grep -v -e '^ExecStart=' -e '^StateDirectory=' -e '^Description='; }
  if ! diff <(settings "$unit") <(settings "$template"); then
    fail "the template's settings differ from kalmir.service's (< unit, > template)"
  fi
  if ! verify=$(MANPATH=$prefix/share/man systemd-analyze verify "$template" 2>&1) || [ -n "$verify" ]; then
    fail "systemd-analyze verify $template:"
    echo "$verify"
  fi
  if ! systemd-analyze security --offline=yes --threshold=20 "$template" >"$tmp/security.log" 2>&1; then
    tail -n 40 "$tmp/security.log"
    fail "the template's exposure is above 2.0"
  fi
fi

collector=$prefix/lib/systemd/system/kalmir-collect.service
if [ -f "$collector" ] && [ -f "$unit" ]; then
  if ! diff <(sed "s|^ExecStart=/usr/bin/kalmir |ExecStart=$prefix/bin/kalmir |" "$source/kalmir-collect.service") "$collector"; then
    fail "the installed collector's unit is not the tree's with ExecStart=$prefix/bin/kalmir"
  fi
  cmp -s "$collector" "$prefix/share/doc/kalmir/kalmir-collect.service" ||
    fail "the collector's unit's copy in share/doc differs"
  grep -qxF "ExecStart=$prefix/bin/kalmir collect --dir /var/lib/kalmir-collect" "$collector" ||
    fail "the collector's unit does not start kalmir collect in /var/lib/kalmir-collect"
  for line in StateDirectory=kalmir-collect PrivateDevices=yes DevicePolicy=closed; do
    grep -qxF "$line" "$collector" || fail "the collector's unit lacks $line"
  done
  # It touches no device and reads kalmir.conf only when it starts.
  for key in DeviceAllow SupplementaryGroups ReadWritePaths ExecReload; do
    ! grep -q "^$key=" "$collector" || fail "the collector's unit has $key"
  done
  # Every other setting of the service's is the collector's too: a protection added there
  # and not here is a mistake until the list says why.
  while IFS= read -r line; do
    grep -qxF "$line" "$collector" || fail "the collector's unit lacks the service's $line"
  done < <(sed -n '/^\[Service\]/,/^\[/p' "$unit" | grep -v -e '^#' -e '^$' -e '^\[' \
    -e '^ExecStart=' -e '^ExecReload=' -e '^StateDirectory=' -e '^SupplementaryGroups=' \
    -e '^DeviceAllow=' -e '^ReadWritePaths=' -e '^LimitNOFILE=')
  if ! verify=$(MANPATH=$prefix/share/man systemd-analyze verify "$collector" 2>&1) || [ -n "$verify" ]; then
    fail "systemd-analyze verify $collector:"
    echo "$verify"
  fi
  if ! systemd-analyze security --offline=yes --threshold=20 "$collector" >"$tmp/security.log" 2>&1; then
    tail -n 40 "$tmp/security.log"
    fail "the collector's exposure is above 2.0"
  fi
fi

[ "$failed" -eq 0 ] && echo "install tree: the expected files; kalmir-setup runs from it; the unit, the template and the collector's unit verify"
exit "$failed"
