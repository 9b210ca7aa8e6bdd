#!/usr/bin/env bash
# CPU time an idle KALMIR takes while it waits for keys and calls: starts it in a fresh
# folder inside tmux, lets it sit for SECONDS (default 30), and prints the share of one core
# it used, from the process's user and system time in /proc; the last line is the figure as a
# row of scripts/bench.sh's table.
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS] [--unit]   (--unit: with the simulated unit on COM2)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
with_unit=${3:-}
work=$(mktemp -d)
sock="kalmir-idle-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [[ -n "${sim:-}" ]] && kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$build/kalmir-setup" "$work/demo" >/dev/null
cd "$work/demo"
if [[ "$with_unit" == "--unit" ]]; then
  "$build/kalmir-unitsim" --link COM2 --no-stdin >/dev/null 2>&1 &
  sim=$!
  for _ in $(seq 50); do [[ -e COM2 ]] && break; sleep 0.1; done
fi
tmux -L "$sock" new-session -d -x 80 -y 25 "TERM=xterm-256color $build/kalmir"
pid=""
for _ in $(seq 50); do
  pid=$(pgrep -n -f "^$build/kalmir\$" || true)
  [[ -n "$pid" ]] && break
  sleep 0.1
done
[[ -n "$pid" ]] || { echo "kalmir did not start" >&2; exit 1; }
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks "$pid"); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks "$pid"); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" \
  'BEGIN { printf "idle CPU: %.3f %% of one core over %.1f s (%d ticks at %d Hz)\n", 100 * t / hz / (b - a), b - a, t, hz
          printf "ROW\tidle CPU\t%.3f\t%% of a core\n", 100 * t / hz / (b - a) }'
