#include "views/calllog/call_log_open_failure.h"

#include <cstdlib>

#include "models/calllog/call_log_file.h"
#include "platform/files/replace_file.h"
#include "platform/runtime/console.h"
#include "platform/runtime/terminal_restore.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

void FailOpenCallLog(std::string_view log) {
  using namespace tv::literals;
  tv::MessageBox("Не могу открыть файл KALMIR.OPS !!!"_cp, tv::mfError | tv::mfOKButton);
  platform::RestoreTerminal();
  if (!platform::StampOf(log).Exists) platform::WriteMissingFileHint();
  std::exit(platform::kExitFileMissing);
}

}  // namespace kalmir
