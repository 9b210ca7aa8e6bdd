// Why a serial port could not be had, as a value that travels up to whoever tells the user:
// the program's message box (Russian) or a console tool's error line (English). The facts
// are gathered where the open failed (serial_device.h, device_lock.h); the texts are made
// here, in one place, so every front-end says the same thing about the same failure.
//
// The Russian text is UTF-8 like every literal in the source; the caller turns it into code
// page 866 for the screen (text::Cp866FromUtf8) or writes it through the console, which
// converts for the terminal. It uses only ASCII and Cyrillic, which code page 866 holds.
#pragma once

#include <string>

namespace platform {

enum class TPortProblemKind {
  None,          // the port is open, or nothing has been tried
  NoDevice,      // nothing at the path looked for, or the device went away
  NoPermission,  // the device is there, but this user may not open it
  Busy,          // another program holds it
  NotSerial,     // it opens, but is not a terminal device
  Failed,        // anything else; Error and Detail say what
};

struct TPortProblem {
  TPortProblemKind Kind = TPortProblemKind::None;

  // The device the reason is about: the resolved path when there was one, else the path that
  // was looked for last (the fallback /dev/ttySn, a dangling link's target, a given path).
  std::string Device;
  // The COMn name looked for in the data folder, as it was looked for ("./COM2"); empty when
  // a device path was given instead.
  std::string Link;
  bool LinkFound = false;  // Link exists (and so was used rather than the fallback)
  std::string LinkTarget;  // what Link points to, when it is a symbolic link
  bool Dangling = false;   // NoDevice: Link is a symbolic link to nothing
  bool LineLost = false;   // NoDevice: the device was open and went away (hang-up, unplugged)

  // NoPermission: who owns the device and who asked.
  std::string Owner, Group, User;
  bool GroupMayUse = false;      // members of Group may read and write the device
  bool UserInGroup = false;      // the user database lists User in Group
  bool SessionHasGroup = false;  // and this process already carries it (logged in since)

  // Busy: the holder, where it could be found; 0 and empty when not.
  int HolderPid = 0;
  std::string HolderName;

  // The errno behind the failure, when there was one, and for Failed what failed.
  int Error = 0;
  std::string Detail;

  explicit operator bool() const { return Kind != TPortProblemKind::None; }
};

// One English line without a line end, naming the device and what to do, for console tools
// ("kalmir-unitsim: " + line). Empty for Kind None.
std::string PortProblemLine(const TPortProblem& problem);

// The same in short Russian sentences for the program's message box, UTF-8. Empty for None.
std::string PortProblemMessage(const TPortProblem& problem);

}  // namespace platform
