// Every exit code a kalmir process ends with, for all its commands, in one place so that one
// number never gets two meanings. Where a code has a meaning in <sysexits.h> it is that one,
// under that name; a shell, systemd and scripts read them alike.
//
//   0        the command did what it was asked; the service ended by SIGTERM or SIGINT (or
//            by the kernel's SIGHUP for its terminal)
//   1        a file the program needs could not be opened (settings, call log, phone book),
//            or the data folder cannot be entered
//   3        kalmir status: no service runs in the folder, as systemctl status says of a unit
//            that is not active
//   64..78   <sysexits.h>, below
//   2..162   the number of a run-time I/O error (run_error.h) of the terminal program or a data
//            command, once a file was open
//   129..    ended from outside: 128 + the signal (process_end.h)
#pragma once

#include <sysexits.h>

namespace platform {

inline constexpr int kExitNormal = EX_OK;
inline constexpr int kExitFileMissing = 1;
inline constexpr int kExitNoService = 3;
// A command line that does not parse, or a kalmir.conf key given on it with a bad value.
inline constexpr int kExitUsage = EX_USAGE;
// An input refused as a whole (an import file that is not text, not UTF-8, too large or
// broken; a phone book too large to write back whole).
inline constexpr int kExitDataError = EX_DATAERR;
// What is needed is not there or is taken: no terminal or an unknown TERM for the screen,
// another service running in the folder, a service that does not answer kalmir status.
inline constexpr int kExitUnavailable = EX_UNAVAILABLE;
// What answered on kalmir.sock does not speak the service's protocol.
inline constexpr int kExitProtocol = EX_PROTOCOL;
// This user may not use kalmir.sock.
inline constexpr int kExitNoPermission = EX_NOPERM;
// A bad kalmir.conf.
inline constexpr int kExitConfig = EX_CONFIG;

// The exit code of an orderly end for signal: 128 + signal, as a shell reports a process that
// the signal ended (129 for SIGHUP, and so for a terminal that went away).
constexpr int EndExitCode(int signal) { return 128 + signal; }

}  // namespace platform
