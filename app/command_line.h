// The command line of the one kalmir executable (CLI11):
//
//   kalmir [--dir DIR] [--port DEVICE]             the terminal program
//   kalmir serve [--dir DIR] [--port DEVICE] [--verbose] [--ncid ADDR] ...
//                                                   the service, every kalmir.conf key an option
//   kalmir setup [--repair] [--help-file PATH] DIR  a fresh data folder, as kalmir-setup
//   kalmir status [--dir DIR] [--json]              whether a service runs there, and how
//   kalmir --help | -h | COMMAND --help | --version
//
// The data folder is --dir, else the environment variable KALMIR_DIR, else the current folder;
// the program changes into it before anything else, so every file is found where it always
// was. Usage and the version go to standard output with exit code 0; a command line that does
// not parse is one line on standard error naming what is wrong and a hint, exit code 64
// (platform::kExitUsage), before anything else is touched.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace kalmir {

// Adds the terminal program's options and the commands serve, status and setup. When one of them is
// parsed, run is set to what carries it out; the terminal program is what runs when nothing
// else set run.
void AddKalmirCommands(CLI::App& kalmir, std::function<int()>& run);

// Parses argv and runs what it names; the exit code.
int RunCommandLine(CLI::App& kalmir, int argc, char** argv, std::function<int()>& run);

}  // namespace kalmir
