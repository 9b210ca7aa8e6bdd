#!/usr/bin/env bash
# The service's listeners under load, on the real kalmir serve of this build with the simulated
# unit on a pseudo-terminal and an open file limit of 128:
#   - 50 fetch requests pipelined on one viewer connection: the time until all 50 are answered
#     (one download answers them all; one download each took 18 s);
#   - 150 NCID clients against ncid_max_clients 4096: how many are served, how many are told the
#     server is full and how many get no answer within a second (unaccepted), and the lines the
#     viewer socket logs when a viewer comes meanwhile;
#   - the service's processor time over the whole run.
#   bench/serve_socket_bench.sh [BUILD_DIR]
# Prints ROW lines for scripts/bench.sh's table. Loopback and the run's own folder only; the
# service and the unit end with it.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
for program in kalmir kalmir-setup kalmir-unitsim; do
  [[ -x "$build/$program" ]] || { echo "no $build/$program: build first" >&2; exit 1; }
done
work=$(mktemp -d)
sim=""
serve=""
trap 'kill $serve $sim 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
"$build/kalmir-setup" run >/dev/null
cd run
"$build/kalmir-unitsim" --link COM2 --control unit.ctl --no-stdin --log unit.log </dev/null &
sim=$!
for _ in $(seq 100); do [[ -e COM2 ]] && break; sleep 0.1; done
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(ulimit -n 128 && exec "$build/kalmir" serve --ncid "127.0.0.1:$port" --ncid-max-clients 4096 \
  2>serve.log) &
serve=$!
for _ in $(seq 100); do grep -qs "listening to the unit" serve.log && break; sleep 0.1; done
python3 - "$port" <<'PY'
import socket, sys, time

viewer = socket.socket(socket.AF_UNIX)
viewer.connect("kalmir.sock")
viewer.settimeout(60)
viewer.recv(256)
start = time.monotonic()
viewer.sendall(b"fetch\n" * 50)
got = b""
while got.count(b"\n") < 50:
    data = viewer.recv(4096)
    if not data:
        break
    got += data
took = time.monotonic() - start
print("50 pipelined fetches: %d answers in %.2f s" % (got.count(b"\n"), took))
print("ROW\tserve: 50 pipelined fetches answered\t%.3f\ts\t1" % took)

served = full = 0
clients = []
for _ in range(150):
    try:
        client = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1)
        line = client.recv(4096)
    except OSError:  # not accepted: it hangs
        line = b""
    if line.startswith(b"200 Server"):
        served += 1
        clients.append(client)
    elif line.startswith(b"MSG: Server full"):
        full += 1
        client.close()
print("150 NCID clients: %d served, %d told the server is full" % (served, full))
print("ROW\tserve: of 150 NCID clients under 128 descriptors, left unanswered\t%d\tclients\t0"
      % (150 - served - full))
other = socket.socket(socket.AF_UNIX)
other.connect("kalmir.sock")
time.sleep(2)
PY
lines=$(grep -c "cannot accept a viewer" serve.log || true)
echo "viewer socket: $lines lines out of descriptors"
printf 'ROW\tserve: viewer socket lines while the feed holds its clients\t%d\tlines\t1\n' "$lines"
cpu=$(ps -o cputimes= -p "$serve" 2>/dev/null || ps -o times= -p "$serve")
printf 'ROW\tserve: processor time of the whole run\t%d\ts\t1\n' "${cpu// /}"
