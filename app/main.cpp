// KALMIR: the caller-ID program. No command-line arguments and no environment variables of
// its own: everything it needs is in the current folder.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/caller_app.h"
#include "models/unitlink/port_timer.h"
#include "platform/console.h"
#include "platform/pc_io_linux.h"
#include "platform/process_end.h"
#include "platform/terminal_restore.h"
#include "tv/terminal/terminal_screen.h"

int main() {
  // SIGHUP, SIGTERM, SIGINT and a lost terminal end the run in order (app/orderly_end.h).
  platform::CatchEndSignals();
  platform::TLinuxPortIO ports;
  kalmir::SetPortIO(&ports);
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
