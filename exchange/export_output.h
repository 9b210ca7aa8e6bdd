// Where an export goes: the console's Out, or the file named with --output, written
// crash-safe (platform/files/replacing_file.h): the file appears whole when the export has ended
// well, and an export that fails or is stopped half-way leaves the old file as it was.
//
// The exporters write into a string the caller owns; Flush hands it on once it has grown past
// a block, so memory stays the same however long the export.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files/replacing_file.h"

namespace kalmir {

class TExportOutput {
 public:
  // file: the --output name, empty for out. An I/O error number, kIoOk on success.
  int Open(const std::string& file, std::FILE* out);
  // Writes text and clears it once it holds a block or more; at_end writes whatever it holds.
  int Flush(std::string& text, bool at_end = false);
  // Writes what is left and puts the file in place.
  int Finish(std::string& text);

  // The name for messages: the file, or "standard output".
  const std::string& Name() const { return Shown; }

  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

 private:
  int Write(std::string_view bytes);

  std::FILE* Out = nullptr;
  platform::TReplacingFile File;
  bool ToFile = false;
  std::string Shown;
};

struct TFolderBook;
struct TExchangeConsole;

// Opens output for file (the console's Out when empty), refusing a file of the data folder
// (exit 64) and naming one that cannot be written (exit 1): 0 or the exit code, its message
// on the console.
int OpenExportOutput(TExportOutput& output, const std::string& file, const TFolderBook& book,
                     const TExchangeConsole& console);
// Names the output that failed, with the I/O error number rc as the exit code.
int ExportWriteFailed(const TExportOutput& output, int rc, const TExchangeConsole& console);

}  // namespace kalmir
