// The one place a process sleeps: the descriptors it waits on and the deadlines it keeps.
//
// A program that is idle must be asleep in the kernel, not waking on a timer to look around.
// Everything that can wake it registers here: a descriptor with the events it waits for (the
// serial line, a listening socket, a client, a pipe that a signal handler writes to), or a
// deadline that really exists (a download's time-out, a beep's next tone, a reconnect back-off).
// With nothing due, the wait has no time-out at all.
//
// Two ways to drive it:
//   - standalone (a service without a screen): call RunOnce in a loop;
//   - hosted (the terminal screen, which polls the terminal itself): the host appends
//     AddPollFds to its own poll set, caps its time-out with TimeoutMs, and after its poll
//     calls Dispatch with the same set.
//
// Handlers run on the caller's thread, from RunOnce or Dispatch. A handler may watch, unwatch,
// arm and cancel freely, also its own registration, and may even wait again (a modal dialog
// opened from a handler runs its own loop through the same object): a registration removed
// before its turn in the current round is not called, one added during a round is called from
// the next round on. Single-threaded.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace platform {

class TEventLoop {
 public:
  using TClock = std::chrono::steady_clock;
  using TFdHandler = std::function<void(short revents)>;
  using TTimerHandler = std::function<void()>;
  // Names one registration; 0 is never given out, so it can mean "none".
  using THandle = uint64_t;

  // Wakes on `events` (POLLIN, POLLOUT, ...) of fd; POLLHUP, POLLERR and POLLNVAL are always
  // reported. A descriptor may be watched more than once (each registration is called).
  THandle Watch(int fd, short events, TFdHandler handler);
  // Changes what a watch waits for; 0 keeps it registered but asleep (errors still wake it).
  void SetEvents(THandle watch, short events);
  void Unwatch(THandle watch);

  THandle At(TClock::time_point when, TTimerHandler handler);
  THandle After(TClock::duration delay, TTimerHandler handler);
  // Cancelling a timer that has fired or was never armed does nothing.
  void Cancel(THandle timer);

  // Hosted use. AddPollFds appends one pollfd per watch and returns the index of the first;
  // TimeoutMs is the host's own time-out (-1: none) shortened to the next deadline, rounded up
  // so the deadline has passed when the wait ends. After the poll, Dispatch is given the
  // entries AddPollFds appended (fds.data() + first, in the same order) and runs the handlers
  // of those the poll found ready, then every timer that is due; true when any handler ran.
  std::size_t AddPollFds(std::vector<pollfd>& fds) const;
  int TimeoutMs(int hostTimeoutMs) const;
  bool Dispatch(const pollfd* ours, std::size_t count);

  // Standalone use: one wait of at most timeoutMs (-1: until something happens) and the
  // handlers of what happened. An interrupted wait (a signal) returns false at once. With
  // nothing registered and no time-out it would sleep for ever, so it returns false instead.
  bool RunOnce(int timeoutMs = -1);

  bool HasTimers() const { return !Timers_.empty(); }
  // The earliest deadline, or TClock::time_point::max() when none is armed.
  TClock::time_point NextDeadline() const;

 private:
  struct TWatch {
    int Fd;
    short Events;
    TFdHandler Handler;
  };
  THandle Next_ = 1;
  std::map<THandle, TWatch> Watches_;
  std::map<std::pair<TClock::time_point, THandle>, TTimerHandler> Timers_;
  std::map<THandle, TClock::time_point> TimerDue_;
  // The watches behind the last AddPollFds, in order, so Dispatch can tell which pollfd is
  // whose even when a descriptor is watched twice.
  mutable std::vector<THandle> PollOrder_;
};

}  // namespace platform
