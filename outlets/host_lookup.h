// A broker's name looked up on a thread of its own, so a resolver that takes its time (a DNS
// server that is down, an mDNS name whose host is off) never holds up the loop, which goes on
// serving its other watches (the NCID feed, the web page). The answer comes on the loop. An
// address given as such is the answer at once, with no thread.
//
// The thread keeps its lookup alive until it is done, also when the THostLookup has gone or
// was cancelled meanwhile: its answer is then dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/event_loop.h"

namespace kalmir {

struct THostAddresses {
  std::vector<std::string> Addresses;  // numeric, in the resolver's order; empty on failure
  std::string Error;                   // "cannot look up HOST: why" when there are none
};

class THostLookup {
 public:
  using TDone = std::function<void(THostAddresses)>;

  explicit THostLookup(platform::TEventLoop& loop) : Loop_(loop) {}
  ~THostLookup() { Cancel(); }
  THostLookup(const THostLookup&) = delete;
  THostLookup& operator=(const THostLookup&) = delete;

  // Looks host up for a TCP connection to port; done is called once, from the loop (or at once
  // for an address, or when no thread can be had), unless Cancel comes first.
  void Start(const std::string& host, int port, TDone done);
  void Cancel();

 private:
  struct TRun;
  platform::TEventLoop& Loop_;
  std::shared_ptr<TRun> Run_;
  platform::TEventLoop::THandle Watch_ = 0;
  TDone Done_;
};

}  // namespace kalmir
