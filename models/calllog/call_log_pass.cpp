#include "models/calllog/call_log_pass.h"

#include <algorithm>

#include "platform/files/record_file.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

int TCallLogPass::Open(std::string_view path, std::size_t blockRecords) {
  FileName = std::string(path);
  Log = &Own;
  Done = CallCount = 0;
  if (Own.IsOpen()) Own.Close();
  const int rc = Own.OpenReadOnly(path);
  if (rc != platform::kIoOk) return rc;
  return Begin(blockRecords);
}

int TCallLogPass::Start(TCallLogFile& log, std::size_t blockRecords) {
  FileName.clear();
  Log = &log;
  Done = CallCount = 0;
  return Begin(blockRecords);
}

int TCallLogPass::Begin(std::size_t blockRecords) {
  std::int64_t records = 0;
  const int rc = Log->Records(records);
  if (rc != platform::kIoOk) return rc;
  CallCount = std::max<std::int64_t>(0, records - kFirstCallRecord);
  BlockRecords = std::max<std::size_t>(1, blockRecords);
  return platform::kIoOk;
}

void TCallLogPass::KeepLast(std::int64_t calls) {
  Done = std::max(Done, CallCount - std::max<std::int64_t>(0, calls));
}

int TCallLogPass::Next(std::span<const TCallRecord>& block, std::int64_t& first_n) {
  block = {};
  first_n = Done + 1;
  const std::int64_t left = CallCount - Done;
  if (left <= 0) return platform::kIoOk;
  const auto want = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(BlockRecords)));
  if (Buffer.size() < want) Buffer.resize(want);
  std::size_t got = 0;
  const int rc = Log->ReadBlock(kFirstCallRecord + Done, std::span(Buffer.data(), want), got);
  if (rc != platform::kIoOk) return rc;
  if (got < want) CallCount = Done + static_cast<std::int64_t>(got);
  Done += static_cast<std::int64_t>(got);
  block = std::span<const TCallRecord>(Buffer.data(), got);
  return platform::kIoOk;
}

}  // namespace kalmir
