#!/usr/bin/env bash
# Builds the program and starts it in ./demo, a folder made by kalmir-setup on the first run
# (later runs keep what you changed there; remove ./demo to start afresh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kalmir_ensure_packages

cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
if [ ! -d demo ]; then
  build/kalmir-setup demo
fi

cd demo
# --- simulated caller-ID unit -------------------------------------------------------------
# Start tools/unitsim here, linked as ./COM2 (the default port), and stop it after the
# program ends.
# -------------------------------------------------------------------------------------------
status=0
../build/kalmir || status=$?
exit "$status"
