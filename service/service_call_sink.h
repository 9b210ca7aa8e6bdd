// The service's call sink: the new calls of an image go to the end of KALMIR.OPS all at once or
// not at all, then each is logged and handed to the outlets, marked late unless it is one of
// the newest the owner expects to be live (ExpectLive: the call the unit just announced, or
// none when the fetch catches up with calls made while nobody listened).
//
// The service must outlive a full disk: the call log's AppendWhole takes back a write that fails
// or comes up short (no partial record stays), the failure is logged, and nothing is told. The
// calls stay in the unit, so the next download finds them new again.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include "models/calllog/call_sink.h"
#include "models/phonebook/book_names.h"
#include "service/service_log.h"

namespace kalmir {

class TServiceCallSink : public TCallSink {
 public:
  // Told once for each call that is in the file, with its comment (cp866) and whether it is
  // late.
  using TAppended =
      std::function<void(const TCallRecord& call, std::string_view comment, bool late)>;
  static constexpr std::size_t kAllLive = std::numeric_limits<std::size_t>::max();

  TServiceCallSink(const TServiceLog& log, TBookNames& names, TAppended appended)
      : Log_(log), Names_(names), Appended_(std::move(appended)) {}

  void AppendCalls(const std::vector<TCallRecord>& calls) override;

  // Of the calls the following appends bring, the newest `newest` are live, the older ones late.
  void ExpectLive(std::size_t newest) { LiveNewest_ = newest; }

  // How the last AppendCalls went: the calls it was given, and whether they are in the file.
  int LastCount() const { return LastCount_; }
  bool LastFailed() const { return LastFailed_; }

 private:
  const TServiceLog& Log_;
  TBookNames& Names_;
  TAppended Appended_;
  std::size_t LiveNewest_ = kAllLive;
  int LastCount_ = 0;
  bool LastFailed_ = false;
};

}  // namespace kalmir
