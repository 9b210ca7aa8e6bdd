#include "exchange/data_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "models/settings/settings_file.h"
#include "platform/files/access.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"

namespace kalmir {

std::string DataFolder(std::string_view dir_option) {
  if (!dir_option.empty()) return std::string(dir_option);
  const char* env = std::getenv("KALMIR_DIR");
  if (env && *env) return env;
  return ".";
}

namespace {

// A folder name as one word of a command line to copy: quoted when the shell would take it
// apart, control characters shown as "?".
std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) ||
          std::string_view("/._-+,:@%").find(c) != std::string_view::npos))
      plain = false;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return quoted + "'";
}

// Why the settings of folder could not be opened (rc, an I/O error number), and what to do: the
// group to join for a folder the user may not enter or read, the setup command for a folder that
// holds no settings.
std::string SettingsOpenFailure(const std::string& folder, const std::string& settings, int rc) {
  const std::string dir = folder.empty() ? std::string(".") : folder;
  if (rc == platform::kIoAccessDenied) return platform::FolderAccessLine(dir, EACCES);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 && errno == ENOENT)
    return "cannot open " + settings + ": there is no folder " + ShellWord(dir) +
           "; kalmir setup " + ShellWord(dir) +
           " makes a data folder there (--dir or KALMIR_DIR names another)";
  std::string line = "cannot open " + settings + ": " + platform::IoErrorText(rc);
  if (stat(dir.c_str(), &st) != 0) return line;
  if (S_ISDIR(st.st_mode) && (rc == platform::kIoFileNotFound || rc == platform::kIoPathNotFound))
    return line + "; " + ShellWord(dir) + " is no data folder: kalmir setup " + ShellWord(dir) +
           " makes one, kalmir setup --repair " + ShellWord(dir) +
           " writes the missing files of one (--dir or KALMIR_DIR names another)";
  return line + " (is this a data folder? --dir or KALMIR_DIR names one)";
}

// For a phone book that could not be opened: the group to join when the user may not use it.
std::string BookAccessHint(const std::string& name, TBookAccess access) {
  const int mode = access == TBookAccess::ReadWrite ? R_OK | W_OK : R_OK;
  struct stat st;
  if (::access(name.c_str(), mode) == 0 || errno != EACCES || stat(name.c_str(), &st) != 0)
    return {};
  const platform::TGroupAccess a =
      platform::GroupAccessOf(st, access == TBookAccess::ReadWrite ? S_IRGRP | S_IWGRP : S_IRGRP);
  if (a.GroupMayUse && !a.UserInGroup)
    return "; it is open to group " + a.Group + ", which user " + a.User +
           " is not in; run sudo usermod -aG " + a.Group + " " + a.User + ", then log in again";
  if (a.GroupMayUse && !a.SessionHasGroup)
    return "; user " + a.User + " joined group " + a.Group + " after logging in; log in again";
  return "; permission denied (owner " + a.Owner + ", group " + a.Group + ")";
}

}  // namespace

int LoadFolderBook(const std::string& folder, const TExchangeConsole& console, TFolderBook& book,
                   TBookAccess access) {
  book.Folder = DataFolderAt(folder);
  const std::string& settingsName = book.Folder.Settings;
  TSettingsRec rec{};
  const TSettingsRead read = ReadSettingsFile(settingsName, rec);
  if (!read.Opened)
    return Fail(console, platform::kExitFileMissing,
                SettingsOpenFailure(folder, settingsName, read.Code));
  if (read.Code != platform::kIoOk)
    return Fail(console, read.Code,
                "cannot read " + settingsName + ": " + platform::IoErrorText(read.Code));

  NameBook(book.Folder, rec);
  book.Book.reset(ReadBook(book.Folder.Book, book.Outcome, access));
  switch (book.Outcome) {
    case TBookRead::CannotOpen:
      return Fail(console, platform::kExitFileMissing,
                  "cannot open the phone book " + book.FileName() + " (named in " + settingsName +
                      ")" + BookAccessHint(book.FileName(), access));
    case TBookRead::CannotRead:
      return Fail(console, platform::kIoReadError, "cannot read the phone book " + book.FileName());
    case TBookRead::Whole:
    case TBookRead::FirstPart:
      break;
  }
  return 0;
}

void NoteBookInPart(const TFolderBook& book, const TExchangeConsole& console) {
  if (book.Outcome != TBookRead::FirstPart || console.Quiet) return;
  Fail(console, 0,
       "note: " + book.FileName() +
           " holds more numbers than the phone book takes; only the first "
           "16380 of them are known here");
}

bool IsFolderFile(const TDataFolder& folder, const std::string& path) {
  struct stat target;
  if (path.empty() || stat(path.c_str(), &target) != 0) return false;
  for (const std::string& own : {folder.Settings, folder.CallLog, folder.Book.Name}) {
    struct stat st;
    if (stat(own.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return true;
  }
  return false;
}

}  // namespace kalmir
