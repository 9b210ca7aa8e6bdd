#!/usr/bin/env bash
# The terminal program asleep and awake (bench/idle_bench.cpp), with picocom measured beside
# it: picocom is installed from the Debian archive first when it is missing, the archive has
# it and this runs as root; otherwise its column says n/a.
#   bench/idle_bench.sh [BUILD_DIR] [idle_bench options...]   (--seconds 60 --rounds 100)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
shift || true
bench="$build/bench/idle_bench"
[[ -x "$bench" ]] || { echo "no $bench: configure with -DKALMIR_BENCH=ON and build" >&2; exit 1; }
if ! command -v picocom >/dev/null && [[ "$(id -u)" -eq 0 ]] &&
  apt-cache show picocom >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends picocom >/dev/null 2>&1 || true
fi
args=()
if command -v picocom >/dev/null; then args+=(--picocom "$(command -v picocom)"); fi
exec "$bench" "${args[@]}" "$@"
