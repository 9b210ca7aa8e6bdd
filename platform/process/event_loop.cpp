#include "platform/process/event_loop.h"

#include <cerrno>
#include <climits>

namespace platform {

TEventLoop::THandle TEventLoop::Watch(int fd, short events, TFdHandler handler) {
  const THandle h = Next_++;
  Watches_.emplace(h, TWatch{fd, events, std::move(handler)});
  return h;
}

void TEventLoop::SetEvents(THandle watch, short events) {
  if (auto it = Watches_.find(watch); it != Watches_.end()) it->second.Events = events;
}

void TEventLoop::Unwatch(THandle watch) { Watches_.erase(watch); }

TEventLoop::THandle TEventLoop::At(TClock::time_point when, TTimerHandler handler) {
  const THandle h = Next_++;
  Timers_.emplace(std::make_pair(when, h), std::move(handler));
  TimerDue_.emplace(h, when);
  return h;
}

TEventLoop::THandle TEventLoop::After(TClock::duration delay, TTimerHandler handler) {
  return At(TClock::now() + delay, std::move(handler));
}

void TEventLoop::Cancel(THandle timer) {
  auto it = TimerDue_.find(timer);
  if (it == TimerDue_.end()) return;
  Timers_.erase(std::make_pair(it->second, timer));
  TimerDue_.erase(it);
}

TEventLoop::TClock::time_point TEventLoop::NextDeadline() const {
  return Timers_.empty() ? TClock::time_point::max() : Timers_.begin()->first.first;
}

std::size_t TEventLoop::AddPollFds(std::vector<pollfd>& fds) const {
  const std::size_t first = fds.size();
  PollOrder_.clear();
  for (const auto& [h, w] : Watches_) {
    fds.push_back(pollfd{w.Fd, w.Events, 0});
    PollOrder_.push_back(h);
  }
  return first;
}

int TEventLoop::TimeoutMs(int hostTimeoutMs) const {
  if (Timers_.empty()) return hostTimeoutMs;
  const auto left = NextDeadline() - TClock::now();
  if (left <= TClock::duration::zero()) return 0;
  // Rounded up: waking a little late is harmless, waking early costs a second wake-up.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  const int mine = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  return hostTimeoutMs < 0 ? mine : std::min(hostTimeoutMs, mine);
}

bool TEventLoop::Dispatch(const pollfd* ours, std::size_t count) {
  bool ran = false;
  // A handler may wait again and so redo AddPollFds; this round keeps its own copy.
  const std::vector<THandle> order = PollOrder_;
  for (std::size_t i = 0; i < count && i < order.size(); ++i) {
    if (ours[i].revents == 0) continue;
    auto it = Watches_.find(order[i]);
    if (it == Watches_.end()) continue;  // removed earlier in this round
    // A copy, since the handler may unwatch itself and so destroy the stored one.
    TFdHandler handler = it->second.Handler;
    handler(ours[i].revents);
    ran = true;
  }
  // Timers armed by these handlers for "now" run in this round too; that cannot loop for
  // ever unless a handler keeps arming a timer that is already due.
  const auto now = TClock::now();
  while (!Timers_.empty() && Timers_.begin()->first.first <= now) {
    auto node = Timers_.extract(Timers_.begin());
    TimerDue_.erase(node.key().second);
    node.mapped()();
    ran = true;
  }
  return ran;
}

bool TEventLoop::RunOnce(int timeoutMs) {
  const int timeout = TimeoutMs(timeoutMs);
  if (timeout < 0 && Watches_.empty()) return false;
  std::vector<pollfd> fds;
  AddPollFds(fds);
  const int ready = poll(fds.data(), fds.size(), timeout);
  if (ready < 0) {
    if (errno == EINTR) return false;
    // Only a broken poll set (EFAULT, EINVAL, ENOMEM) gets here; the timers can still run.
    return Dispatch(fds.data(), 0);
  }
  return Dispatch(fds.data(), ready > 0 ? fds.size() : 0);
}

}  // namespace platform
