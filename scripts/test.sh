#!/usr/bin/env bash
# The one test command: builds the normal tree (build/) and the sanitizer tree (build-asan/)
# and runs every test in both. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kalmir_ensure_packages

jobs=$(nproc)
run_tree() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_tree build
run_tree build-asan -DKALMIR_SANITIZE=ON
echo "All tests passed in build/ and build-asan/."
