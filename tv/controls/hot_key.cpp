#include "tv/controls/hot_key.h"

namespace tv {

uint8_t UpperCp866(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 0xA0 && c <= 0xAF) return static_cast<uint8_t>(c - 0x20);          // а..п
  if (c >= 0xE0 && c <= 0xEF) return static_cast<uint8_t>(c - 0x50);          // р..я
  if (c >= 0xF0 && c <= 0xF7 && (c & 1)) return static_cast<uint8_t>(c - 1);  // ё є ї ў
  return c;
}

uint8_t HotKey(std::string_view title) {
  const auto tilde = title.find('~');
  if (tilde == std::string_view::npos || tilde + 1 >= title.size()) return 0;
  const auto c = static_cast<uint8_t>(title[tilde + 1]);
  return c == '~' ? 0 : UpperCp866(c);
}

bool IsHotKey(const TEvent& event, uint8_t hot, bool plainToo) {
  if (event.What != evKeyDown || hot == 0) return false;
  const uint16_t alt = AltKeyOf(hot);
  if (alt != 0 && event.KeyCode == alt) return true;
  if (event.CharCode == 0 || UpperCp866(event.CharCode) != hot) return false;
  // A character typed with Alt held (a Cyrillic letter has no Alt key code) counts as the
  // Alt form.
  return plainToo || (event.ShiftState & kbAltShift) != 0;
}

}  // namespace tv
