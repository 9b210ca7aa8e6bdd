// A stand-in for the kalmir executable that knows only the data commands, for the end-to-end
// tests of this folder: it parses its command line the way the program does (CLI11, program
// name "kalmir", a bad command line exit 64) and runs the command it was given.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>

#include "exchange/exchange_commands.h"
#include "exchange/exchange_console.h"

int main(int argc, char** argv) {
  CLI::App kalmir("KALMIR's data commands", "kalmir");
  kalmir.require_subcommand(1);
  std::function<int()> run;
  kalmir::AddExchangeCommands(kalmir, run);
  try {
    kalmir.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return kalmir.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return kalmir.exit(e);
  } catch (const CLI::ParseError& e) {
    kalmir.exit(e);
    return kalmir::kExitUsage;
  }
  return run ? run() : kalmir::kExitUsage;
}
