// The one way back to a usable terminal when the process ends: the screen backend registers
// how to give the terminal back, and every exit path (normal end, the run-time I/O stop,
// fatal signals) calls RestoreTerminal before it writes anything to the console.
#pragma once

namespace platform {

// Must be async-signal-safe: it may run inside a signal handler.
using TerminalRestorer = void (*)();

// Registers (or, with nullptr, removes) the restorer. Only one is kept.
void SetTerminalRestorer(TerminalRestorer fn);

// Runs the registered restorer, if any; safe to call any number of times.
void RestoreTerminal();

}  // namespace platform
