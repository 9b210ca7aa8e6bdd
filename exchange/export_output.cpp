#include "exchange/export_output.h"

#include <cerrno>

#include "exchange/data_folder.h"
#include "exchange/exchange_console.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

int TExportOutput::Open(const std::string& file, std::FILE* out) {
  Out = out;
  ToFile = !file.empty();
  Shown = ToFile ? file : "standard output";
  return ToFile ? File.Open(file) : platform::kIoOk;
}

int TExportOutput::Write(std::string_view bytes) {
  if (ToFile) return File.Write(bytes);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), Out) != bytes.size())
    return errno ? platform::IoErrorFromErrno(errno) : platform::kIoWriteError;
  return platform::kIoOk;
}

int TExportOutput::Flush(std::string& text, bool at_end) {
  if (text.empty() || (!at_end && text.size() < kBlockBytes)) return platform::kIoOk;
  const int rc = Write(text);
  text.clear();
  return rc;
}

int TExportOutput::Finish(std::string& text) {
  int rc = Flush(text, true);
  if (rc != platform::kIoOk) return rc;
  if (ToFile) return File.Commit();
  errno = 0;
  if (std::fflush(Out) != 0)
    return errno ? platform::IoErrorFromErrno(errno) : platform::kIoWriteError;
  return platform::kIoOk;
}

int OpenExportOutput(TExportOutput& output, const std::string& file, const TFolderBook& book,
                     const TExchangeConsole& console) {
  if (IsFolderFile(book.Folder, file))
    return Fail(console, kExitUsage,
                file + " is a file of the data folder; the output needs a name of its own");
  const int rc = output.Open(file, console.Out);
  if (rc == platform::kIoOk) return 0;
  return Fail(console, platform::kExitFileMissing,
              "cannot write " + file + ": " + platform::IoErrorText(rc));
}

int ExportWriteFailed(const TExportOutput& output, int rc, const TExchangeConsole& console) {
  return Fail(console, rc, "cannot write " + output.Name() + ": " + platform::IoErrorText(rc));
}

}  // namespace kalmir
