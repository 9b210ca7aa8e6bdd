#include "collect/line_config.h"

#include <sys/stat.h>

#include <cerrno>

#include "outlets/outlet_config.h"
#include "platform/files/replace_file.h"
#include "platform/runtime/run_error.h"
#include "text/label_code.h"

namespace kalmir {

namespace {

constexpr char kConfigName[] = "kalmir.conf";

constexpr char kHeader[] =
    "# Written by kalmir collect, which keeps the calls of this line here as they come over\n"
    "# MQTT. No unit is attached to this folder: the terminal program here only views, and\n"
    "# kalmir serve does not run here. The collector's file: it writes it once, and nobody\n"
    "# else may change it.\n";

}  // namespace

std::string LineConfigText(std::string_view label, bool& holdsLine) {
  const std::string withLine = std::string(kHeader) + "line = " + std::string(label) + "\n";
  const std::string unit = "unit = none\n";
  // The reader's own word on it: what it takes back is the label, or the label stays out.
  const TConfigRead read = ParseOutletConfig(withLine + unit, kConfigName);
  holdsLine = read && read->LineGiven && read->Line == label;
  return holdsLine ? withLine + unit : std::string(kHeader) + unit;
}

void MakeLineConfig(const std::string& folder, std::string_view label,
                    const std::function<void(std::string_view)>& log) {
  const std::string path = folder + "/" + kConfigName;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) return;
  bool holdsLine = false;
  const std::string text = LineConfigText(label, holdsLine);
  if (const int rc = platform::CreateNewFile(path, text); rc != platform::kIoOk) {
    log("cannot write " + path + " (" + platform::IoErrorText(rc) +
        "); a terminal program there may take a port");
    return;
  }
  // Others read it (the group's terminal programs, the data commands); only the collector
  // may say what the folder is.
  chmod(path.c_str(), 0644);
  if (!holdsLine)
    log(path + " names no line: the label (code " + text::LabelCode(label) +
        ") cannot be written there as it is; the data commands there say \"-\"");
}

}  // namespace kalmir
