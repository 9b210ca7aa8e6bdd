#include "exchange/data_folder.h"

#include <sys/stat.h>

#include <cstdlib>

#include "models/calllog/call_log_file.h"
#include "models/settings/settings_file.h"
#include "platform/console.h"
#include "platform/record_file.h"
#include "platform/run_error.h"

namespace kalmir {

std::string DataFolder(std::string_view dir_option) {
  if (!dir_option.empty()) return std::string(dir_option);
  const char* env = std::getenv("KALMIR_DIR");
  if (env && *env) return env;
  return ".";
}

std::string InFolder(const std::string& folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  if (folder.empty() || folder == ".") return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

int LoadFolderBook(const std::string& folder, const TExchangeConsole& console, TFolderBook& book,
                   TBookAccess access) {
  const std::string settingsName = InFolder(folder, kSettingsFileName);
  platform::TRecordFile settings(sizeof(TSettingsRec));
  int rc = settings.ResetReadOnly(settingsName);
  if (rc != platform::kIoOk)
    return Fail(console, platform::kExitFileMissing,
                "cannot open " + settingsName + ": " + platform::IoErrorText(rc) +
                    " (is this a data folder? --dir or KALMIR_DIR names one)");
  TSettingsRec rec{};
  rc = settings.Read(&rec);
  if (rc != platform::kIoOk)
    return Fail(console, rc, "cannot read " + settingsName + ": " + platform::IoErrorText(rc));

  book.FileName = InFolder(folder, DefaultBookNameOf(rec));
  // The book's reader and writer work on the one name the program gives them.
  SetBookFileName(book.FileName, SettingsBound(settingsName));
  book.Book.reset(ReadBook(book.Outcome, access));
  switch (book.Outcome) {
    case TBookRead::CannotOpen:
      return Fail(
          console, platform::kExitFileMissing,
          "cannot open the phone book " + book.FileName + " (named in " + settingsName + ")");
    case TBookRead::CannotRead:
      return Fail(console, platform::kIoReadError, "cannot read the phone book " + book.FileName);
    case TBookRead::Whole:
    case TBookRead::FirstPart:
      break;
  }
  return 0;
}

void NoteBookInPart(const TFolderBook& book, const TExchangeConsole& console) {
  if (book.Outcome != TBookRead::FirstPart || console.Quiet) return;
  Fail(console, 0,
       "note: " + book.FileName +
           " holds more numbers than the phone book takes; only the first "
           "16380 of them are known here");
}

bool IsFolderFile(const std::string& folder, const TFolderBook& book, const std::string& path) {
  struct stat target;
  if (path.empty() || stat(path.c_str(), &target) != 0) return false;
  for (const std::string& own :
       {InFolder(folder, kSettingsFileName), InFolder(folder, kCallLogFileName), book.FileName}) {
    struct stat st;
    if (stat(own.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return true;
  }
  return false;
}

}  // namespace kalmir
