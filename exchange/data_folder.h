// The data folder a command works on and the files it finds there the way the program finds
// them at start (models/datafolder/data_folder.h): the settings in "kalmir.cfg", the call log
// "KALMIR.OPS", and the phone book under the settings' DefaultBookName (a bare or relative name
// is in the folder, a full path stands as it is).
//
// The folder is the one named with --dir, else the one in the environment variable
// KALMIR_DIR, else the current folder. The command's other file names (an import file, an
// --output) are taken as the user typed them, relative to the current folder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "exchange/exchange_console.h"
#include "models/datafolder/data_folder.h"
#include "models/phonebook/book_file.h"

namespace kalmir {

// dir_option: the value of --dir, empty when it was not given.
std::string DataFolder(std::string_view dir_option);

// The files of a folder and its phone book as the program loads it.
struct TFolderBook {
  TDataFolder Folder;  // the book named, once loaded
  std::unique_ptr<TBookCollection> Book;
  TBookRead Outcome = TBookRead::CannotOpen;
  // The book's name with the folder, as its reader and writer take it.
  const std::string& FileName() const { return Folder.Book.Name; }
};

// Makes the files of folder book.Folder, reads its settings and the phone book they name, the book
// opened as access says (an export or the statistics only read it; an import writes it back). On
// failure the message is on the console's Err and the exit code is returned (1 for a file that
// cannot be opened, the I/O error number for one that cannot be read); 0 with book filled on
// success. A book with more numbers than the phone book holds is loaded as far as it goes (Outcome
// FirstPart).
int LoadFolderBook(const std::string& folder, const TExchangeConsole& console, TFolderBook& book,
                   TBookAccess access);

// For a book loaded only in part (Outcome FirstPart), a note on the console's Err that what
// follows knows only its first 16380 numbers; none when the console is quiet.
void NoteBookInPart(const TFolderBook& book, const TExchangeConsole& console);

// True when path names one of the folder's own files (the settings, the call log, the phone
// book), under whatever name: an output written there would destroy it.
bool IsFolderFile(const TDataFolder& folder, const std::string& path);

}  // namespace kalmir
