// How the process meets an end that comes from outside: a signal that asks it to stop, the
// terminal going away, or a crash.
//
// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are handled on an alternate signal
// stack, so that even a stack overflow gets its handler: the terminal is given back
// (terminal_restore.h), the UUCP lock files of this process are removed (device_lock.h), and
// the signal then takes its default course, so the exit status or core dump is the one it
// would have given.
//
// The end signals SIGHUP, SIGTERM and SIGINT are handled the same way until a program takes
// them over with CatchEndSignals. From then on a handler only records the first of them and
// makes EndWakeFd readable, so the program's wait wakes; the program then ends itself in
// order at its next safe point (a wait, a pass of a polling loop), with EndExitCode as its
// exit code. A terminal that goes away is told the same way, as the SIGHUP the kernel sends
// for it (RequestEnd), so both end alike.
//
// A program without a screen (the service) may take SIGHUP over besides, with CatchReloadSignal:
// a SIGHUP some process sends (kill, systemctl reload) then asks for a reload instead of the
// end, while the kernel's SIGHUP for a controlling terminal that hung up (si_code SI_KERNEL)
// still asks for the end, as SIGTERM does, unless SIGHUP was ignored when the process started
// (nohup): then the terminal's end is not the program's, and that SIGHUP is ignored.
//
// GuardProcess is called by whoever takes over the terminal; calling it again does nothing.
// Single-threaded programs: the handlers run on whatever thread the kernel picks, and touch
// only atomics, the pipe and async-signal-safe calls.
#pragma once

#include "platform/runtime/exit_codes.h"  // IWYU pragma: export (EndExitCode)

namespace platform {

// Installs the crash handlers (and, unless they are caught, the end signals' handlers) on
// an alternate signal stack.
void GuardProcess();

// From now on SIGHUP, SIGTERM and SIGINT ask for an orderly end instead of ending the process.
// Also guards the process.
void CatchEndSignals();
// Gives them back to the guard and forgets any request, and whether SIGHUP was ignored at
// start (tests).
void ReleaseEndSignals();
bool EndSignalsCaught();

// The signal of the first request for an end, 0 while there has been none.
int EndSignal();

// Asks for the end as signal would (SIGHUP for a terminal that went away). With the end
// signals not caught, the signal itself is raised, which ends the process through the guard.
void RequestEnd(int signal);

// Readable once an end has been asked for; -1 while the end signals are not caught. The
// program's wait watches it; reading it is not needed (EndSignal stays set).
int EndWakeFd();

// Also catches the end signals. From now on a SIGHUP sent by a process asks for a reload, one
// from the kernel for a lost terminal for the end (or nothing, after nohup). The reload wakes
// EndWakeFd too, so a program that reloads reads the pipe empty when it wakes.
void CatchReloadSignal();
// Whether a reload was asked for since the last call; forgets it.
bool TakeReloadRequest();

}  // namespace platform
