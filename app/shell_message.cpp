#include "app/shell_message.h"

#include "app/caller_app.h"
#include "platform/runtime/console.h"
#include "tv/base/cp866.h"

namespace kalmir {

std::vector<std::string> ShellMessage() {
  using namespace tv::literals;
  const std::string rule(42, '\xCD');
  const std::string fill(36, ' ');
  return {
      "\xC9" + rule + "\xBB" + fill,
      "\xBA" + std::string("Введите команду EXIT для возврата в KALMIR"_cp) + "\xBA" + fill,
      "\xC8" + rule + "\xBC",
  };
}

void TCallerApp::WriteShellMsg() {
  for (const std::string& s : ShellMessage()) platform::WriteConsole(s);
}

}  // namespace kalmir
