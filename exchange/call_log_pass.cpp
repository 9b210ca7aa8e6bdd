#include "exchange/call_log_pass.h"

#include <algorithm>
#include <bit>

#include "exchange/data_folder.h"
#include "exchange/progress_bar.h"
#include "models/calllog/call_log_file.h"
#include "platform/console.h"
#include "platform/run_error.h"

namespace kalmir {

// Records are read into memory as they lie on disk.
static_assert(std::endian::native == std::endian::little);

namespace {

// 64 Ki records, 1.4 MB: few system calls, and little memory however long the log.
constexpr std::size_t kBlockRecords = std::size_t{1} << 16;

}  // namespace

TCallLogPass::TCallLogPass() : File(sizeof(TCallRecord)) {}

int TCallLogPass::Open(const std::string& path) {
  FileName = path;
  Done = CallCount = 0;
  int rc = File.ResetReadOnly(path);
  if (rc != platform::kIoOk) return rc;
  platform::TRecordNo records = 0;
  rc = File.Size(records);
  if (rc != platform::kIoOk) return rc;
  CallCount = std::max<std::int64_t>(0, records - kFirstCallRecord);
  Buffer.resize(static_cast<std::size_t>(std::min<std::int64_t>(CallCount, kBlockRecords)));
  return platform::kIoOk;
}

int TCallLogPass::Next(std::span<const TCallRecord>& block, std::int64_t& first_n) {
  block = {};
  first_n = Done + 1;
  const std::int64_t left = CallCount - Done;
  if (left <= 0) return platform::kIoOk;
  const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kBlockRecords));
  platform::TRecordNo got = 0;
  int rc = File.Seek(kFirstCallRecord + Done);
  if (rc == platform::kIoOk)
    rc = File.ReadBlock(Buffer.data(), static_cast<platform::TRecordNo>(want), got);
  if (rc != platform::kIoOk) return rc;
  // A file cut shorter meanwhile ends the pass where it now ends.
  if (static_cast<std::size_t>(got) < want) CallCount = Done + static_cast<std::int64_t>(got);
  Done += static_cast<std::int64_t>(got);
  block = std::span<const TCallRecord>(Buffer.data(), static_cast<std::size_t>(got));
  return platform::kIoOk;
}

int OpenFolderLog(const std::string& folder, const TExchangeConsole& console, TCallLogPass& log) {
  const std::string name = InFolder(folder, kCallLogFileName);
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
