#include "tv/terminal/terminal_input.h"

#include <algorithm>

#include "text/cp866.h"
#include "text/utf8.h"

namespace tv {

namespace {

constexpr char kEsc = '\x1B';
// Longest sequence worth waiting for; anything longer is noise and is dropped.
constexpr std::size_t kMaxSequence = 32;

// PC codes per named key: plain, Shift, Ctrl, Alt.
constexpr uint16_t kNamedCodes[][4] = {
    {kbUp, kbUp, 0x8D00, 0x9800},           {kbDown, kbDown, 0x9100, 0xA000},
    {kbLeft, kbLeft, kbCtrlLeft, 0x9B00},   {kbRight, kbRight, kbCtrlRight, 0x9D00},
    {kbHome, kbHome, kbCtrlHome, 0x9700},   {kbEnd, kbEnd, kbCtrlEnd, 0x9F00},
    {kbPgUp, kbPgUp, kbCtrlPgUp, 0x9900},   {kbPgDn, kbPgDn, kbCtrlPgDn, 0xA100},
    {kbIns, kbShiftIns, kbCtrlIns, 0xA200}, {kbDel, kbShiftDel, kbCtrlDel, 0xA300},
    {kbTab, kbShiftTab, 0x9400, 0xA500},    {0x3B00, 0x5400, 0x5E00, 0x6800},
    {0x3C00, 0x5500, 0x5F00, 0x6900},       {0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3E00, 0x5700, 0x6100, 0x6B00},       {0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x4000, 0x5900, 0x6300, 0x6D00},       {0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x4200, 0x5B00, 0x6500, 0x6F00},       {0x4300, 0x5C00, 0x6600, 0x7000},
    {0x4400, 0x5D00, 0x6700, 0x7100},       {0x8500, 0x8700, 0x8900, 0x8B00},
    {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// xterm's modifier parameter is 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
uint8_t ShiftStateOfModifier(int param) {
  if (param < 2) return 0;
  const int bits = param - 1;
  uint8_t state = 0;
  if (bits & 1) state |= kbLeftShift;
  if (bits & 2) state |= kbAltShift;
  if (bits & 4) state |= kbCtrlShift;
  if (bits & 8) state |= kbAltShift;
  return state;
}

// The key under a Cyrillic letter on the Russian layout, so that Alt-hot keys work whatever
// layout is active.
char CyrillicKeyOf(char32_t cp) {
  static constexpr char32_t kLower[] = U"йцукенгшщзфывапролдячсмитьё";
  static constexpr char kKeys[] = "qwertyuiopasdfghjklzxcvbnm`";
  if (cp >= 0x0410 && cp <= 0x042F) cp += 0x20;
  if (cp == 0x0401) cp = 0x0451;
  for (std::size_t k = 0; k + 1 < sizeof(kLower) / sizeof(kLower[0]); ++k)
    if (kLower[k] == cp) return kKeys[k];
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TEvent CharKeyEvent(uint8_t cp866, uint8_t shiftState) {
  const uint8_t scan = cp866 < 0x80 ? ScanCodeOf(cp866) : 0;
  return KeyEvent(static_cast<uint16_t>(scan << 8 | cp866), shiftState);
}

TEvent NamedKeyEvent(TNamedKey key, uint8_t shiftState) {
  const auto& codes = kNamedCodes[static_cast<int>(key)];
  uint16_t code = codes[0];
  if (shiftState & kbCtrlShift)
    code = codes[2];
  else if (shiftState & kbAltShift)
    code = codes[3];
  else if (shiftState & (kbLeftShift | kbRightShift))
    code = codes[1];
  return KeyEvent(code, shiftState);
}

TTerminalInput::TTerminalInput() {
  // The Linux console's F1..F5: their second '[' would read as the end of a sequence.
  AddKey("\x1B[[A", kbF1);
  AddKey("\x1B[[B", kbF2);
  AddKey("\x1B[[C", kbF3);
  AddKey("\x1B[[D", kbF4);
  AddKey("\x1B[[E", kbF5);
}

void TTerminalInput::SetSingleByteCharset(const std::array<char32_t, 256>& codePoints) {
  SingleByte = codePoints;
  Utf8 = false;
}

void TTerminalInput::AddKey(std::string_view sequence, uint16_t keyCode, uint8_t shiftState) {
  if (sequence.size() < 2 || sequence[0] != kEsc || sequence.size() > kMaxSequence) return;
  for (auto& k : Keys)
    if (k.Bytes == sequence) {
      k.KeyCode = keyCode;
      k.ShiftState = shiftState;
      return;
    }
  Keys.push_back({std::string(sequence), keyCode, shiftState});
}

void TTerminalInput::Feed(std::string_view bytes, std::vector<TEvent>& out) {
  Buffer.append(bytes);
  Parse(false, out);
}

void TTerminalInput::Flush(std::vector<TEvent>& out) { Parse(true, out); }

void TTerminalInput::Parse(bool final, std::vector<TEvent>& out) {
  std::size_t pos = 0;
  while (pos < Buffer.size()) {
    std::string_view rest(Buffer);
    rest.remove_prefix(pos);
    std::size_t used = 0;
    if (ParseOne(rest, final, used, out) == TResult::NeedMore) break;
    pos += std::max<std::size_t>(used, 1);
  }
  Buffer.erase(0, std::min(pos, Buffer.size()));
}

TTerminalInput::TResult TTerminalInput::ParseOne(std::string_view s, bool final, std::size_t& used,
                                                 std::vector<TEvent>& out) {
  const auto b = static_cast<uint8_t>(s[0]);
  if (b == 0x1B) return ParseEscape(s, final, used, out);
  used = 1;
  switch (b) {
    case 0x0D:
      out.push_back(KeyEvent(kbEnter));
      return TResult::Done;
    case 0x0A:
      out.push_back(KeyEvent(kbCtrlEnter, kbCtrlShift));
      return TResult::Done;
    case 0x09:
      out.push_back(KeyEvent(kbTab));
      return TResult::Done;
    case 0x08:
    case 0x7F:
      out.push_back(KeyEvent(kbBack));
      return TResult::Done;
    default:
      break;
  }
  if (b < 0x20) {
    out.push_back(KeyEvent(static_cast<uint16_t>(ScanCodeOf(b) << 8 | b), kbCtrlShift));
    return TResult::Done;
  }
  char32_t cp = 0;
  if (DecodeChar(s, final, used, cp) == TResult::NeedMore) return TResult::NeedMore;
  const int ch = text::Cp866FromCodePoint(cp);
  if (cp != 0 && ch >= 0x20) out.push_back(CharKeyEvent(static_cast<uint8_t>(ch)));
  return TResult::Done;
}

TTerminalInput::TResult TTerminalInput::DecodeChar(std::string_view s, bool final,
                                                   std::size_t& used, char32_t& cp) const {
  const auto b0 = static_cast<uint8_t>(s[0]);
  used = 1;
  cp = 0;
  if (b0 < 0x80) {
    cp = b0;
    return TResult::Done;
  }
  if (!Utf8) {
    cp = SingleByte[b0];
    return TResult::Done;
  }
  std::size_t i = 0;
  bool valid;
  const char32_t value = text::DecodeUtf8At(s, i, valid);
  // A lead byte whose sequence the input ends inside: wait for the rest, unless none comes.
  const bool cut = !valid && i == s.size() && b0 >= 0xC2 && b0 <= 0xF4;
  if (cut && !final) return TResult::NeedMore;
  used = i;  // broken: drop what was read, resume at the byte that broke it
  if (valid) cp = value;
  return TResult::Done;
}

TTerminalInput::TResult TTerminalInput::ParseEscape(std::string_view s, bool final,
                                                    std::size_t& used, std::vector<TEvent>& out) {
  // Registered sequences first, longest match; wait while a longer one may still come.
  const TKey* match = nullptr;
  bool longer = false;
  for (const auto& k : Keys) {
    if (s.size() >= k.Bytes.size()) {
      if (s.substr(0, k.Bytes.size()) == k.Bytes &&
          (!match || k.Bytes.size() > match->Bytes.size()))
        match = &k;
    } else if (std::string_view(k.Bytes).substr(0, s.size()) == s) {
      longer = true;
    }
  }
  if (longer && !final) return TResult::NeedMore;
  if (match) {
    used = match->Bytes.size();
    out.push_back(KeyEvent(match->KeyCode, match->ShiftState));
    return TResult::Done;
  }

  if (s.size() == 1) {
    if (!final) return TResult::NeedMore;
    used = 1;
    out.push_back(KeyEvent(kbEsc));
    return TResult::Done;
  }
  const char c1 = s[1];
  if (c1 == '[' && (s.size() > 2 || !final)) return ParseCsi(s, final, used, out);
  if (c1 == 'O' && (s.size() > 2 || !final)) {
    if (s.size() == 2) return TResult::NeedMore;
    used = 3;
    switch (s[2]) {
      case 'A':
        out.push_back(NamedKeyEvent(TNamedKey::Up, 0));
        break;
      case 'B':
        out.push_back(NamedKeyEvent(TNamedKey::Down, 0));
        break;
      case 'C':
        out.push_back(NamedKeyEvent(TNamedKey::Right, 0));
        break;
      case 'D':
        out.push_back(NamedKeyEvent(TNamedKey::Left, 0));
        break;
      case 'H':
        out.push_back(NamedKeyEvent(TNamedKey::Home, 0));
        break;
      case 'F':
        out.push_back(NamedKeyEvent(TNamedKey::End, 0));
        break;
      case 'P':
        out.push_back(NamedKeyEvent(TNamedKey::F1, 0));
        break;
      case 'Q':
        out.push_back(NamedKeyEvent(TNamedKey::F2, 0));
        break;
      case 'R':
        out.push_back(NamedKeyEvent(TNamedKey::F3, 0));
        break;
      case 'S':
        out.push_back(NamedKeyEvent(TNamedKey::F4, 0));
        break;
      case 'M':
        out.push_back(KeyEvent(kbEnter));
        break;
      default:
        break;  // other keypad keys in application mode
    }
    return TResult::Done;
  }
  if (c1 == kEsc) {
    // Esc pressed twice: the first one stands alone.
    used = 1;
    out.push_back(KeyEvent(kbEsc));
    return TResult::Done;
  }

  // Esc plus a character: Alt plus that key.
  std::string_view rest = s.substr(1);
  std::size_t charUsed = 0;
  char32_t cp = 0;
  if (DecodeChar(rest, final, charUsed, cp) == TResult::NeedMore) return TResult::NeedMore;
  used = 1 + charUsed;
  if (cp == 0) return TResult::Done;
  if (cp < 0x20 || cp == 0x7F) {
    // Alt with a control key: the key itself, marked with Alt.
    std::vector<TEvent> plain;
    std::size_t plainUsed = 0;
    ParseOne(rest.substr(0, 1), true, plainUsed, plain);
    for (auto& e : plain) {
      e.ShiftState |= kbAltShift;
      out.push_back(e);
    }
    return TResult::Done;
  }
  char key = cp < 0x80 ? static_cast<char>(cp) : CyrillicKeyOf(cp);
  if (const uint16_t alt = AltKeyOf(static_cast<uint8_t>(key))) {
    out.push_back(KeyEvent(alt, kbAltShift));
    return TResult::Done;
  }
  const int ch = text::Cp866FromCodePoint(cp);
  if (ch >= 0x20) {
    TEvent e = CharKeyEvent(static_cast<uint8_t>(ch), kbAltShift);
    out.push_back(e);
  }
  return TResult::Done;
}

TTerminalInput::TResult TTerminalInput::ParseCsi(std::string_view s, bool final, std::size_t& used,
                                                 std::vector<TEvent>& out) {
  // s starts with ESC [.
  if (s.size() >= 3 && s[2] == '<') return ParseSgrMouse(s, final, used, out);
  if (s.size() >= 3 && s[2] == 'M') {
    if (s.size() < 6) {
      if (!final) return TResult::NeedMore;
      used = s.size();
      return TResult::Done;
    }
    used = 6;
    const int cb = static_cast<uint8_t>(s[3]) - 32;
    const int x = static_cast<uint8_t>(s[4]) - 33;
    const int y = static_cast<uint8_t>(s[5]) - 33;
    if (cb < 0) return TResult::Done;
    const bool motion = cb & 32;
    const int button = cb & 3;
    if (cb & 64) return TResult::Done;  // wheel
    EmitMouse(button, !motion && button == 3, motion, x, y, out);
    return TResult::Done;
  }
  // Parameters, intermediates, final byte.
  std::size_t i = 2;
  while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 && static_cast<uint8_t>(s[i]) < 0x40)
    ++i;
  if (i >= s.size()) {
    if (i > kMaxSequence) {
      used = i;
      return TResult::Done;
    }
    if (!final) return TResult::NeedMore;
    used = i;
    return TResult::Done;
  }
  const auto fin = static_cast<uint8_t>(s[i]);
  if (fin < 0x40 || fin > 0x7E) {
    used = i;  // broken: drop the sequence so far, the odd byte is read on its own
    return TResult::Done;
  }
  used = i + 1;
  // Numeric parameters; anything but digits and ';' makes the sequence unknown.
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool plain = true;
  {
    int value = 0;
    bool any = false;
    for (std::size_t k = 2; k < i; ++k) {
      const char c = s[k];
      if (IsDigit(c)) {
        value = std::min(value * 10 + (c - '0'), 9999);
        any = true;
      } else if (c == ';') {
        if (count < 4) params[count] = value;
        ++count;
        value = 0;
        any = false;
      } else {
        plain = false;
      }
    }
    if (any || count > 0) {
      if (count < 4) params[count] = value;
      ++count;
    }
  }
  if (!plain || count > 2) return TResult::Done;
  const uint8_t shift = ShiftStateOfModifier(count == 2 ? params[1] : 0);
  auto named = [&](TNamedKey k) { out.push_back(NamedKeyEvent(k, shift)); };
  switch (fin) {
    case 'A':
      named(TNamedKey::Up);
      break;
    case 'B':
      named(TNamedKey::Down);
      break;
    case 'C':
      named(TNamedKey::Right);
      break;
    case 'D':
      named(TNamedKey::Left);
      break;
    case 'H':
      named(TNamedKey::Home);
      break;
    case 'F':
      named(TNamedKey::End);
      break;
    case 'P':
      named(TNamedKey::F1);
      break;
    case 'Q':
      named(TNamedKey::F2);
      break;
    case 'R':
      named(TNamedKey::F3);
      break;
    case 'S':
      named(TNamedKey::F4);
      break;
    case 'Z':
      out.push_back(NamedKeyEvent(TNamedKey::Tab, shift | kbLeftShift));
      break;
    case '~':
      switch (params[0]) {
        case 1:
        case 7:
          named(TNamedKey::Home);
          break;
        case 2:
          named(TNamedKey::Ins);
          break;
        case 3:
          named(TNamedKey::Del);
          break;
        case 4:
        case 8:
          named(TNamedKey::End);
          break;
        case 5:
          named(TNamedKey::PgUp);
          break;
        case 6:
          named(TNamedKey::PgDn);
          break;
        case 11:
          named(TNamedKey::F1);
          break;
        case 12:
          named(TNamedKey::F2);
          break;
        case 13:
          named(TNamedKey::F3);
          break;
        case 14:
          named(TNamedKey::F4);
          break;
        case 15:
          named(TNamedKey::F5);
          break;
        case 17:
          named(TNamedKey::F6);
          break;
        case 18:
          named(TNamedKey::F7);
          break;
        case 19:
          named(TNamedKey::F8);
          break;
        case 20:
          named(TNamedKey::F9);
          break;
        case 21:
          named(TNamedKey::F10);
          break;
        case 23:
          named(TNamedKey::F11);
          break;
        case 24:
          named(TNamedKey::F12);
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return TResult::Done;
}

TTerminalInput::TResult TTerminalInput::ParseSgrMouse(std::string_view s, bool final,
                                                      std::size_t& used, std::vector<TEvent>& out) {
  // ESC [ < button ; column ; row (M press or motion | m release), all 1-based.
  int values[3] = {0, 0, 0};
  int n = 0;
  bool digits = false;
  for (std::size_t i = 3; i < s.size(); ++i) {
    const char c = s[i];
    if (i >= kMaxSequence) {
      used = i;
      return TResult::Done;
    }
    if (IsDigit(c)) {
      values[n] = std::min(values[n] * 10 + (c - '0'), 99999);
      digits = true;
    } else if (c == ';' && digits && n < 2) {
      ++n;
      digits = false;
    } else if ((c == 'M' || c == 'm') && digits && n == 2) {
      used = i + 1;
      const int cb = values[0];
      if (cb & (64 | 128)) return TResult::Done;  // wheel and extra buttons
      EmitMouse(cb & 3, c == 'm', cb & 32, values[1] - 1, values[2] - 1, out);
      return TResult::Done;
    } else {
      used = i;  // malformed: drop it, resume at the odd byte
      return TResult::Done;
    }
  }
  if (!final) return TResult::NeedMore;
  used = s.size();
  return TResult::Done;
}

void TTerminalInput::EmitMouse(int button, bool release, bool motion, int x, int y,
                               std::vector<TEvent>& out) {
  const bool inside = x >= 0 && y >= 0 && x < Size.X && y < Size.Y;
  const TPoint where{std::clamp(x, 0, std::max(Size.X - 1, 0)),
                     std::clamp(y, 0, std::max(Size.Y - 1, 0))};
  const uint8_t bit = button == 0 ? mbLeftButton : button == 2 ? mbRightButton : 0;
  if (release) {
    // The classic form does not say which button went up: all of them.
    const uint8_t released = button == 3 ? Buttons : (Buttons & bit);
    if (!released) return;
    Buttons &= static_cast<uint8_t>(~released);
    out.push_back(MouseEvent(evMouseUp, where, Buttons));
    return;
  }
  if (!inside) return;
  if (motion) {
    if (!Buttons) {
      if (!bit) return;  // a move with no button held: not asked for
      Buttons = bit;     // the press happened before we looked
    }
    out.push_back(MouseEvent(evMouseMove, where, Buttons));
    return;
  }
  if (!bit) return;  // middle button
  Buttons |= bit;
  out.push_back(MouseEvent(evMouseDown, where, Buttons));
}

}  // namespace tv
