// One pass over the calls of a call log file, in file order, a block of records at a time: the
// reading side of an export and of the statistics, for logs of millions of calls.
//
// The calls are the records from 2 on (the first two are the file's leading records, which
// the call log window never shows either), and call n is record n + 1, as the window numbers
// them. The number of calls is fixed when the file is opened: calls appended meanwhile (a
// service fetching from the unit) are left for the next pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/exchange_console.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "platform/record_file.h"

namespace kalmir {

class TCallLogPass {
 public:
  TCallLogPass();

  // Opens the file read-only; an I/O error number, kIoOk on success.
  int Open(const std::string& path);
  // The calls the pass goes through.
  std::int64_t Calls() const { return CallCount; }
  // The file's name as it was opened.
  const std::string& Name() const { return FileName; }

  // The next block of calls into block, the first of them call first_n; an empty block at the
  // end. An I/O error number (a read that failed), kIoOk otherwise.
  int Next(std::span<const TCallRecord>& block, std::int64_t& first_n);

 private:
  platform::TRecordFile File;
  std::string FileName;
  std::vector<TCallRecord> Buffer;
  std::int64_t CallCount = 0;
  std::int64_t Done = 0;  // calls handed out
};

// Opens the call log of a data folder for log; 0, or exit code 1 with the message on the
// console.
int OpenFolderLog(const std::string& folder, const TExchangeConsole& console, TCallLogPass& log);

// Hands every block of the pass to each (the block and the number of its first call) while a
// progress bar named what shows how far it is; each gives 0 to go on, or an exit code that
// ends the pass. 0 at the end, a failed read with its message and I/O error number, or what
// each gave.
int PassCalls(TCallLogPass& log, const TExchangeConsole& console, std::string_view what,
              const std::function<int(std::span<const TCallRecord>, std::int64_t)>& each);

}  // namespace kalmir
