// The page's live calls: the open event streams (/events) and the new calls told to them.
//
// The owner tells each call once it is in the call log (NewCall: the record, its record
// number, the name as its call log shows it, whether it is late); every open stream gets it
// as one event whose id is the record number, and streams whose peer is gone are dropped
// then. A browser that reconnects sends the last id it saw (Last-Event-ID), and the calls of
// the log after it are sent first (at most kMostResent of the newest of them), so a stream
// misses nothing that was appended while it was away.
//
// Nothing here wakes the loop: streams sleep in the server until a call comes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "models/calllog/call_record.h"
#include "web/http/web_site.h"
#include "web/site/site_host.h"

namespace kalmir {

inline constexpr std::size_t kMostResent = 1000;

class TLiveCalls {
 public:
  explicit TLiveCalls(const TSiteHost& host) : Host_(host) {}

  // Takes an open stream; lastSeen is the Last-Event-ID the client sent, if any: the calls
  // after it are sent now.
  void Add(std::shared_ptr<TEventStream> stream, std::optional<TCallRecNo> lastSeen);
  // A call now in the log. name is cp866.
  void NewCall(const TCallRecord& call, TCallRecNo record, std::string_view name, bool late);
  // Streams held (closed ones are dropped at the next call or Add).
  std::size_t Streams() const { return Streams_.size(); }
  void CloseAll();

 private:
  void DropClosed();

  const TSiteHost& Host_;
  std::vector<std::shared_ptr<TEventStream>> Streams_;
};

}  // namespace kalmir
