#include "models/calllog/call_log_file.h"

#include <bit>
#include <limits>

#include "platform/runtime/run_error.h"

namespace kalmir {

// Records are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

TCallLogFile CallLogFile;

TCallLogFile::TCallLogFile() : File(sizeof(TCallRecord)) {}

int TCallLogFile::Open(std::string_view path) { return File.Reset(path); }

int TCallLogFile::OpenReadOnly(std::string_view path) { return File.ResetReadOnly(path); }

int TCallLogFile::Records(std::int64_t& count) const {
  platform::TRecordNo records = 0;
  const int rc = File.Size(records);
  count = rc == platform::kIoOk ? records : 0;
  return rc;
}

int TCallLogFile::ReadBlock(std::int64_t first, std::span<TCallRecord> records, std::size_t& got) {
  got = 0;
  platform::TRecordNo n = 0;
  int rc = File.Seek(first);
  if (rc == platform::kIoOk)
    rc = File.ReadBlock(records.data(), static_cast<platform::TRecordNo>(records.size()), n);
  if (rc == platform::kIoOk) got = static_cast<std::size_t>(n);
  return rc;
}

void TCallLogFile::Close() {
  // Closing a log that never opened is nothing to report: the view's destructor may run
  // after a failed start.
  if (File.IsOpen()) platform::CheckedClose(File);
}

TCallRecNo TCallLogFile::RecordCount() const {
  const platform::TRecordNo count = platform::CheckedSize(File);
  // Past two thousand million calls the records beyond stay out of reach, but the numbers
  // that are shown never turn negative.
  constexpr platform::TRecordNo kMost = std::numeric_limits<TCallRecNo>::max();
  return static_cast<TCallRecNo>(count < kMost ? count : kMost);
}

TCallRecord TCallLogFile::ReadRecord(TCallRecNo n) {
  TCallRecord rec;
  platform::CheckedSeek(File, n);
  platform::CheckedRead(File, &rec);
  return rec;
}

void TCallLogFile::ReadRecords(TCallRecNo first, std::span<TCallRecord> records) {
  platform::CheckedSeek(File, first);
  platform::CheckedReadRecords(File, records.data(), records.size());
}

void TCallLogFile::AppendRecord(const TCallRecord& rec) {
  // The true size, not RecordCount(): an append always goes at the end.
  platform::CheckedSeek(File, platform::CheckedSize(File));
  platform::CheckedWrite(File, &rec);
}

int TCallLogFile::AppendWhole(const std::vector<TCallRecord>& records) {
  if (records.empty()) return platform::kIoOk;
  platform::TRecordNo end = 0;
  int rc = File.Size(end);
  if (rc == platform::kIoOk) rc = File.Seek(end);
  if (rc != platform::kIoOk) return rc;
  rc = File.WriteBlock(records.data(), static_cast<platform::TRecordNo>(records.size()));
  // Calls only the unit still holds are worth the wait for the disk.
  if (rc == platform::kIoOk) rc = File.Sync();
  // Shrinking a file needs no room, so this works on a full disk too.
  if (rc != platform::kIoOk) File.Truncate(end);
  return rc;
}

bool OpenCallLog(std::string_view path, bool readOnlyIfRefused) {
  int code = CallLogFile.Open(path);
  if (code == platform::kIoAccessDenied && readOnlyIfRefused) code = CallLogFile.OpenReadOnly(path);
  return code == platform::kIoOk;
}

}  // namespace kalmir
