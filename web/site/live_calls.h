// The page's live calls: the open event streams (/events) and the new calls told to them.
//
// The owner tells each call once it is in the call log (NewCall: the record, its record
// number, the name as its call log shows it, whether it is late); every open stream gets it
// as one event whose id is the record number, and streams whose peer is gone are dropped
// then. A browser that reconnects sends the last id it saw (Last-Event-ID), and the calls of
// the log after it are sent first (at most kMostResent of the newest of them), so a stream
// misses nothing that was appended while it was away.
//
// Over a collector's lines (NewLineCall) record numbers are each line's own, so an event's id is
// this process's: "<epoch>.<sequence>", the epoch fixed when the site was made. The newest
// kMostResent events are held in memory; a reconnect with an id of this process gets those
// after it, an id of another process (a collector started again) or none gets nothing.
//
// Nothing here wakes the loop: streams sleep in the server until a call comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/calllog/call_record.h"
#include "web/http/web_site.h"
#include "web/site/site_host.h"

namespace kalmir {

inline constexpr std::size_t kMostResent = 1000;

class TLiveCalls {
 public:
  explicit TLiveCalls(const TSiteHost& host);

  // Takes an open stream; lastSeen is the Last-Event-ID the client sent, if any: the calls
  // after it are sent now.
  void Add(std::shared_ptr<TEventStream> stream, std::optional<TCallRecNo> lastSeen);
  // A call now in the log. name is cp866.
  void NewCall(const TCallRecord& call, TCallRecNo record, std::string_view name, bool late);
  // Over a collector's lines: takes an open stream; lastId the Last-Event-ID, if any.
  void AddLines(std::shared_ptr<TEventStream> stream, const std::string* lastId);
  // A call now in the log of the line of code and label (UTF-8); name is cp866.
  void NewLineCall(std::string_view code, std::string_view label, const TCallRecord& call,
                   TCallRecNo record, std::string_view name);
  // The id of the newest event told over the lines (an id of this process even before any).
  std::string LastLineId() const;

  // Streams held (closed ones are dropped at the next call or Add).
  std::size_t Streams() const { return Streams_.size(); }
  void CloseAll();

 private:
  void DropClosed();

  const TSiteHost& Host_;
  std::vector<std::shared_ptr<TEventStream>> Streams_;
  std::string Epoch_;
  std::uint64_t Sequence_ = 0;
  std::deque<std::pair<std::uint64_t, std::string>> Resent_;  // the newest events, oldest first
};

}  // namespace kalmir
