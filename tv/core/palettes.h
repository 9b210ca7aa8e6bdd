// The framework's palettes. A view's palette maps its own colour indexes onto its owner's;
// the chain ends in the application palette, whose entries are PC text attributes.
//
// Application palette layout (1-based entries):
//   1        desktop background
//   2..7     menus and status line: normal, disabled, shortcut, selected, selected
//            disabled, selected shortcut
//   8..15    blue window, 16..23 cyan window, 24..31 grey window, each: frame passive,
//            frame active, frame icons, scroll bar page, scroll bar controls, scroller
//            normal text, scroller selected text, reserved
//   32..63   grey dialog, 64..95 blue dialog, 96..127 cyan dialog, each: frame passive,
//            frame active, frame icons, scroll bar page, scroll bar controls, static text,
//            label normal, label selected, label shortcut, button normal, default,
//            selected, disabled, shortcut, shadow, cluster normal, selected, shortcut,
//            input line normal, selected, arrows, history and list entries (9),
//            cluster disabled, reserved
//   128..135 help window: frame passive, frame active, frame icons, scroll bar page,
//            scroll bar controls, normal text, cross reference, selected cross reference
#pragma once

#include <cstdint>
#include <string_view>

namespace tv {

inline constexpr std::string_view CAppColor{
    "\x71\x70\x78\x74\x20\x28\x24\x17\x1F\x1A\x31\x31\x1E\x71\x1F\x37"
    "\x3F\x3A\x13\x13\x3E\x21\x3F\x70\x7F\x7A\x13\x13\x70\x7F\x7E\x70"
    "\x7F\x7A\x13\x13\x70\x70\x7F\x7E\x20\x2B\x2F\x78\x2E\x70\x30\x3F"
    "\x3E\x1F\x2F\x1A\x20\x72\x31\x31\x30\x2F\x3E\x31\x13\x38\x00\x17"
    "\x1F\x1A\x71\x71\x1E\x17\x1F\x1E\x20\x2B\x2F\x78\x2E\x10\x30\x3F"
    "\x3E\x70\x2F\x7A\x20\x12\x31\x31\x30\x2F\x3E\x31\x13\x38\x00\x37"
    "\x3F\x3A\x13\x13\x3E\x30\x3F\x3E\x20\x2B\x2F\x78\x2E\x30\x70\x7F"
    "\x7E\x1F\x2F\x1A\x20\x32\x31\x71\x70\x2F\x7E\x71\x13\x78\x00",
    127};
inline constexpr std::string_view CHelpColor{"\x37\x3F\x3A\x13\x13\x30\x3E\x1E", 8};

// Window palettes: entries of the application palette.
inline constexpr std::string_view CBlueWindow{"\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 8};
inline constexpr std::string_view CCyanWindow{"\x10\x11\x12\x13\x14\x15\x16\x17", 8};
inline constexpr std::string_view CGrayWindow{"\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 8};

// Dialog palettes: 32 entries each, in the dialog order above.
inline constexpr std::string_view CGrayDialog{
    "\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2A\x2B\x2C\x2D\x2E\x2F"
    "\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3A\x3B\x3C\x3D\x3E\x3F",
    32};
inline constexpr std::string_view CBlueDialog{
    "\x40\x41\x42\x43\x44\x45\x46\x47\x48\x49\x4A\x4B\x4C\x4D\x4E\x4F"
    "\x50\x51\x52\x53\x54\x55\x56\x57\x58\x59\x5A\x5B\x5C\x5D\x5E\x5F",
    32};
inline constexpr std::string_view CCyanDialog{
    "\x60\x61\x62\x63\x64\x65\x66\x67\x68\x69\x6A\x6B\x6C\x6D\x6E\x6F"
    "\x70\x71\x72\x73\x74\x75\x76\x77\x78\x79\x7A\x7B\x7C\x7D\x7E\x7F",
    32};

// Views inside a window or dialog: entries of the window's palette.
// Frame: passive frame, passive title, active frame, active title, icons.
inline constexpr std::string_view CFrame{"\x01\x01\x02\x02\x03", 5};
// Scroll bar: page area, arrows, thumb.
inline constexpr std::string_view CScrollBar{"\x04\x05\x05", 3};
// Scroller: normal text, selected text.
inline constexpr std::string_view CScroller{"\x06\x07", 2};
// Desktop background: an entry of the application palette (the desktop passes through).
inline constexpr std::string_view CBackground{"\x01", 1};

// Menu views and the status line, which look alike: entries 2..7 of the application palette.
inline constexpr std::string_view CMenuView{"\x02\x03\x04\x05\x06\x07", 6};
// Their colour pairs for GetColor: the text's entry in the low byte, its shortcut's in the
// high byte.
enum : uint16_t {
  kMenuNormal = 0x0301,
  kMenuDisabled = 0x0202,
  kMenuSelected = 0x0604,
  kMenuSelectedDisabled = 0x0505,
};

static_assert(CAppColor.size() == 127 && CHelpColor.size() == 8);

// The program's palette: CAppColor followed by CHelpColor, 135 entries.
std::string_view AppPalette();

}  // namespace tv
