// Events, key codes and the framework's standard command numbers.
//
// Key codes are the PC BIOS ones: scan code * 256 + character code, so Space is 0x3920,
// Enter 0x1C0D and F1 0x3B00 (no character). A typed character that has no PC scan code
// (Cyrillic) arrives with scan code 0 and its cp866 byte as the character.
#pragma once

#include <cstdint>

#include "tv/core/geometry.h"

namespace tv {

// TEvent::What.
enum : uint16_t {
  evNothing = 0x0000,
  evMouseDown = 0x0001,
  evMouseUp = 0x0002,
  evMouseMove = 0x0004,
  evMouseAuto = 0x0008,
  evKeyDown = 0x0010,
  evCommand = 0x0100,
  evBroadcast = 0x0200,
  evMouse = 0x000F,
  evKeyboard = 0x0010,
  // A mask, and also an event class of its own: What == evMessage carries a command that
  // travels like a focused command and is seen by broadcast handlers too.
  evMessage = 0xFF00,
};

// Mouse buttons.
enum : uint8_t { mbLeftButton = 0x01, mbRightButton = 0x02 };

// Shift state bits carried with key events.
enum : uint8_t { kbRightShift = 0x01, kbLeftShift = 0x02, kbCtrlShift = 0x04, kbAltShift = 0x08 };

struct TEvent {
  uint16_t What = evNothing;
  // evKeyDown
  uint16_t KeyCode = 0;
  uint8_t CharCode = 0;   // the cp866 character, 0 for keys without one
  uint8_t ScanCode = 0;
  uint8_t ShiftState = 0;
  // evMouse*
  TPoint Where;           // global screen coordinates
  uint8_t Buttons = 0;
  bool Double = false;
  // evCommand, evBroadcast, evMessage
  uint16_t Command = 0;
  void* InfoPtr = nullptr;
};

// Fills a key event from a key code; the character is the code's low byte.
inline TEvent KeyEvent(uint16_t keyCode, uint8_t shiftState = 0) {
  TEvent e;
  e.What = evKeyDown;
  e.KeyCode = keyCode;
  e.CharCode = static_cast<uint8_t>(keyCode & 0xFF);
  e.ScanCode = static_cast<uint8_t>(keyCode >> 8);
  e.ShiftState = shiftState;
  return e;
}
inline TEvent CommandEvent(uint16_t command, uint16_t what = evCommand, void* info = nullptr) {
  TEvent e;
  e.What = what;
  e.Command = command;
  e.InfoPtr = info;
  return e;
}
inline TEvent MouseEvent(uint16_t what, TPoint where, uint8_t buttons, bool dbl = false) {
  TEvent e;
  e.What = what;
  e.Where = where;
  e.Buttons = buttons;
  e.Double = dbl;
  return e;
}

// Key codes.
enum : uint16_t {
  kbNoKey = 0x0000,
  kbEsc = 0x011B,
  kbBack = 0x0E08,
  kbTab = 0x0F09,
  kbShiftTab = 0x0F00,
  kbEnter = 0x1C0D,
  kbSpace = 0x3920,
  kbCtrlEnter = 0x1C0A,
  kbCtrlBack = 0x0E7F,
  kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00,
  kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400,
  kbShiftF1 = 0x5400, kbShiftF10 = 0x5D00,
  kbCtrlF1 = 0x5E00, kbCtrlF5 = 0x6200, kbCtrlF10 = 0x6700,
  kbAltF1 = 0x6800, kbAltF3 = 0x6A00, kbAltF10 = 0x7100,
  kbHome = 0x4700, kbUp = 0x4800, kbPgUp = 0x4900, kbLeft = 0x4B00, kbRight = 0x4D00,
  kbEnd = 0x4F00, kbDown = 0x5000, kbPgDn = 0x5100, kbIns = 0x5200, kbDel = 0x5300,
  kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlEnd = 0x7500, kbCtrlPgDn = 0x7600,
  kbCtrlHome = 0x7700, kbCtrlPgUp = 0x8400,
  kbCtrlIns = 0x0400, kbCtrlDel = 0x0600, kbShiftIns = 0x0500, kbShiftDel = 0x0700,
  kbAltQ = 0x1000, kbAltW = 0x1100, kbAltE = 0x1200, kbAltR = 0x1300, kbAltT = 0x1400,
  kbAltY = 0x1500, kbAltU = 0x1600, kbAltI = 0x1700, kbAltO = 0x1800, kbAltP = 0x1900,
  kbAltA = 0x1E00, kbAltS = 0x1F00, kbAltD = 0x2000, kbAltF = 0x2100, kbAltG = 0x2200,
  kbAltH = 0x2300, kbAltJ = 0x2400, kbAltK = 0x2500, kbAltL = 0x2600,
  kbAltZ = 0x2C00, kbAltX = 0x2D00, kbAltC = 0x2E00, kbAltV = 0x2F00, kbAltB = 0x3000,
  kbAltN = 0x3100, kbAltM = 0x3200,
  kbAlt1 = 0x7800, kbAlt2 = 0x7900, kbAlt3 = 0x7A00, kbAlt4 = 0x7B00, kbAlt5 = 0x7C00,
  kbAlt6 = 0x7D00, kbAlt7 = 0x7E00, kbAlt8 = 0x7F00, kbAlt9 = 0x8000, kbAlt0 = 0x8100,
};

// The scan code of a plain ASCII key on a PC keyboard (0 when there is none); used to give
// typed characters their PC key code, and to find the Alt-letter of a highlighted letter.
uint8_t ScanCodeOf(uint8_t ascii);
// The key code of Alt plus a letter or digit ('A'..'Z', 'a'..'z', '0'..'9'), or 0.
uint16_t AltKeyOf(uint8_t ch);
// The letter or digit of an Alt key code, or 0 when the code is not one.
uint8_t AltCharOf(uint16_t keyCode);

// Standard commands 0..255 can be disabled; larger numbers are always enabled.
enum : uint16_t {
  cmValid = 0,
  cmQuit = 1,
  cmError = 2,
  cmMenu = 3,
  cmClose = 4,
  cmZoom = 5,
  cmResize = 6,
  cmNext = 7,
  cmPrev = 8,
  cmHelp = 9,
  cmOK = 10,
  cmCancel = 11,
  cmYes = 12,
  cmNo = 13,
  cmDefault = 14,
  cmSave = 32,
  cmDosShell = 36,
  // Broadcasts of the framework itself.
  cmReceivedFocus = 50,
  cmReleasedFocus = 51,
  cmCommandSetChanged = 52,
  cmScrollBarChanged = 53,
  cmScrollBarClicked = 54,
  cmSelectWindowNum = 55,
  cmRecordHistory = 60,
};

}  // namespace tv
