// The terminal program as the command line starts it: in the data folder (the current folder
// by then), on the terminal, with the unit on the settings' COM port or on the device given
// for this run, or beside the service that runs in the folder (app/service_viewer.h), or in a
// folder with no unit (app/unitless_viewer.h).
#pragma once

#include <string>

namespace kalmir {

struct TTerminalOptions {
  // The serial device for this run in place of the settings' COM port; the settings file
  // still names its COM port, and the settings dialog still saves the choice.
  std::string Port;
};

// Runs the program to its end; the exit code: platform::kExitUnavailable (69) when the screen
// cannot start (no terminal, an unknown TERM), platform::kExitConfig (78) for a device given
// in a folder with no unit.
int RunTerminalProgram(const TTerminalOptions& options);

}  // namespace kalmir
