// kalmir-helpc SOURCE OUTPUT: compiles a help source into a help file. Exit code 0 when the
// file was written, 1 with the messages on stderr otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/helpc/help_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kalmir-helpc SOURCE OUTPUT\n");
    return 1;
  }
  const auto compiled = kalmir::CompileHelpFile(argv[1], argv[2]);
  if (!compiled) {
    for (const std::string& e : compiled.Error()) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  return 0;
}
