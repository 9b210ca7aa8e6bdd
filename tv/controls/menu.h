// The menu tree: items and menus, and the builders that let a whole tree be written as one
// nested expression:
//
//   new TMenuBar(r, NewMenu(
//       NewSubMenu("Файл"_cp, hcFileMenu, NewMenu(
//           NewItem("Сохранить"_cp, "F2", kbF2, cmSave, hcSave,
//           NewLine(
//           NewItem("Выход"_cp, "Alt-X", kbAltX, cmQuit, hcQuit)))),
//       NewItem("Настройки"_cp, "", kbNoKey, cmSettings, hcSettings))));
//
// Ownership: a menu owns its chain of items, an item owns its submenu. The menu bar owns the
// root menu, so the whole tree goes with the bar. Texts are cp866; a name may carry one
// "~x~" pair around the letter that selects the item from the keyboard.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

struct TMenu;

struct TMenuItem {
  TMenuItem(std::string_view name, uint16_t command, uint16_t keyCode, uint16_t helpCtx,
            std::string_view param, TMenu* subMenu, TMenuItem* next);
  // Frees the submenu; the rest of the chain belongs to the menu.
  ~TMenuItem();
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;

  // A separator line has no name.
  bool IsSeparator() const { return Name.empty(); }
  // The letter between the tildes, 0 when the name has none.
  char HotChar() const;

  TMenuItem* Next = nullptr;
  std::string Name;
  uint16_t Command = 0;  // 0 for a submenu or a separator
  // Set by the program for an item that is to stay dimmed whatever its command's state.
  bool Disabled = false;
  uint16_t KeyCode = 0;  // the hot key, kbNoKey for none
  uint16_t HelpCtx = 0;
  std::string Param;     // the key label shown at the right
  TMenu* SubMenu = nullptr;
};

struct TMenu {
  explicit TMenu(TMenuItem* items) : Items(items), Default(items) {}
  // Frees the chain of items (and with them every submenu below).
  ~TMenu();
  TMenu(const TMenu&) = delete;
  TMenu& operator=(const TMenu&) = delete;

  TMenuItem* Items = nullptr;
  // The item a drop-down box highlights when it opens: the first one at first, then the one
  // that was highlighted when the box last closed.
  TMenuItem* Default = nullptr;
};

TMenuItem* NewItem(std::string_view name, std::string_view param, uint16_t keyCode,
                   uint16_t command, uint16_t helpCtx, TMenuItem* next = nullptr);
TMenuItem* NewSubMenu(std::string_view name, uint16_t helpCtx, TMenu* subMenu,
                      TMenuItem* next = nullptr);
TMenuItem* NewLine(TMenuItem* next = nullptr);
TMenu* NewMenu(TMenuItem* items);

}  // namespace tv
