#include "outlets/calls/call_outlets.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "formats/call_date.h"

namespace kalmir {

namespace {

TLocalDate Today() { return LocalDateOf(std::time(nullptr)); }

}  // namespace

TConfigRead ReadDataFolderConfig() {
  char cwd[4096];
  const std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string();
  return ReadOutletConfig(folder + "kalmir.conf");
}

TCallOutlets::TCallOutlets(platform::TEventLoop& loop, const TOutletConfig& config,
                           std::string version, std::string callLog, TCommentLookup commentFor,
                           TOutlets::TLog log)
    : Loop_(loop), Line_(config.Line), CallLog_(callLog) {
  Outlets_ = std::make_unique<TOutlets>(
      loop, config, std::move(version),
      [this, callLog = std::move(callLog),
       commentFor = std::move(commentFor)](std::size_t maxLines) {
        return CallLogLines(callLog, maxLines, Line_, commentFor, Today());
      },
      std::move(log));
}

TCallOutlets::~TCallOutlets() = default;

text::TStatus TCallOutlets::Start() { return Outlets_ ? Outlets_->Start() : text::TStatus(); }

void TCallOutlets::DownloadEnded(const TCallBatch& batch) {
  if (!Outlets_ || batch.Calls.empty()) return;
  const TLocalDate today = Today();
  const std::uint64_t stamp = CallLogStamp(CallLog_);
  for (const TFedCall& call : batch.Calls) Outlets_->NewCall(OutletCallOf(call, today, stamp));
}

text::TStatus TCallOutlets::Apply(const TOutletConfig& config) {
  if (!Outlets_) return {};
  Line_ = config.Line;
  return Outlets_->Apply(config);
}

void TCallOutlets::Stop(std::chrono::milliseconds grace) {
  if (!Outlets_) return;
  // Shared with the callback, which may come after the grace, from the outlets' own end.
  auto done = std::make_shared<bool>(false);
  Outlets_->Stop([done] { *done = true; });
  const auto until = platform::TEventLoop::TClock::now() + grace;
  while (!*done) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - platform::TEventLoop::TClock::now());
    if (left.count() <= 0) break;
    Loop_.RunOnce(static_cast<int>(left.count()));
  }
  Outlets_.reset();
}

}  // namespace kalmir
