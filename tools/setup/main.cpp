// kalmir-setup FOLDER: makes FOLDER ready for the program (see setup_writer.h).
#include <cstring>
#include <iostream>
#include <string>

#include "platform/runtime/build_info.h"
#include "tools/setup/setup_writer.h"

namespace {

void Usage(std::ostream& out) {
  out << "usage: kalmir-setup [--repair] [--help-file PATH] FOLDER\n"
         "Writes the files a fresh installation starts from into FOLDER (made if needed):\n"
         "kalmir.cfg, KALMIR.OPS, KALMIR.BOO and, when there is one, KALMIR.HLP (by default\n"
         "the one next to this program, else the installed one). Existing files are never\n"
         "overwritten.\n"
         "  --repair  write only the files that are missing and leave the others alone; the\n"
         "            phone book is the one the folder's kalmir.cfg names\n";
}

}  // namespace

int main(int argc, char** argv) {
  kalmir::TSetupOptions options;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      Usage(std::cout);
      return 0;
    }
    if (arg == "--repair") {
      options.Repair = true;
    } else if (arg == "--help-file" && i + 1 < argc) {
      options.HelpFile = argv[++i];
      options.HelpFileRequired = true;
    } else if (arg.rfind("--help-file=", 0) == 0) {
      options.HelpFile = arg.substr(std::strlen("--help-file="));
      options.HelpFileRequired = true;
    } else if (!haveFolder && !arg.empty() && arg[0] != '-') {
      options.Folder = arg;
      haveFolder = true;
    } else {
      Usage(std::cerr);
      return 2;
    }
  }
  if (!haveFolder) {
    Usage(std::cerr);
    return 2;
  }
  if (!options.HelpFileRequired) options.HelpFile = platform::SharedFile("KALMIR.HLP");
  return kalmir::SetUpFolder(options, std::cout, std::cerr);
}
