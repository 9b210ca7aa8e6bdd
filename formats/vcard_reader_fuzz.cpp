// Any bytes as a vCard import: through the import gate, card by card, and into phone book
// entries. Nothing may crash or read out of bounds; what comes out is valid UTF-8; and a
// card's name and numbers, written as a card and read back, are the same (for text without
// control characters, which the writer turns into spaces).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/book_import.h"
#include "formats/import_text.h"
#include "formats/testing_fuzz_import.h"
#include "formats/vcard_reader.h"
#include "formats/vcard_writer.h"
#include "text/utf8.h"

namespace {

bool HasControl(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool StartsWithTelScheme(std::string_view s) {
  return s.size() >= 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'e' && (s[2] | 0x20) == 'l' &&
         s[3] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalmir;
  auto text = ImportText(std::string(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;

  TVCardReader reader(text.Value());
  TVCard card, again;
  while (reader.Next(card) == TVCardStep::Card) {
    if (!text::IsValidUtf8(card.Name) || card.Phones.size() > kMaxVCardPhones) std::abort();
    for (const TVCardPhone& phone : card.Phones) {
      if (!text::IsValidUtf8(phone.Number) || phone.Line < card.Line) std::abort();
      if (HasControl(card.Name) || HasControl(phone.Number) || StartsWithTelScheme(phone.Number))
        continue;
      std::string written;
      AppendVCard(written, card.Name, phone.Number);
      TVCardReader back(written);
      if (back.Next(again) != TVCardStep::Card || again.Name != card.Name ||
          again.Phones.size() != 1 || again.Phones[0].Number != phone.Number)
        std::abort();
    }
  }

  TBookImportOptions options;
  options.Phone.UnitAlphabet = size % 2 == 0;
  testing::ReadBookTextChecked(text.Value(), options);
  return 0;
}
