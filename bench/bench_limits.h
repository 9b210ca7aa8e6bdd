// The process limits a benchmark raises for what it measures; a program it starts inherits
// them.
#pragma once

#include <sys/resource.h>

#include <algorithm>

namespace kalmir::bench {

// At least want open descriptors (a connection each), as far as the hard limit allows.
inline void RaiseDescriptorLimit(rlim_t want) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur >= want) return;
  limit.rlim_cur = std::min(want, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace kalmir::bench
