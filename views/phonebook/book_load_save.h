// Loading and saving the phone book as the user meets them: the phone book file's reader and
// writer (models/phonebook/book_file.h) with the messages they call for.
//
//   - the file cannot be opened for loading: "Не могу открыть файл <name> !!!", exit code 1
//     (the program never creates a phone book);
//   - a record cannot be read: "Ошибка чтения", exit code 1;
//   - more records than the phone book holds: the first 16380 numbers are loaded and one box
//     says how many records were left out; a save over that file asks first, since it would
//     lose them;
//   - a save over a file that another program changed since this one read or wrote it asks
//     first whether to merge that file with the phone book in memory (MergeChangedBook of
//     models/phonebook/book_merge.h: what only one side changed is taken from that side, the
//     user's edit wins where both changed a number), and after writing says what the merge
//     added, replaced, removed and kept; No leaves the file and the edits as they are. A
//     changed file that cannot be read is asked about as before: write over it or not;
//   - the file changed by another program while the program runs (FollowBookFile): with no
//     unsaved edits it is read again, the cursor staying on its number; with unsaved edits
//     the user is told once that the file will be merged at the next save.
//   - any failure while saving: "Не могу открыть файл <name> !!!" in the box at (17, 8)-(60,
//     15), the old file stays whole and BookModified stays as it was;
//   - a missing phone book at start-up also names, on the console, the command that writes
//     the missing files of the folder.
// The boxes need the application to be up.
#pragma once

#include <string>

#include "models/phonebook/book_entry.h"
#include "models/phonebook/book_file.h"

namespace kalmir {

// Each takes the phone book file it works on (the data folder's, models/datafolder), and keeps
// in it what the file was when last read or written.

// Reads the phone book file into a new collection, which the caller owns. A phone book that
// cannot be read ends the program after its message box.
TBookCollection* LoadBook(TBookFile& file);

// Writes book to the phone book file, after the questions above (a merge changes book and
// the view that shows it); true, and BookModified cleared, when it is in place, false when it
// failed (and said so) or the user said No.
bool SaveBook(TBookFile& file, TBookCollection& book);

// What FollowBookFile found.
enum class TBookOnDisk {
  AsKnown,       // the file is what this program last read or wrote (or gone)
  ReadAgain,     // another program changed it, and the view now shows it
  EditsPending,  // another program changed it while the phone book holds unsaved edits
  Unreadable,    // another program changed it, and it cannot be read: the book stays
};
// Looks whether another program changed the phone book file and, when the phone book holds
// no unsaved edits, reads it into the view found by cmFindBookView (TBookView::TakeBook). A
// file read only in part is reported as at start-up. Tells the user nothing else: the caller
// says what EditsPending means (TellBookChangedUnderEdits).
TBookOnDisk FollowBookFile(TBookFile& file);
// The message box that says the file changed under unsaved edits and is merged at F2.
void TellBookChangedUnderEdits(const TBookFileName& file);

// For a phone book name chosen in the settings dialog: true when a file of that name is
// there. Otherwise asks whether to make an empty phone book of that name (the two leading
// entries of a fresh installation), and true when the user said Yes and it was made; a file
// that cannot be made is reported as the phone book's "Не могу открыть файл <name> !!!".
bool OfferFreshBook(const std::string& name);

}  // namespace kalmir
