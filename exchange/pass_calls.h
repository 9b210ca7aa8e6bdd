// The data commands' pass over the call log of a data folder (models/calllog/call_log_pass.h):
// its failures as messages and exit codes on the console, and a progress bar while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange_console.h"
#include "models/calllog/call_log_pass.h"
#include "models/calllog/call_record.h"
#include "models/datafolder/data_folder.h"

namespace kalmir {

// Opens the call log of a data folder for log; 0, or exit code 1 with the message on the
// console.
int OpenFolderLog(const TDataFolder& folder, const TExchangeConsole& console, TCallLogPass& log);

// Hands every block of the pass to each (the block and the number of its first call) while a
// progress bar named what shows how far it is; each gives 0 to go on, or an exit code that
// ends the pass. 0 at the end, a failed read with its message and I/O error number, or what
// each gave.
int PassCalls(TCallLogPass& log, const TExchangeConsole& console, std::string_view what,
              const std::function<int(std::span<const TCallRecord>, std::int64_t)>& each);

}  // namespace kalmir
