// A figure as one row of the table scripts/bench.sh prints (scripts/bench_table.py reads the
// rows off standard output): "ROW", what was measured, the figure, its unit and the goal.
#pragma once

#include <cstdio>

namespace kalmir::bench {

// goal < 0: the row has no goal. Flushed, so that a benchmark ended meanwhile keeps its rows.
inline void TableRow(const char* what, double value, const char* unit, double goal) {
  if (goal < 0)
    std::printf("ROW\t%s\t%.4f\t%s\n", what, value, unit);
  else
    std::printf("ROW\t%s\t%.4f\t%s\t%g\n", what, value, unit, goal);
  std::fflush(stdout);
}

}  // namespace kalmir::bench
