// The phone book's form of numbers and comments, and the way outside text is brought into it
// and shown to other programs.
//
// Stored: a number of at most 7 characters, padded with spaces on the right to 7 (as the
// record dialog pads it), "-" standing for a digit the unit did not identify; a comment of 1
// to 39 cp866 characters, " " standing for an empty one.
//
// Import of a number (from a CSV field or a vCard TEL): the separators people write (spaces,
// tabs, no-break spaces, '-', '.', '(' and ')') and one leading '+' are dropped; what remains
// must be 1 to 7 digits. A longer number (a country or area code in front) is refused, or cut
// to its last 7 digits when asked. With UnitAlphabet the text is read as this program exports
// it: '-' is an unidentified digit, not a separator, and 'P', '_', 'A', 'H' of the unit's
// digit alphabet are digits too; that is what lets an exported book come back unchanged.
//
// Import of a comment: UTF-8 to cp866; a control character (a line break of a vCard value, a
// tab) becomes a space; a character that cp866 has no form for is refused, naming it, or
// becomes one "?" when asked (so that the comment keeps its length and shows where something
// was); more than 39 characters are refused, or cut when asked; an empty comment is stored as
// " ".
//
// Export: the number without its padding spaces at the end, the comment as it is, except that
// a comment of spaces only is empty.
#pragma once

#include <string>
#include <string_view>

#include "text/result.h"

namespace kalmir {

inline constexpr std::size_t kBookPhoneLength = 7;
inline constexpr std::size_t kBookCommentLength = 39;

struct TPhoneImportOptions {
  bool KeepLast7 = false;     // cut a longer number to its last 7 digits instead of refusing it
  bool UnitAlphabet = false;  // '-', 'P', '_', 'A', 'H' are digits (this program's own exports)
};

struct TCommentImportOptions {
  bool Truncate = false;        // cut a longer comment to 39 characters instead of refusing it
  bool ReplaceUnknown = false;  // a character cp866 lacks becomes "?" instead of refusing it
};

// The stored form (7 cp866 characters) of a number written as UTF-8 text, or why not.
text::TResult<std::string> BookPhoneFromText(std::string_view utf8,
                                             const TPhoneImportOptions& options);
// The stored form (cp866) of a comment written as UTF-8 text, or why not; replaced, when
// given, counts the characters that became "?".
text::TResult<std::string> BookCommentFromText(std::string_view utf8,
                                               const TCommentImportOptions& options,
                                               int* replaced = nullptr);

// The stored number (cp866) as other programs are given it.
std::string_view ExportedPhone(std::string_view stored);
// The stored comment (cp866) as other programs are given it.
std::string_view ExportedComment(std::string_view stored);

}  // namespace kalmir
