// KALMIR: the one executable. The command line (app/command_line.h) says what runs: the
// terminal program, the service, a data command or a tool; without arguments, the terminal program
// in the current folder, exactly as it always was.
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "exchange/exchange_commands.h"
#include "models/datafolder/data_folder.h"
#include "service/service_socket.h"

int main(int argc, char** argv) {
  // A file grown to the size limit (ulimit -f) is a write that fails with EFBIG, which every
  // writer reports and takes back as it does a full disk, not the end of the process with a
  // record cut in two.
  std::signal(SIGXFSZ, SIG_IGN);
  CLI::App kalmir("", "kalmir");
  std::function<int()> run;
  kalmir::AddKalmirCommands(kalmir, run);
  kalmir::AddExchangeCommands(kalmir, run, [](const std::string& folder) {
    // A service in the middle of a download greets late; an export does not wait long for it.
    const auto reply = kalmir::AskServiceStatus(
        kalmir::InFolder(folder, std::string(kalmir::kServiceSocketName)), std::chrono::seconds(2));
    if (reply.Outcome != kalmir::TStatusAsk::Answered) return std::optional<std::string>();
    return std::optional<std::string>(reply.Status.Line.empty() ? "-" : reply.Status.Line);
  });
  return kalmir::RunCommandLine(kalmir, argc, argv, run);
}
