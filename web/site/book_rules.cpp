/*
 * Checks and applies phone book edits, turning UTF-8 input into the cp866 number and comment the
 * book stores. ApplyBookEdit first looks up the entry being changed, then lets CheckBookEdit judge
 * the fields, and touches the book only after that succeeds. DeleteBookEntry uses the same lookup,
 * which hides the two leading entries from both. A refusal comes back as a TBookChange with Ok
 * false, a status and a message.
 */
#include "web/site/book_rules.h"

#include "text/cp866.h"
#include "text/utf8.h"
#include "tv/base/collection.h"

namespace kalmir {

namespace {

TBookChange Refused(int status, std::string field, std::string message) {
  TBookChange change;
  change.Status = status;
  change.Field = std::move(field);
  change.Message = std::move(message);
  return change;
}

}  // namespace

std::optional<int> ShownEntryFor(const TBookCollection& book, std::string_view phone) {
  int index = 0;
  if (!book.Search(phone, index) || !ShownEntry(index)) return std::nullopt;
  return index;
}

TBookChange CheckBookEdit(const TBookEdit& edit) {
  TBookChange change;
  // A stored number sent back unchanged skips the typed rules and the padding, so "12 P" stays "12
  // P"; once the text differs, it is judged as typed.
  if (edit.Original && edit.OriginalStored && text::Utf8FromCp866(*edit.Original) == edit.Number) {
    // Never one of the two leading entries' numbers, which a user cannot reach.
    if (edit.Original->find_first_not_of(' ') == std::string::npos)
      return Refused(400, "number", "Поле \"Телефон\" должно быть заполнено");
    if (edit.Original->size() > kPhoneLength)
      return Refused(400, "number", "В поле \"Телефон\" не больше 7 знаков");
    change.Phone = *edit.Original;
  } else {
    std::string_view typed = edit.Number;
    while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
    if (typed.empty()) return Refused(400, "number", "Поле \"Телефон\" должно быть заполнено");
    for (const char c : typed)
      if (c != '-' && (c < '0' || c > '9'))
        return Refused(400, "number", "В поле \"Телефон\" допустимы только цифры и \"-\"");
    // Only ASCII is left after the loop, so the byte count is the number of characters.
    if (typed.size() > kPhoneLength)
      return Refused(400, "number", "В поле \"Телефон\" не больше 7 знаков");
    change.Phone = std::string(typed);
    change.Phone.resize(kPhoneLength, ' ');
  }
  // Checked for the whole comment first, which is why the loop below never looks at valid.
  if (!text::IsValidUtf8(edit.Comment))
    return Refused(400, "comment", "Примечание: текст не в UTF-8");
  std::string comment;
  std::size_t i = 0;
  while (i < edit.Comment.size()) {
    bool valid = true;
    const std::size_t at = i;
    const char32_t cp = text::DecodeUtf8At(edit.Comment, i, valid);
    const int byte = text::Cp866FromCodePoint(cp);
    if (cp < 0x20 || cp == 0x7F)
      return Refused(400, "comment", "Примечание: управляющие символы недопустимы");
    if (byte < 0)
      return Refused(400, "comment",
                     "Примечание: символа \"" + edit.Comment.substr(at, i - at) +
                         "\" нет в кодовой странице 866");
    comment += static_cast<char>(byte);
  }
  // Counted in cp866, one byte per character: "Иван" is 4 here, though 8 bytes in UTF-8.
  if (comment.size() > kCommentLength)
    return Refused(400, "comment", "Примечание: не больше 39 знаков");
  change.Comment = comment.empty() ? std::string(" ") : comment;
  change.Ok = true;
  return change;
}

TBookChange ApplyBookEdit(TBookCollection& book, const TBookEdit& given) {
  TBookEdit edit = given;
  // Looked up before the check, which has to know whether the number is a stored one. The index
  // stays good because the book is not changed until AtDelete.
  const std::optional<int> at = edit.Original ? ShownEntryFor(book, *edit.Original) : std::nullopt;
  if (at) edit.OriginalStored = true;
  TBookChange change = CheckBookEdit(edit);
  if (!change.Ok) return change;
  if (at) {
    book.AtDelete(*at);
    // The entry just removed makes room for its change: this cannot fail.
    book.Replace(new TBookEntry(change.Phone, change.Comment));
    return change;
  }
  if (!book.Replace(new TBookEntry(change.Phone, change.Comment))) {
    // Stops the build if the limit changes while the 16380 in the text below does not.
    static_assert(tv::TCollection::MaxCollectionSize == 16380, "the message names the limit");
    return Refused(409, "number",
                   "Записная книжка заполнена (16380 записей): номер " +
                       text::Utf8FromCp866(change.Phone) + " не добавлен.");
  }
  return change;
}

TBookChange DeleteBookEntry(TBookCollection& book, std::string_view phone) {
  const auto at = ShownEntryFor(book, phone);
  if (!at) return Refused(404, "", "Такого номера в записной книжке нет");
  TBookChange change;
  change.Phone = std::string(phone);
  // Copied before AtDelete, after which the entry can no longer be reached through the book.
  change.Comment = book.EntryAt(*at)->Comment;
  book.AtDelete(*at);
  change.Ok = true;
  return change;
}

}  // namespace kalmir
