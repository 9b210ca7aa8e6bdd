// One pass over the calls of a call log, in file order, a block of records at a time: the one
// way the log's calls are read in bulk (the search by mask, an export, the statistics, the
// NCID feed's start-up log), for logs of millions of calls.
//
// The calls are the records from kFirstCallRecord on, and call n is record n + 1, as the
// window numbers them. The number of calls is fixed when the pass starts: calls appended
// meanwhile (a service fetching from the unit) are left for the next pass. A file cut shorter
// meanwhile ends the pass where it now ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"

namespace kalmir {

// 64 Ki records, 1.4 MB: few system calls, and little memory however long the log.
inline constexpr std::size_t kCallLogPassBlock = std::size_t{1} << 16;

class TCallLogPass {
 public:
  // Opens the file at path read-only and starts at its first call; an I/O error number, kIoOk
  // on success. blockRecords (at least 1) is the most one read takes.
  int Open(std::string_view path, std::size_t blockRecords = kCallLogPassBlock);
  // Starts a pass over a log someone else holds open (the program's CallLogFile), which must
  // stay open while the pass runs; an I/O error number, kIoOk on success.
  int Start(TCallLogFile& log, std::size_t blockRecords = kCallLogPassBlock);
  // Skips the calls before the last calls of the pass.
  void KeepLast(std::int64_t calls);

  // The calls the pass goes through.
  std::int64_t Calls() const { return CallCount; }
  // The file's name as it was opened; empty for a pass over a log held elsewhere.
  const std::string& Name() const { return FileName; }

  // The next block of calls into block, the first of them call first_n; an empty block at the
  // end. An I/O error number (a read that failed), kIoOk otherwise.
  int Next(std::span<const TCallRecord>& block, std::int64_t& first_n);

 private:
  int Begin(std::size_t blockRecords);

  TCallLogFile Own;
  TCallLogFile* Log = &Own;
  std::string FileName;
  std::vector<TCallRecord> Buffer;
  std::size_t BlockRecords = kCallLogPassBlock;
  std::int64_t CallCount = 0;
  std::int64_t Done = 0;  // calls handed out or skipped
};

}  // namespace kalmir
