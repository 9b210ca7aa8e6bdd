#include "tv/controls/menu.h"

namespace tv {

TMenuItem::TMenuItem(std::string_view name, uint16_t command, uint16_t keyCode,
                     uint16_t helpCtx, std::string_view param, TMenu* subMenu, TMenuItem* next)
    : Next(next),
      Name(name),
      Command(command),
      KeyCode(keyCode),
      HelpCtx(helpCtx),
      Param(param),
      SubMenu(subMenu) {}

TMenuItem::~TMenuItem() { delete SubMenu; }

char TMenuItem::HotChar() const {
  const auto open = Name.find('~');
  if (open == std::string::npos || open + 1 >= Name.size() || Name[open + 1] == '~') return 0;
  return Name[open + 1];
}

TMenu::~TMenu() {
  // Iteratively, so that a long chain does not nest destructor calls.
  while (Items) {
    TMenuItem* next = Items->Next;
    delete Items;
    Items = next;
  }
}

TMenuItem* NewItem(std::string_view name, std::string_view param, uint16_t keyCode,
                   uint16_t command, uint16_t helpCtx, TMenuItem* next) {
  return new TMenuItem(name, command, keyCode, helpCtx, param, nullptr, next);
}

TMenuItem* NewSubMenu(std::string_view name, uint16_t helpCtx, TMenu* subMenu, TMenuItem* next) {
  return new TMenuItem(name, 0, 0, helpCtx, {}, subMenu, next);
}

TMenuItem* NewLine(TMenuItem* next) { return new TMenuItem({}, 0, 0, 0, {}, nullptr, next); }

TMenu* NewMenu(TMenuItem* items) { return new TMenu(items); }

}  // namespace tv
