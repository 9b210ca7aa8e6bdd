// The one way a new call travels: a download ends, its new calls go to the end of KALMIR.OPS
// whole or not at all, each is named from the phone book, and every listener hears of it.
//
//   TCallFeed feed(names);            // names: number (cp866) -> comment (cp866), "" for none
//   feed.Listen(windowRefresh);       // one line for each listener, told in this order
//   feed.Listen(outlets);
//   Download(imageBytes, busy, feed); // the feed is the decoder's call sink (call_sink.h)
//
// Every listener is told once for every decoded image: with the calls now in the file, oldest
// first (none when the unit had nothing new, so a window still refreshes), or with the failure
// of the append (how many calls, the kIo number): then none of them is in the file, the unit
// still holds them, and the next download finds them new again. A listener never hears of a
// call that could not be written.
//
// Each call carries its record number in the log, its comment and whether it is late: made
// while nobody listened and taken only now (ExpectLive), told but not as a call that rings now.
// The feed owns none of its listeners; each stays alive while it listens, or Forgets first.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "models/calllog/call_record.h"
#include "models/calllog/call_sink.h"

namespace kalmir {

// One call of a download, as the log now holds it.
struct TFedCall {
  TCallRecord Record;
  TCallRecNo RecNo = 0;  // its record number in the call log
  std::string Comment;   // the phone book's comment (cp866); empty when the book has none
  bool Late = false;
};

// What a download brought.
struct TCallBatch {
  std::vector<TFedCall> Calls;  // in the file, oldest first; none when the append failed
  std::size_t Unwritten = 0;    // the calls an append that failed could not write
  int Error = 0;                // its kIo number; kIoOk (0) when nothing failed
  bool Failed() const { return Error != 0; }
};

class TCallListener {
 public:
  virtual ~TCallListener() = default;
  virtual void DownloadEnded(const TCallBatch& batch) = 0;
};

class TCallFeed : public TCallSink {
 public:
  using TNameLookup = std::function<std::string(std::string_view numberCp866)>;
  static constexpr std::size_t kAllLive = std::numeric_limits<std::size_t>::max();

  explicit TCallFeed(TNameLookup names) : Names_(std::move(names)) {}

  void Listen(TCallListener& listener) { Listeners_.push_back(&listener); }
  void Forget(TCallListener& listener);

  // Of the calls the following downloads bring, the newest `newest` are live, the older ones
  // late.
  void ExpectLive(std::size_t newest) { LiveNewest_ = newest; }

  void AppendCalls(const std::vector<TCallRecord>& calls) override;

  // What the last download brought, as its listeners heard it.
  const TCallBatch& Last() const { return Last_; }

 private:
  TNameLookup Names_;
  std::vector<TCallListener*> Listeners_;
  std::size_t LiveNewest_ = kAllLive;
  TCallBatch Last_;
};

}  // namespace kalmir
