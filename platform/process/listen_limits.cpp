#include "platform/process/listen_limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

std::size_t Claimed = 0;

}  // namespace

std::size_t OpenFileLimit(std::size_t need) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < need && limit.rlim_cur < limit.rlim_max) {
    // Only as far as needed: the programs the process starts inherit the soft limit, and some
    // of them walk every descriptor number below it. A service's system-call filter may refuse
    // this; the soft limit then is what there is.
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(need), limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(limit.rlim_cur);
}

TDescriptorClaim::TDescriptorClaim(std::size_t wanted)
    : Limit_(OpenFileLimit(kReservedDescriptors + Claimed + wanted)) {
  if (Limit_ == 0) {
    Granted_ = wanted;
    return;
  }
  const std::size_t budget = Limit_ > kReservedDescriptors ? Limit_ - kReservedDescriptors : 0;
  const std::size_t left = budget > Claimed ? budget - Claimed : 0;
  Granted_ = std::min(wanted, left);
  Claimed += Granted_;
}

TDescriptorClaim::~TDescriptorClaim() {
  if (Limit_ != 0) Claimed -= std::min(Claimed, Granted_);
}

TAcceptRest::TAcceptRest(TEventLoop& loop, std::string what, TLog log,
                         TEventLoop::TClock::duration rest)
    : Loop_(loop), What_(std::move(what)), Log_(std::move(log)), Rest_(rest) {}

TAcceptRest::~TAcceptRest() {
  if (Timer_) Loop_.Cancel(Timer_);
}

bool TAcceptRest::Shortage(int error, TEventLoop::THandle watch) {
  if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return false;
  if (Timer_) return true;
  if (Log_) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Rest_).count();
    Log_(What_ + ": " + std::strerror(error) + "; trying again in " +
         (ms == 1000 ? std::string("a second") : std::to_string(ms) + " ms"));
  }
  Loop_.SetEvents(watch, 0);
  Timer_ = Loop_.After(Rest_, [this, watch] {
    Timer_ = 0;
    Loop_.SetEvents(watch, POLLIN);
  });
  return true;
}

}  // namespace platform
