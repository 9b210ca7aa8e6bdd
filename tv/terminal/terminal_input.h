// Turns the bytes a terminal sends into the framework's key and mouse events. Pure: no
// file descriptors, no clock, no curses, so the whole key table can be tested and fuzzed.
//
// What it understands:
//   - typed characters in UTF-8 or in a single-byte locale charset, turned into cp866
//     (characters without a cp866 form are dropped);
//   - control characters (Enter, Tab, Backspace, Ctrl-letters);
//   - the xterm family of key sequences with their modifier parameter (CSI 1;5A,
//     CSI 3;5~, CSI 15;5~, SS3 P ...), and any further sequences registered with AddKey
//     (taken from terminfo for terminals of other families);
//   - Esc followed by a character as Alt plus that character;
//   - xterm mouse reports, SGR (CSI < b;x;y M/m) and the classic CSI M b x y form.
// Anything else (unknown sequences, broken UTF-8, mouse wheels, the middle button) is
// dropped. The owner feeds whatever it read; a sequence cut off at the end of the bytes is
// kept until the next Feed, or until the owner decides that nothing more is coming (the
// escape delay) and calls Flush, which reads a lone Esc as the Esc key.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tv/core/event.h"
#include "tv/core/geometry.h"

namespace tv {

class TTerminalInput {
 public:
  // The charset of typed characters: UTF-8, or a single-byte charset given by the code
  // point of each byte (0 for bytes that are no character).
  TTerminalInput();
  void SetSingleByteCharset(const std::array<char32_t, 256>& codePoints);

  // A further key sequence (beginning with Esc); it wins over the built-in decoding of the
  // same bytes. Sequences of one byte are ignored: control characters have fixed meanings.
  void AddKey(std::string_view sequence, uint16_t keyCode, uint8_t shiftState = 0);

  // Mouse reports outside 0..size-1 are dropped (a release is kept, moved to the edge, so
  // that a button never stays held).
  void SetScreenSize(TPoint size) { Size = size; }

  void Feed(std::string_view bytes, std::vector<TEvent>& out);
  // True while bytes wait for the rest of a sequence.
  bool Pending() const { return !Buffer.empty(); }
  // No more bytes are coming for what is pending: a lone Esc is the Esc key, Esc plus one
  // character is Alt plus that character, an unfinished sequence is dropped.
  void Flush(std::vector<TEvent>& out);

 private:
  struct TKey {
    std::string Bytes;
    uint16_t KeyCode;
    uint8_t ShiftState;
  };
  enum class TResult { Done, NeedMore };

  void Parse(bool final, std::vector<TEvent>& out);
  TResult ParseOne(std::string_view s, bool final, std::size_t& used, std::vector<TEvent>& out);
  TResult ParseEscape(std::string_view s, bool final, std::size_t& used, std::vector<TEvent>& out);
  TResult ParseCsi(std::string_view s, bool final, std::size_t& used, std::vector<TEvent>& out);
  TResult ParseSgrMouse(std::string_view s, bool final, std::size_t& used,
                        std::vector<TEvent>& out);
  // Decodes one typed character; cp is 0 for bytes that are none.
  TResult DecodeChar(std::string_view s, bool final, std::size_t& used, char32_t& cp) const;
  void EmitMouse(int button, bool release, bool motion, int x, int y, std::vector<TEvent>& out);

  std::vector<TKey> Keys;
  std::array<char32_t, 256> SingleByte{};
  bool Utf8 = true;
  std::string Buffer;
  TPoint Size{80, 25};
  uint8_t Buttons = 0;
};

// The event of a typed character (a cp866 byte): PC key code with the scan code of its US
// key, scan code 0 for characters outside ASCII.
TEvent CharKeyEvent(uint8_t cp866, uint8_t shiftState = 0);

// PC key codes of the editing and function keys for a set of modifiers (kbLeftShift,
// kbCtrlShift, kbAltShift). Keys: the TNamedKey values below.
enum class TNamedKey : uint8_t {
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  Tab,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};
TEvent NamedKeyEvent(TNamedKey key, uint8_t shiftState);

}  // namespace tv
