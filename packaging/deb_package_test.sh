#!/usr/bin/env bash
# The Debian package on this very machine: `cpack -G DEB` from the build folder, the control
# fields and file list checked, `apt-get install` of the .deb, then the installed programs,
# man pages and unit tried, and `apt-get remove` and purge at the end (also when a check fails).
# Installing needs root, so a run by anyone else says it is skipped and succeeds; CI runs
# as root on a fresh machine. A machine that already has a kalmir package is left alone.
# The user and group kalmir that the package makes stay after the removal, as Debian
# packages leave their system users.
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: deb_package_test.sh BUILD_DIR}" && pwd)
echo "== Debian package"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root (CI runs as root)"
  exit 0
fi
installed() { dpkg-query -W -f='${Status}' kalmir 2>/dev/null | grep -q 'install ok installed'; }

# One run at a time on a shared machine: two would install and remove under each other.
lock_folder=/run/lock
[ -d "$lock_folder" ] || lock_folder=/tmp
exec 9>"$lock_folder/kalmir-deb-package-test.lock"
flock -w 600 9
if installed; then
  echo "skipped: a kalmir package is installed here already; remove it (apt-get remove kalmir) to run this test"
  exit 0
fi

tmp=$(mktemp -d)
# apt reads a local package as its own unprivileged user.
chmod 755 "$tmp"
# Whatever happened, the package goes again, its remains (the state dpkg keeps for a removed
# package's purge) too.
cleanup() {
  if dpkg-query -W kalmir >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -o DPkg::Lock::Timeout=300 kalmir >"$tmp/purge.log" 2>&1 ||
      cat "$tmp/purge.log"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
show_on_failure() { # LOG COMMAND...
  local log=$1
  shift
  "$@" >"$log" 2>&1 || {
    cat "$log"
    return 1
  }
}

show_on_failure "$tmp/cpack.log" bash -c 'cd "$1" && cpack -G DEB -B "$2/cpack"' sh "$build" "$tmp" ||
  { fail "cpack -G DEB failed"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$tmp/cpack/kalmir_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no $deb (made: $(ls "$tmp/cpack"))"; exit 1; }

# The control fields, and the libraries the programs link among the dependencies.
[ "$(dpkg-deb -f "$deb" Package)" = kalmir ] || fail "Package is not kalmir"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = comm ] || fail "Section is not comm"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "KALMIR maintainers <maintainers@kalmir.invalid>" ] ||
  fail "wrong Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libncursesw6 libasound2 libinih1 libmosquitto1 init-system-helpers systemd; do
  grep -qw "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
expected="/lib/systemd/system/kalmir-collect.service
/lib/systemd/system/kalmir.service
/lib/systemd/system/kalmir@.service
/usr/bin/kalmir
/usr/bin/kalmir-setup
/usr/bin/kalmir-unitsim
/usr/lib/sysusers.d/kalmir.conf
/usr/share/bash-completion/completions/kalmir
/usr/share/doc/kalmir/README.md
/usr/share/doc/kalmir/changelog.gz
/usr/share/doc/kalmir/copyright
/usr/share/doc/kalmir/docs/stricter.md
/usr/share/lintian/overrides/kalmir
/usr/share/kalmir/KALMIR.HLP
/usr/share/man/man1/kalmir-setup.1.gz
/usr/share/man/man1/kalmir-unitsim.1.gz
/usr/share/man/man1/kalmir.1.gz
/usr/share/zsh/vendor-completions/_kalmir"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | LC_ALL=C sort)
if [ "$files" != "$(LC_ALL=C sort <<<"$expected")" ]; then
  fail "the package's files differ from the expected ones (< expected, > packaged):"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$files") || true
fi

# lintian at its default level: no error and no warning (its notes are fixed or overridden
# with a reason in debian/lintian-overrides). Its complaint about running as root is its own.
if command -v lintian >/dev/null; then
  lintian_out=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges' || true)
  if grep -q '^[EW]:' <<<"$lintian_out"; then
    echo "$lintian_out"
    fail "lintian found errors or warnings in the package"
  fi
