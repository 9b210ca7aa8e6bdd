// The temporary exit to the command interpreter, process part only: whoever calls it has
// given the terminal back first and takes it again afterwards.
#pragma once

namespace platform {

// Runs the user's shell ($SHELL, else /bin/sh) in the current folder and waits until it ends.
// Returns its exit code, 128 + the signal number when a signal ended it, 127 when the shell
// could not be run (as a shell reports a command it cannot run), or -1 when no process could
// be made. While the shell runs, the keyboard's interrupt and quit signals are meant
// for the shell alone: this process ignores them until the shell has ended.
int RunShell();

}  // namespace platform
