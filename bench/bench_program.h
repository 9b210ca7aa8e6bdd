// The real program as the benchmarks run it: in a folder of its own, on an 80 x 25
// pseudo-terminal, with a terminal type and a UTF-8 locale that any machine has.
#pragma once

#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kalmir::bench {

// Starts the program at path in folder; terminal is the master side of its terminal, which
// the caller reads and closes. Aborts when no pseudo-terminal can be had.
inline pid_t StartOnTerminal(const char* path, const std::string& folder, int& terminal) {
  winsize ws{25, 80, 0, 0};
  const pid_t program = forkpty(&terminal, nullptr, nullptr, &ws);
  if (program < 0) std::abort();
  if (program == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(path, path, static_cast<char*>(nullptr));
    _exit(127);
  }
  return program;
}

}  // namespace kalmir::bench
