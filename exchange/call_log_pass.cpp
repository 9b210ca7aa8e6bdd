#include "exchange/call_log_pass.h"

#include <algorithm>
#include <bit>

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
  Done = CallCount = 0;
  int rc = File.Open(path);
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
  std::size_t got = 0;
  const int rc = File.Read(kFirstCallRecord + Done, Buffer.data(), want, got);
  if (rc != platform::kIoOk) return rc;
  // A file cut shorter meanwhile ends the pass where it now ends.
  if (got < want) CallCount = Done + static_cast<std::int64_t>(got);
  Done += static_cast<std::int64_t>(got);
  block = std::span<const TCallRecord>(Buffer.data(), got);
  return platform::kIoOk;
}

}  // namespace kalmir
