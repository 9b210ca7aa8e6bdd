// KALMIR: the one executable. The command line (app/command_line.h) says what runs: the
// terminal program, the service, a data command or a tool; without arguments, the terminal program in the
// current folder, exactly as it always was.
#include <CLI/CLI.hpp>
#include <functional>

#include "app/command_line.h"
#include "exchange/exchange_commands.h"

int main(int argc, char** argv) {
  CLI::App kalmir("", "kalmir");
  std::function<int()> run;
  kalmir::AddKalmirCommands(kalmir, run);
  kalmir::AddExchangeCommands(kalmir, run);
  return kalmir::RunCommandLine(kalmir, argc, argv, run);
}
