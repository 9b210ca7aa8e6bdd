#include "models/datafolder/data_folder.h"

#include <utility>

#include "models/calllog/call_log_file.h"

namespace kalmir {

std::string InFolder(const std::string& folder, std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  if (folder.empty() || folder == ".") return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

TDataFolder DataFolderAt(const std::string& folder, const std::string& logFolder) {
  TDataFolder files;
  files.Folder = folder.empty() ? std::string(".") : folder;
  files.CallLog = InFolder(logFolder.empty() ? files.Folder : logFolder, kCallLogFileName);
  files.Settings = InFolder(files.Folder, kSettingsFileName);
  return files;
}

void NameBook(TDataFolder& folder, const TSettingsRec& rec) {
  TBookFileName named = BoundBookName(InFolder(folder.Folder, DefaultBookNameOf(rec)),
                                      SettingsBound(folder.Settings));
  if (named.Name != folder.Book.Name) {
    folder.Book.Known = {};
    folder.Book.RecordsLeftOut = 0;
  }
  static_cast<TBookFileName&>(folder.Book) = std::move(named);
}

}  // namespace kalmir
