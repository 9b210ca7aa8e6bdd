/*
 * Keeps the open event streams of browsers and sends them new calls as they come. There are two
 * ways in: Add and NewCall serve a single log, where a stream catches up by record number from the
 * log itself; AddLines and NewLineCall serve several lines, where it catches up from a ring of
 * recent events in memory. In both, a stream is sent what it missed before it joins Streams_, so
 * older calls reach it ahead of new ones.
 */
#include "web/site/live_calls.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "models/calllog/call_log_file.h"
#include "platform/runtime/run_error.h"
#include "web/site/site_json.h"
#include "web/site/site_text.h"

namespace kalmir {

// The start time in microseconds marks the ids of this process, so an id from an earlier run does
// not match in AddLines.
TLiveCalls::TLiveCalls(const TSiteHost& host)
    : Host_(host),
      Epoch_(std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count())) {}

// Null entries go too, which lets the send loops that follow use each pointer unchecked.
void TLiveCalls::DropClosed() {
  std::erase_if(Streams_, [](const std::shared_ptr<TEventStream>& s) { return !s || !s->Open(); });
}

void TLiveCalls::Add(std::shared_ptr<TEventStream> stream, std::optional<TCallRecNo> lastSeen) {
  DropClosed();
  if (!stream || !stream->Open()) return;
  if (lastSeen) {
    TCallLogFile log;
    if (log.OpenReadOnly(Host_.CallLogPath) == platform::kIoOk) {
      const TCallRecNo count = log.RecordCount();
      // With 9 last seen and a count of 12, records 10 and 11 are sent. A longer gap is cut to the
      // newest kMostResent.
      TCallRecNo first = std::max<TCallRecNo>(*lastSeen + 1, kFirstCallRecord);
      if (count > first && static_cast<std::size_t>(count - first) > kMostResent)
        first = count - static_cast<TCallRecNo>(kMostResent);
      if (first < count) {
        std::vector<TCallRecord> calls(static_cast<std::size_t>(count - first));
        std::size_t got = 0;
        // If the read fails, nothing is resent, but the stream still joins for new calls.
        if (log.ReadBlock(first, calls, got) == platform::kIoOk) {
          const TLocalDate today = Host_.Today();
          const std::string line = Host_.Line();
          std::string text;
          for (std::size_t k = 0; k < got; ++k) {
            const std::string name =
                Host_.NameFor ? Host_.NameFor(calls[k].Number.View()) : std::string();
            text +=
                CallEvent(calls[k], first + static_cast<TCallRecNo>(k), name, line, today, true);
          }
          if (!text.empty()) stream->Send(text);
        }
      }
    }
  }
  Streams_.push_back(std::move(stream));
}

void TLiveCalls::NewCall(const TCallRecord& call, TCallRecNo record, std::string_view name,
                         bool late) {
  DropClosed();
  if (Streams_.empty()) return;
  const std::string event = CallEvent(call, record, name, Host_.Line(), Host_.Today(), late);
  for (const auto& stream : Streams_) stream->Send(event);
}

std::string TLiveCalls::LastLineId() const { return Epoch_ + "." + std::to_string(Sequence_); }

void TLiveCalls::AddLines(std::shared_ptr<TEventStream> stream, const std::string* lastId) {
  DropClosed();
  if (!stream || !stream->Open()) return;
  const std::string prefix = Epoch_ + ".";
  if (lastId && lastId->starts_with(prefix)) {
    const auto seen = ParseWhole(std::string_view(*lastId).substr(prefix.size()), 0, INT64_MAX);
    // A number above Sequence_ has not been given out yet, so nothing is resent for it.
    if (seen && static_cast<std::uint64_t>(*seen) <= Sequence_) {
      std::string text;
      for (const auto& [sequence, event] : Resent_)
        if (sequence > static_cast<std::uint64_t>(*seen)) text += event;
      if (!text.empty()) stream->Send(text);
    }
  }
  Streams_.push_back(std::move(stream));
}

void TLiveCalls::NewLineCall(std::string_view code, std::string_view label, const TCallRecord& call,
                             TCallRecNo record, std::string_view name) {
  DropClosed();
  // Counted and kept even with no stream open, unlike in NewCall: a page loaded earlier may
  // connect later and ask for this event.
  const std::uint64_t sequence = ++Sequence_;
  std::string event = "id: " + Epoch_ + "." + std::to_string(sequence) + "\nevent: call\ndata: " +
                      SiteCallJson(call, record, name, label, Host_.Today(), false, code) + "\n\n";
  for (const auto& stream : Streams_) stream->Send(event);
  // The event is moved into the ring, so this must come after the sends.
  Resent_.emplace_back(sequence, std::move(event));
  if (Resent_.size() > kMostResent) Resent_.pop_front();
}

void TLiveCalls::CloseAll() {
  // DropClosed has not run here, so a null entry is still possible.
  for (const auto& stream : Streams_)
    if (stream) stream->Close();
  Streams_.clear();
}

}  // namespace kalmir
