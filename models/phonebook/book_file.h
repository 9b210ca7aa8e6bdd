// The phone book file: read whole at start-up, and again when another program writes it while
// the program runs; written back whole on demand. Its name is the one the data folder names
// (models/datafolder/data_folder.h: any path; a bare name is in the current folder), handed to
// every reader and writer as a TBookFileName or a TBookFile; its records are the 48-byte
// TBookRecs of book_record.h, with no header and no count.
//
// The reader and the writer say how it went and show nothing; the phone book view's LoadBook
// and the application's SaveBook (views/phonebook/book_load_save.h) give the user the messages
// and ask the questions. The program never creates a phone book at start-up: the file must
// exist to be read. Only the settings dialog makes one, on the user's word, for a name that
// names none yet.
//
// What the file was when this program last read or wrote it is kept in the TBookFile it was
// read or written through, so that a save can tell that another program (a second copy of this
// one, an import) changed it since, and two books held apart never mix up their files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "models/phonebook/book_entry.h"
#include "platform/files/replacing_file.h"

namespace kalmir {

// A phone book file's name as read from settings, and the folder it must stay within when
// others may change those settings: what a reader that keeps no book in memory holds (the
// service's names, book_names.h), and the name of a TBookFile.
struct TBookFileName {
  std::string Name;  // cp866, any path
  bool Bounded = false;
  std::string Bound;  // the resolved folder, while Bounded; empty when it cannot be found,
                      // and then no name is allowed
  // name may be opened as a phone book file under this bound.
  bool Allows(const std::string& name) const;
};
// name under bound, the folder resolved now. bound, when not empty, is the folder of settings
// that others may change (settings_file.h SettingsBound): a member of the group must not lead
// this user's reads and saves out of the shared folder, so a name that leaves it
// (platform/files/safe_open.h StaysWithin) is never opened: the phone book then fails to open,
// to be read and to be saved as a file that cannot be opened does. An empty bound lets the
// name lead anywhere.
TBookFileName BoundBookName(std::string name, const std::string& bound = {});

// The phone book file a program loads and saves (the terminal program's, a data command's):
// its name under its bound, and what the file was when ReadBook or WriteBook last read or
// wrote it through this object, which BookChangedOnDisk compares the file on disk with.
struct TBookFile : TBookFileName {
  TBookFile() = default;
  explicit TBookFile(TBookFileName name) : TBookFileName(std::move(name)) {}

  // The file as last read or written: its stamp, and a hash of the whole records read (those
  // of the phone book, or those read before the phone book was full). Kept by ReadBook and
  // WriteBook alone.
  struct TKnown {
    bool Known = false;
    platform::TFileStamp Stamp;
    int64_t HashedBytes = 0;
    uint64_t Hash = 0;
  };
  TKnown Known;
  // The records of the file that the last ReadBook through this object left out because the
  // phone book was full; 0 once the phone book is wholly in memory or has been saved.
  int64_t RecordsLeftOut = 0;
};

// The phone book differs from its file. Set by every change of the phone book, cleared only
// by a save that succeeded.
extern bool BookModified;
// The growth step of the phone book once the records of the file are in.
inline constexpr int kBookDelta = 5;
// How reading the phone book file went.
enum class TBookRead {
  Whole,       // every record is in
  FirstPart,   // more numbers than the phone book holds: the first 16380 are in
  CannotOpen,  // no phone book: the file cannot be opened
  CannotRead,  // no phone book: a record cannot be read
};
// How the phone book file is opened for reading: for reading and writing, as the program loads
// the book it will save, or for reading only (an export, a comparison, another file), so that
// a file the user may read but not write is read all the same.
enum class TBookAccess { ReadWrite, ReadOnly };
// Reads the file of book into a new collection, which the caller owns, and says in outcome how it
// went; nullptr when there is no phone book (CannotOpen, CannotRead). Records may come in any
// order; of two records with the same number the first stays; a trailing partial record is
// left out; a length byte beyond its field is taken as the field's capacity. Once the phone
// book holds its 16380 numbers reading stops, and book.RecordsLeftOut says how many records
// were not read. The file is read in large blocks, so a long file of repeated numbers takes
// about as long as reading its bytes. A failure of the size query is the run-time I/O stop.
// The file as read is what a later save through book compares the file on disk with.
TBookCollection* ReadBook(TBookFile& book, TBookRead& outcome,
                          TBookAccess access = TBookAccess::ReadWrite);
// The same reading of a file under its own bound (the book a service takes names from, the
// file as it stands when a save finds it changed), for reading only: neither
// RecordsLeftOut nor the file compared at saving changes; leftOut, when given, gets the
// number of records left out.
TBookCollection* ReadBookFrom(const TBookFileName& book, TBookRead& outcome,
                              int64_t* leftOut = nullptr);
// The same reading of a file the program keeps for itself (the side file of book_side_file.h)
// under its bound: never through a link, and only a regular file with one name.
TBookCollection* ReadOwnBookFile(const TBookFileName& file, TBookRead& outcome);

// The records of book as the phone book file holds them: ascending order, each Phone cut to
// 7 and each Comment to 39 characters.
std::string BookFileBytes(const TBookCollection& book);

// Replaces the phone book file of file by the entries of book in ascending order, each Phone cut to
// 7 and each Comment to 39 characters (platform/files/replace_file.h: crash-safe, never more than
// the user may do, owner and mode kept). True, BookModified cleared, file.RecordsLeftOut 0 and
// the new file remembered in file when it is in place; false, with the old file whole and
// BookModified as it was, on any failure (a name its bound does not allow included).
bool WriteBook(TBookFile& file, const TBookCollection& book);
// True when the file of book on disk is no longer what this program last read or wrote there
// through book: another program changed or replaced it since. A file that is gone, or
// identical bytes written anew, do not count, nor does a book never read or written.
bool BookChangedOnDisk(const TBookFile& book);

// The phone book file of a fresh installation: its two leading entries, numbers "" and " "
// with empty comments, which sort before every number a user can enter.
std::string FreshBookBytes();
// Makes the file name hold a fresh phone book; never touches an existing file. An I/O error
// number of platform/runtime/run_error.h, kIoOk on success.
int CreateFreshBook(std::string_view name);

}  // namespace kalmir
