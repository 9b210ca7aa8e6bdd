// The answer to a call log that cannot be opened at start-up, given by the call log view that
// opens it: the message box "Не могу открыть файл KALMIR.OPS !!!", then the terminal is given
// back, a missing file is followed on the console by the command that writes the missing files
// of the folder, and the program ends with exit code 1. Needs the application to be up, for
// the box.
#pragma once

#include <string_view>

#include "models/calllog/call_log_file.h"

namespace kalmir {

// log: the file that could not be opened.
[[noreturn]] void FailOpenCallLog(std::string_view log = kCallLogFileName);

}  // namespace kalmir
