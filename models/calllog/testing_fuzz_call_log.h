// Support for the fuzz targets that run against the call log file: each process works in a
// temporary folder of its own, and each input starts from a call log file holding exactly
// the bytes the input chose. A fuzz target has no test framework to report to, so anything
// that goes wrong here aborts, which the fuzzer reports as a crash.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/calllog/call_log_file.h"

namespace kalmir::testing {

// Makes a fresh folder under TMPDIR (or /tmp) the current one, the first time only; the
// folder and the call log in it go when the process exits.
inline void EnterFuzzFolder() {
  // Made before the clean-up is registered, so that the clean-up runs while it still exists.
  static std::string folder;
  if (!folder.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalmir-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  folder = pattern;
  std::atexit([] {
    std::remove((folder + "/KALMIR.OPS").c_str());
    rmdir(folder.c_str());
  });
}

// Enters the fuzz folder, writes bytes as "KALMIR.OPS" there and opens it as CallLogFile.
inline void OpenFuzzCallLog(std::string_view bytes) {
  EnterFuzzFolder();
  std::FILE* f = std::fopen("KALMIR.OPS", "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  if (!OpenCallLog()) std::abort();
}

}  // namespace kalmir::testing
