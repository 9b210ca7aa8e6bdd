#!/usr/bin/env bash
# Runs every benchmark and prints one table of their figures beside their goals.
#   scripts/bench.sh [BUILD_DIR]                         (default build/)
#   KALMIR_BENCH_ONLY=REGEX scripts/bench.sh [BUILD_DIR]  only the benchmarks whose name matches
# The build folder is configured with -DKALMIR_BENCH=ON and built first. Then every program
# BUILD_DIR/bench/*_bench runs, asked for its Google Benchmark report as well, and every script
# bench/*.sh runs with BUILD_DIR as its argument; what they print goes by as they run.
#
# A row of the table is a benchmark's figure and, when it has one, its goal (a ceiling):
#   - a Google Benchmark program gives a row per run, and a goal as the counter "goal_<unit>":
#       state.counters["goal_ms"] = 50;            // the run's time, at most 50 ms
#       state.counters["reads"] = ...; state.counters["goal_reads"] = 99;   // any other figure
#   - any other program or script prints a line  ROW<TAB>name<TAB>figure<TAB>unit[<TAB>goal]
# (scripts/bench_table.py has the details). Benchmarks are never run by the tests.
# Exit code: 0 when every goal is met, 1 when one is missed or a benchmark failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

dir=${1:-build}
only=${KALMIR_BENCH_ONLY:-.}
jobs=$(nproc)
if [ -f "$dir/CMakeCache.txt" ]; then
  # The folder's own source tree, whichever it is.
  cmake -DKALMIR_BENCH=ON "$dir" >/dev/null
else
  kalmir_configure "$dir" -DKALMIR_BENCH=ON >/dev/null
fi
cmake --build "$dir" -j "$jobs"

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# run NAME COMMAND...: its output shown and kept (without the ROW lines, which are for the
# table), and NAME.failed left when it ends badly.
run() {
  local name=$1 rc
  shift
  echo "== $name"
  set +e
  "$@" 2>&1 | tee "$results/$name.out" | grep -v $'^ROW\t'
  rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || echo "ended with exit code $rc" >"$results/$name.failed"
}

for program in "$dir"/bench/*_bench; do
  name=$(basename "$program")
  [[ -x "$program" && "$name" =~ $only ]] || continue
  # A program with a script of its own name is run by that script, below.
  [[ -f "bench/$name.sh" ]] && continue
  run "$name" "$program" --benchmark_out="$results/$name.json" --benchmark_out_format=json
done
for script in bench/*.sh; do
  name=$(basename "$script" .sh)
  [[ "$name" =~ $only ]] || continue
  run "$name" bash "$script" "$dir"
done

echo
python3 scripts/bench_table.py "$results"
