#include "exchange/pass_calls.h"

#include "exchange/progress_bar.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

int OpenFolderLog(const TDataFolder& folder, const TExchangeConsole& console, TCallLogPass& log) {
  const std::string& name = folder.CallLog;
  const int rc = log.Open(name);
  if (rc == platform::kIoOk) return 0;
  return Fail(console, platform::kExitFileMissing,
              "cannot open " + name + ": " + platform::IoErrorText(rc));
}

int PassCalls(TCallLogPass& log, const TExchangeConsole& console, std::string_view what,
              const std::function<int(std::span<const TCallRecord>, std::int64_t)>& each) {
  TProgressBar progress(console, std::string(what), log.Calls());
  std::span<const TCallRecord> block;
  std::int64_t first = 0;
  for (;;) {
    if (const int rc = log.Next(block, first); rc != platform::kIoOk)
      return Fail(console, rc, "cannot read " + log.Name() + ": " + platform::IoErrorText(rc));
    if (block.empty()) return 0;
    if (const int stop = each(block, first)) return stop;
    progress.Update(first - 1 + static_cast<std::int64_t>(block.size()));
  }
}

}  // namespace kalmir
