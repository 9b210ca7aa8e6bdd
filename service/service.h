// kalmir serve: the caller-ID unit's port owned by a process without a screen, for a machine
// that logs every call around the clock.
//
// In the data folder (the current folder when it runs): reads kalmir.conf (a bad value ends it
// with EX_CONFIG before anything else is touched), the settings, opens the call log, reads the
// phone book for names, announces itself on kalmir.sock, starts the outlets, takes the port
// the way the terminal program does (or the device given for the run) and programs it, drops
// one stale byte, fetches at once whatever the settings say (catching up), and then sleeps
// until the unit, a viewer, a client of the outlets or a signal wakes it.
//
//   the unit sends 0xBE        download, decode, append oldest first, log and tell the
//                              outlets each new call
//   a viewer asks to fetch     the same, the outcome answered on the socket
//   the port comes (at start,  a fetch that catches up: the calls the unit stored while
//   back, another one)         nobody listened are appended and told as late; a catch-up
//                              that fails stays owed, and the older calls of the next fetch
//                              that goes through are late too
//   the line goes away         logged once; opened again with a growing pause until it is
//                              back, logged once
//   the port cannot be had     the reason logged once for as long as it holds (also when a
//                              device back after a loss may not be opened, is busy or is no
//                              serial device); tried again the same way
//   the unit does not answer   logged once, until it answers again
//   a wrong check byte         logged once for a run of such images; its count when an image
//                              is taken again
//   an append fails            logged; nothing partial stays, the calls are fetched again
//   SIGHUP                     settings, phone book and kalmir.conf read again (the command
//                              line still over it): only the outlets whose settings changed
//                              restart (outlets/outlets.h); a kalmir.conf that cannot be taken
//                              is logged and the outlets keep what they had; but the kernel's
//                              SIGHUP for a controlling terminal that hung up (si_code
//                              SI_KERNEL) ends the service as SIGTERM does, unless SIGHUP was
//                              ignored when it started (nohup)
//   SIGTERM, SIGINT            a download in progress is given up (never half an image
//                              decoded, the fetch Interrupted), the outlets say goodbye within
//                              kOutletStopGrace, the port and the socket are released; exit 0
#pragma once

#include <string>

#include "outlets/outlet_config.h"

namespace kalmir {

struct TServiceOptions {
  std::string Device;  // the serial device for this run; empty: the settings' COM port
  bool Verbose = false;
  TConfigOverrides Overrides;  // kalmir.conf keys given on the command line, in order
  // The line when neither kalmir.conf nor Overrides names one (a unit of a service template
  // is known by its instance name); empty: "-".
  std::string DefaultLine;
};

// Exit codes (platform/runtime/exit_codes.h) beyond 0: kExitFileMissing the settings or the call
// log cannot be opened, kExitUsage a bad override, kExitUnavailable another service runs in the
// folder, kExitConfig a bad kalmir.conf.
int RunService(const TServiceOptions& options);

}  // namespace kalmir
