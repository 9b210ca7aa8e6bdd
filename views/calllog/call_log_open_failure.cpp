#include "views/calllog/call_log_open_failure.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/terminal_restore.h"
#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"

namespace kalmir {

void FailOpenCallLog() {
  using namespace tv::literals;
  tv::MessageBox("Не могу открыть файл KALMIR.OPS !!!"_cp, tv::mfError | tv::mfOKButton);
  platform::RestoreTerminal();
  std::exit(platform::kExitFileMissing);
}

}  // namespace kalmir
