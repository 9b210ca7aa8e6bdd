#include "web/site/live_calls.h"

#include <algorithm>
#include <string>

#include "models/calllog/call_log_file.h"
#include "platform/runtime/run_error.h"
#include "web/site/site_json.h"

namespace kalmir {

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
      TCallRecNo first = std::max<TCallRecNo>(*lastSeen + 1, kFirstCallRecord);
      if (count > first && static_cast<std::size_t>(count - first) > kMostResent)
        first = count - static_cast<TCallRecNo>(kMostResent);
      if (first < count) {
        std::vector<TCallRecord> calls(static_cast<std::size_t>(count - first));
        std::size_t got = 0;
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

void TLiveCalls::CloseAll() {
  for (const auto& stream : Streams_)
    if (stream) stream->Close();
  Streams_.clear();
}

}  // namespace kalmir
