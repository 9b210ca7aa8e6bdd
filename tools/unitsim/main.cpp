// kalmir-unitsim: a caller-ID unit on a pseudo-terminal. See unit_simulator.h.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/unitsim/unit_command.h"
#include "tools/unitsim/unit_simulator.h"

namespace {

const char kUsage[] =
    "usage: kalmir-unitsim [--link NAME] [--control FIFO] [--log FILE] [--calls FILE]\n"
    "                      [--samples] [--demo] [--no-stdin]\n"
    "  --link NAME     make NAME (e.g. COM2 in the program's folder) a link to the line\n"
    "  --control FIFO  also read commands from FIFO (made when missing)\n"
    "  --log FILE      log events to FILE instead of standard error\n"
    "  --calls FILE    store the calls of FILE at start, one\n"
    "                  \"NUMBER CATEGORY DAY MONTH HOUR MINUTE\" a line, oldest first\n"
    "  --samples       store a few sample calls at start\n"
    "  --demo          store the sample calls and add a call every 20 to 40 seconds\n"
    "                  (the first after 5 seconds)\n"
    "  --no-stdin      do not read commands from standard input\n"
    "Commands are read one a line; quit or Ctrl-C ends the simulator.\n";

}  // namespace

int main(int argc, char** argv) {
  using kalmir::unitsim::TSimOptions;
  TSimOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--link")
      ok = value(options.LinkName);
    else if (arg == "--control")
      ok = value(options.ControlPath);
    else if (arg == "--log")
      ok = value(options.LogPath);
    else if (arg == "--calls")
      ok = value(options.CallsPath);
    else if (arg == "--samples")
      options.Samples = true;
    else if (arg == "--demo")
      options.Demo = true;
    else if (arg == "--no-stdin")
      options.ReadStdin = false;
    else if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      fputs(kalmir::unitsim::kCommandHelp, stdout);
      return 0;
    } else
      ok = false;
    if (!ok) {
      fputs(kUsage, stderr);
      return 2;
    }
  }

  kalmir::unitsim::TUnitSimulator simulator(options);
  if (const text::TStatus opened = simulator.Open(); !opened) {
    fprintf(stderr, "kalmir-unitsim: %s\n", opened.Error().Message.c_str());
    return 1;
  }
  simulator.Run();
  return 0;
}