else
  fail "lintian is not installed (scripts/packages.sh installs it)"
fi

if ! show_on_failure "$tmp/install.log" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb"; then
  fail "apt-get install $deb failed"
  exit 1
fi

# The postinst made the service's user and group.
[ "$(id -gn kalmir 2>/dev/null)" = kalmir ] || fail "no user kalmir in the group kalmir after the install"

# The installed setup tool, help file included.
if show_on_failure "$tmp/setup.log" /usr/bin/kalmir-setup "$tmp/data"; then
  for file in kalmir.cfg KALMIR.OPS KALMIR.BOO KALMIR.HLP; do
    [ -s "$tmp/data/$file" ] || fail "/usr/bin/kalmir-setup did not write $file"
  done
else
  fail "/usr/bin/kalmir-setup failed"
fi

# The installed program: its version, and kalmir setup writing a folder with the help file.
if answer=$(cd "$tmp" && /usr/bin/kalmir --version </dev/null 2>&1); then
  [ "$answer" = "kalmir $version" ] || fail "kalmir --version says \"$answer\", not \"kalmir $version\""
else
  fail "/usr/bin/kalmir --version failed: $answer"
fi
if show_on_failure "$tmp/kalmir-setup.log" /usr/bin/kalmir setup "$tmp/data2"; then
  for file in kalmir.cfg KALMIR.OPS KALMIR.BOO KALMIR.HLP; do
    [ -s "$tmp/data2/$file" ] || fail "/usr/bin/kalmir setup did not write $file"
  done
else
  fail "/usr/bin/kalmir setup failed"
fi

for page in kalmir kalmir-setup kalmir-unitsim; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
    fail "man -l $page.1.gz failed"
  [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
done

# Works without a running systemd, as in a container.
for unit in kalmir.service kalmir@.service kalmir-collect.service; do
  if ! verify=$(systemd-analyze verify "/lib/systemd/system/$unit" 2>&1) || [ -n "$verify" ]; then
    fail "systemd-analyze verify /lib/systemd/system/$unit:"
    echo "$verify"
  fi
  # The threshold of install_tree_test.sh: an exposure above 2.0 means a protection went missing.
  if ! systemd-analyze security --offline=yes --threshold=20 "/lib/systemd/system/$unit" >"$tmp/security.log" 2>&1; then
    tail -n 40 "$tmp/security.log"
    fail "the exposure of /lib/systemd/system/$unit is above 2.0"
  fi
done
# The package enables no instance of the template, and not the collector.
if compgen -G '/etc/systemd/system/*.wants/kalmir@*' >/dev/null; then
  fail "the package enabled an instance of kalmir@.service"
fi
if compgen -G '/etc/systemd/system/*.wants/kalmir-collect.service' >/dev/null; then
  fail "the package enabled kalmir-collect.service"
fi

if show_on_failure "$tmp/remove.log" env DEBIAN_FRONTEND=noninteractive \
  apt-get remove -y -o DPkg::Lock::Timeout=300 kalmir; then
  ! installed || fail "kalmir still installed after apt-get remove"
  [ ! -e /usr/bin/kalmir ] || fail "/usr/bin/kalmir still there after apt-get remove"
  # postrm masks the removed units, so a leftover link cannot start them, until a purge.
  for unit in kalmir.service kalmir-collect.service; do
    [ "$(readlink "/etc/systemd/system/$unit" 2>/dev/null)" = /dev/null ] ||
      fail "$unit is not masked after apt-get remove"
  done
else
  fail "apt-get remove kalmir failed"
fi
show_on_failure "$tmp/purge.log" env DEBIAN_FRONTEND=noninteractive \
  apt-get purge -y -o DPkg::Lock::Timeout=300 kalmir || fail "apt-get purge kalmir failed"
for unit in kalmir.service kalmir-collect.service; do
  [ ! -L "/etc/systemd/system/$unit" ] || fail "$unit is still masked after apt-get purge"
done

[ "$failed" -eq 0 ] && echo "Debian package: built, installed, tried and removed"
exit "$failed"
