// The data folder of a run: where its call log, its settings and its phone book are, and the
// phone book the settings name, under the bound those settings put on it. One value, made once
// by whoever starts (the terminal program and the service in the current folder, a data command
// in the folder of --dir or KALMIR_DIR) and handed to whatever reads or writes those files;
// nothing else names them.
//
// The settings and the phone book come from one folder; the call log may come from another
// (a collector keeps each line's log apart under one book). A bare or relative name is in its
// folder, a full path stands as it is; the folder "." leaves bare names bare, so the messages
// of a run in the current folder name the files as the user knows them.
#pragma once

#include <string>
#include <string_view>

#include "models/phonebook/book_file.h"
#include "models/settings/settings_file.h"

namespace kalmir {

struct TDataFolder {
  std::string Folder;    // of the settings and the phone book; "." for the current one
  std::string CallLog;   // the call log "KALMIR.OPS"
  std::string Settings;  // the settings "kalmir.cfg"
  // The phone book in use, and what its file was when last read or written; named by
  // NameBook, empty before.
  TBookFile Book;
};

// name (cp866 bytes of a file name) in folder.
std::string InFolder(const std::string& folder, std::string_view name);

// The files of folder, the call log from logFolder when it is not empty; no book named yet.
TDataFolder DataFolderAt(const std::string& folder, const std::string& logFolder = {});

// Names the phone book the settings rec name (their DefaultBookName, in the folder), under the
// bound of the folder's settings file as it stands now (settings_file.h SettingsBound). A
// different name forgets what the file of the former one was and the records it left out.
void NameBook(TDataFolder& folder, const TSettingsRec& rec);

}  // namespace kalmir
