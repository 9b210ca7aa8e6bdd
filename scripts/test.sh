#!/usr/bin/env bash
# The one test command: checks the includes against the table of floors, builds the normal
# tree (build/, with the benchmarks) and the sanitizer tree (build-asan/) and runs every test
# in both, then the fuzz targets briefly. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
kalmir_ensure_packages
# The browser tests' node modules, which ctest finds in tests/web.
bash scripts/web_modules.sh

jobs=$(nproc)
run_tree() {
  local dir=$1
  shift
  echo "== $dir"
  kalmir_configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

# The readers of outside bytes (files, the unit's image, terminal input) under libFuzzer: a
# short run of each target, which fails on the first crash or sanitizer report.
fuzz_tree() {
  local dir=build-fuzz seconds=${KALMIR_FUZZ_SECONDS:-10} target corpus seeds
  echo "== $dir"
  CC=clang CXX=clang++ kalmir_configure "$dir" -DKALMIR_FUZZ=ON -DKALMIR_TESTS=OFF
  cmake --build "$dir" -j "$jobs"
  corpus=$(mktemp -d)
  for target in $(find "$PWD/$dir" -name '*_fuzz' -type f -perm -u+x | sort); do
    echo "-- $(basename "$target") for ${seconds}s"
    mkdir -p "$corpus/$(basename "$target")"
    # Seed inputs kept in the tree as <folder>/fuzz_corpus/<target>/, read but never written.
    seeds=$(find "$PWD" -path "$PWD/build*" -prune -o -type d -path "*/fuzz_corpus/$(basename "$target")" -print)
    (cd "$corpus" && "$target" -max_total_time="$seconds" "$corpus/$(basename "$target")" $seeds 2>&1 | tail -n 2)
  done
  rm -rf "$corpus"
}

# Every #include against the table of floors (layers.txt), before anything is built.
echo "== layering"
python3 scripts/check_layers.py

# The benchmarks are built with the normal tree, so that they keep building, but never run
# here: scripts/bench.sh runs them.
run_tree build -DKALMIR_BENCH=ON -DKALMIR_TESTS=ON -DKALMIR_MAN_PAGES=ON
# The Debian package from build/, installed and removed again on this machine (as root only).
bash packaging/deb_package_test.sh build
run_tree build-asan -DKALMIR_SANITIZE=ON -DKALMIR_TESTS=ON -DKALMIR_MAN_PAGES=ON
fuzz_tree
echo "The layering holds, all tests passed in build/ and build-asan/; the fuzz targets found nothing."
