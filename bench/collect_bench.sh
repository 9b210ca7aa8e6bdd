#!/usr/bin/env bash
# kalmir collect under load, with a broker of its own (mosquitto, loopback, persistence off,
# max_queued_messages 1000000, max_inflight_messages 0, no limit):
#   - calls per second the collector keeps up with: a synthetic publisher sends CALLS calls
#     (QoS 1) spread over 1,000 lines as fast as the broker takes them; from the first publish
#     until the last call of every line is durable (named by its side file) (goal: at least 10,000 calls per second,
#     shown as the time per call, at most 100 us);
#   - the delay from a unit's image to the collector's append through a real service: a
#     simulated unit announces a call, kalmir serve appends it to its log and publishes it; from
#     that append to the collector's (goal: 20 ms at most, the slowest of 20 calls).
#   bench/collect_bench.sh [BUILD_DIR] [CALLS]   (default 100000)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
calls=${2:-100000}
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 1000000\nmax_inflight_messages 0\nuser %s\n' \
  "$port" "$(id -un)" >"$work/mosquitto.conf"
"$mosquitto" -c "$work/mosquitto.conf" 2>"$work/mosquitto.log" &
pids+=($!)
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
"$build/kalmir-setup" "$work/col" >/dev/null
"$build/kalmir" collect --dir "$work/col" --mqtt "mqtt://127.0.0.1:$port" --client-id bench \
  --max-lines 2000 2>"$work/collect.log" &
pids+=($!)
for _ in $(seq 100); do grep -qF "connected to" "$work/collect.log" && break; sleep 0.05; done

# The unit and its service for the delay.
"$build/kalmir-setup" "$work/unit" >/dev/null
(cd "$work/unit" && exec "$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null) &
pids+=($!)
for _ in $(seq 100); do [ -p "$work/unit/unit.ctl" ] && [ -e "$work/unit/COM2" ] && break; sleep 0.05; done
(cd "$work/unit" && exec "$build/kalmir" serve --mqtt "mqtt://127.0.0.1:$port" --line bench-unit 2>serve.log) &
pids+=($!)
for _ in $(seq 200); do grep -qF "mqtt: connected to" "$work/unit/serve.log" && break; sleep 0.05; done

python3 - "$port" "$calls" "$work" "$(cd "$(dirname "$0")/../collect/e2e" && pwd)" <<'PY'
import os, sys, time
sys.path.insert(0, sys.argv[4])
from flood_publisher import FloodPublisher

port, calls, work = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
lines = 1000

flood = FloodPublisher(port, "bench-publisher", lines)

def size_of(path):
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return 0

start = time.monotonic()
for first in range(0, calls, 500):
    flood.send(first, min(first + 500, calls))

# Until every line's last call is durable: its side file names it only after the fdatasync.
def last_taken(i):
    try:
        with open(f"{work}/col/lines/l{i}/collect.last") as f:
            return f.read()
    except FileNotFoundError:
        return ""
pending = list(range(min(lines, calls)))
while pending:
    pending = [i for i in pending
               if last_taken(i) != "1:%d\n" % (2 + (calls - 1 - (calls - 1 - i) % lines) // lines)]
    time.sleep(0.005)
elapsed = time.monotonic() - start
rate = calls / elapsed
print(f"collector: {calls} calls over {lines} lines in {elapsed:.3f} s, {rate:.0f} calls/s")
print(f"ROW\tcollect: time per call, {lines} lines\t{1e6 / rate:.1f}\tus\t100")

# The delay through a real service: its log's growth to the collector's.
unit_log = f"{work}/unit/KALMIR.OPS"
line_log = f"{work}/col/lines/bench-unit/KALMIR.OPS"
delays = []
time.sleep(1)  # the flood's last flushes
for k in range(20):
    before_unit, before_line = size_of(unit_log), size_of(line_log)
    with open(f"{work}/unit/unit.ctl", "w") as ctl:
        ctl.write(f"add 77{k:05d} 1 {k % 28 + 1} 3 9 {k % 60}\n")
    deadline = time.monotonic() + 10
    while size_of(unit_log) == before_unit and time.monotonic() < deadline:
        time.sleep(0.0001)
    appended = time.monotonic()
    while size_of(line_log) == before_line and time.monotonic() < deadline:
        time.sleep(0.0001)
    delays.append((time.monotonic() - appended) * 1000)
    time.sleep(0.05)
delays.sort()
print(f"service to collector: median {delays[len(delays) // 2]:.2f} ms, slowest {delays[-1]:.2f} ms")
print(f"ROW\tcollect: a unit's call to the collector's append\t{delays[-1]:.2f}\tms\t20")
PY
