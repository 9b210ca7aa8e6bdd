#include "app/terminal_program.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "app/caller_app.h"
#include "app/outlet_log_file.h"
#include "app/service_viewer.h"
#include "app/unitless_viewer.h"
#include "models/unitlink/port_timer.h"
#include "platform/process/process_end.h"
#include "platform/runtime/console.h"
#include "platform/runtime/exit_codes.h"
#include "platform/runtime/terminal_restore.h"
#include "platform/serial/pc_io_linux.h"
#include "tv/terminal/terminal_screen.h"

namespace kalmir {

int RunTerminalProgram(const TTerminalOptions& options) {
  // Said on the console before anything else, so that it stands above any later message.
  platform::WarnAboutLocale();
  // SIGHUP, SIGTERM, SIGINT and a lost terminal end the run in order (app/orderly_end.h).
  platform::CatchEndSignals();
  // A folder with no unit, or a service in this folder that owns the port: the program then
  // only views, and no device is so much as looked at.
  std::unique_ptr<TLogViewer> viewer = FindUnitlessViewer();
  if (viewer && !options.Port.empty()) {
    std::fprintf(stderr,
                 "kalmir: kalmir.conf: unit = none: no unit is attached to this folder, so "
                 "--port %s is not opened; start the program without --port to view the "
                 "calls, or set unit = serial\n",
                 options.Port.c_str());
    return platform::kExitConfig;
  }
  if (!viewer) viewer = FindServiceViewer();
  platform::TLinuxPortIOOptions portOptions;
  portOptions.Device = options.Port;
  // The screen is the user's: a lock file disregarded is named in the folder's log file.
  portOptions.Note = [](const std::string& line) { TOutletLogFile().Write(line); };
  platform::TLinuxPortIO ports(portOptions);
  if (!viewer) SetPortIO(&ports);
  try {
    TCallerApp app([] { return std::make_unique<tv::TTerminalScreen>(); }, {}, viewer.get());
    app.Run();
  } catch (const std::exception& e) {
    platform::RestoreTerminal();
    SetPortIO(nullptr);
    std::fprintf(stderr, "kalmir: %s\n", e.what());
    return platform::kExitUnavailable;
  }
  SetPortIO(nullptr);
  return platform::kExitNormal;
}

}  // namespace kalmir
