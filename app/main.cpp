// KALMIR: the caller-ID program. No command-line arguments and no environment variables of
// its own: everything it needs is in the current folder.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/caller_app.h"
#include "models/unitlink/port_timer.h"
#include "platform/console.h"
#include "platform/pc_io_linux.h"
#include "platform/terminal_restore.h"
#include "tv/terminal/terminal_screen.h"

int main() {
  platform::TLinuxPortIO ports;
  kalmir::SetPortIO(&ports);
  // Said on the console before anything else, so that it stands above any later message.
  platform::WarnAboutLocale();
  try {
    kalmir::TCallerApp app([] { return std::make_unique<tv::TTerminalScreen>(); });
    app.Run();
  } catch (const std::exception& e) {
    platform::RestoreTerminal();
    std::fprintf(stderr, "kalmir: %s\n", e.what());
    return 2;
  }
  kalmir::SetPortIO(nullptr);
  return platform::kExitNormal;
}
