#!/usr/bin/env bash
# Builds the program and starts it in ./demo, a folder made by kalmir-setup on the first run
# (later runs keep what you changed there; remove ./demo to start afresh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kalmir_ensure_packages "${KALMIR_BUILD_PACKAGES[@]}"

# A first build here leaves out the tests and the man pages, whose tools the demo does not
# install; scripts/test.sh turns both on in the same folder.
if [ -f build/CMakeCache.txt ]; then
  kalmir_configure build
else
  kalmir_configure build -DKALMIR_TESTS=OFF -DKALMIR_MAN_PAGES=OFF
fi
# Only what the demo runs, not the tests: the first demo on a small machine starts sooner.
cmake --build build -j "$(nproc)" --target kalmir kalmir-setup kalmir-unitsim help_file
if [ ! -d demo ]; then
  build/kalmir-setup demo
  # A few callers of the simulated unit with names, so that the phone book's comments show
  # beside the calls from the start.
  build/kalmir import book data/demo/book.csv --dir demo >/dev/null
fi

cd demo
# --- simulated caller-ID unit -------------------------------------------------------------
# A simulated unit on a pseudo-terminal linked as ./COM2, the demo settings' port: it holds a
# few calls and adds one every 20 to 40 seconds, which the program fetches by itself. Its log
# goes to unitsim.log, so it never writes over the program's screen; it stops with the program.
../build/kalmir-unitsim --demo --link COM2 --no-stdin --log unitsim.log </dev/null &
unitsim=$!
trap 'kill "$unitsim" 2>/dev/null || true; wait "$unitsim" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  [ -L COM2 ] && [ -e COM2 ] && break
  sleep 0.1
done
# -------------------------------------------------------------------------------------------
status=0
../build/kalmir || status=$?
exit "$status"
