// KALMIR: the one executable. The command line (app/command_line.h) says what runs: the
// terminal program, the service, or a tool; without arguments, the terminal program in the
// current folder, exactly as it always was.
#include <CLI/CLI.hpp>
#include <functional>

#include "app/command_line.h"

int main(int argc, char** argv) {
  CLI::App kalmir("", "kalmir");
  std::function<int()> run;
  kalmir::AddKalmirCommands(kalmir, run);
  // The data commands (export, import, stats) join here once exchange/ is in the tree:
  //   #include "exchange/exchange_commands.h"
  //   kalmir::AddExchangeCommands(kalmir, run);
  return kalmir::RunCommandLine(kalmir, argc, argv, run);
}
