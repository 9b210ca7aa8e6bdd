// Adding, changing and deleting phone book entries from the web page, under the rules of the
// terminal program's record dialog and phone book window:
//
//   number   typed: "-" and digits, 1 to 7 of them, padded with spaces to 7 (spaces after
//            the typed ones are that padding and taken off first); empty is refused with
//            the dialog's own message. A number already stored (an edit that keeps it, a
//            number transferred from the call log) is kept byte for byte as it is.
//   comment  characters code page 866 has and no control character, at most 39; an empty
//            one is stored as " ".
//   new      goes in in place of an entry with the same number; a full book (16380 numbers)
//            refuses it with the window's message.
//   change   the old entry goes and the changed one goes in as a new one: a number that
//            another entry has replaces that entry too.
//   delete   without a question, as the window does.
// The two leading entries are never shown, so never changed or deleted.
//
// Texts in and out are UTF-8; what goes into the book is cp866.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "models/phonebook/book_entry.h"

namespace kalmir {

// The most characters of a comment and of a typed number.
inline constexpr std::size_t kCommentLength = 39;
inline constexpr std::size_t kPhoneLength = 7;

struct TBookEdit {
  std::string Number;   // UTF-8, as typed or as stored
  std::string Comment;  // UTF-8
  // cp866: the stored number being changed, or the stored number of a call being added
  // from the call log; none: a new number as typed.
  std::optional<std::string> Original;
  // Original is a number already stored (in the book or the call log), so that it is kept
  // as it is; ApplyBookEdit sets it itself for a number of the book.
  bool OriginalStored = false;
};

struct TBookChange {
  bool Ok = false;
  std::string Field;    // "number" or "comment" when one of them is wrong
  std::string Message;  // UTF-8, for the user
  int Status = 200;     // of a refusal: 400 wrong field, 404 no such entry, 409 book full
  std::string Phone;    // cp866, as it went in
  std::string Comment;  // cp866, as it went in
};

// The entry at index shows on the page (it is none of the two leading ones).
inline bool ShownEntry(int index) { return index >= 2; }
// The index of the shown entry with this cp866 number, or none.
std::optional<int> ShownEntryFor(const TBookCollection& book, std::string_view phone);

// The dialog's checks alone: the number and comment that would go in.
TBookChange CheckBookEdit(const TBookEdit& edit);
// Checks and applies edit to book: a change of the entry of Original when the book has
// one, else an entry added.
TBookChange ApplyBookEdit(TBookCollection& book, const TBookEdit& edit);
// Deletes the shown entry with this cp866 number.
TBookChange DeleteBookEntry(TBookCollection& book, std::string_view phone);

}  // namespace kalmir
