#include "app/menu_tree.h"

#include <string>

#include "app/hints.h"
#include "tv/base/cp866.h"
#include "tv/controls/menu.h"
#include "tv/controls/menu_view.h"
#include "tv/controls/status_line.h"
#include "vocabulary/commands.h"

namespace kalmir {

using namespace tv::literals;
using tv::NewItem;
using tv::NewLine;
using tv::NewMenu;
using tv::NewSubMenu;

namespace {

// Shows the hint of the highlighted menu entry or the focused view.
class THintStatusLine : public tv::TStatusLine {
 public:
  using tv::TStatusLine::TStatusLine;
  std::string Hint(uint16_t helpCtx) override { return std::string(HintText(helpCtx)); }
};

}  // namespace

tv::TMenuBar* MakeMenuBar(tv::TRect r) {
  r.B.Y = r.A.Y + 1;
  return new tv::TMenuBar(
      r,
      NewMenu(
          NewSubMenu("Файл"_cp, hcFileMenu,
              NewMenu(
                  NewItem("Сохранить"_cp, "F2", tv::kbF2, tv::cmSave, hcSave,
                  NewItem("Обо мне..."_cp, "", tv::kbNoKey, cmAbout, hcAbout,
                  NewLine(
                  NewItem("Временный выход"_cp, "", tv::kbNoKey, tv::cmDosShell, hcShell,
                  // Labelled Esc: the application quits on Esc too.
                  NewItem("Выход"_cp, "Esc", tv::kbAltX, tv::cmQuit, hcQuit)))))),
          NewSubMenu(" АОН "_cp, hcUnitMenu,
              NewMenu(
                  NewItem("Обновить"_cp, "F4", tv::kbF4, cmUpdateCalls, hcUpdateCalls)),
          NewSubMenu("Редактирование"_cp, hcEditMenu,
              NewMenu(
                  NewItem("Показать курсор"_cp, "Ctrl-Ins", tv::kbCtrlIns, cmShowCursor, hcShowCursor,
                  NewItem("Поставить метку"_cp, "Space(Пробел)"_cp, tv::kbSpace, cmMark, hcMark,
                  NewItem("Снять метки"_cp, "Ctrl-Del", tv::kbCtrlDel, cmUnmarkAll, hcUnmarkAll,
                  NewLine(
                  NewItem("Новая запись"_cp, "Ins", tv::kbIns, cmNewRecord, hcNewRecord,
                  NewItem("Удалить"_cp, "Del", tv::kbDel, cmDeleteRecord, hcDeleteRecord,
                  NewItem("Отредактировать"_cp, "Enter", tv::kbEnter, cmEditRecord, hcEditRecord,
                  NewLine(
                  NewItem("Переслать"_cp, "Alt-S", tv::kbAltS, cmTransfer, hcTransfer,
                  NewItem("Маска"_cp, "Alt-M", tv::kbAltM, cmMaskSearch, hcMaskSearch))))))))))),
          NewSubMenu("Окно"_cp, hcWindowMenu,
              NewMenu(
                  NewItem("Размер/Переместить"_cp, "Ctrl-F5", tv::kbCtrlF5, tv::cmResize, hcResize,
                  // F5 is the key that zooms, so it is also the key the item names.
                  NewItem("Раскрыть/Восстановить"_cp, "F5", tv::kbF5, tv::cmZoom, hcZoom,
                  NewItem("Следующее"_cp, "F6", tv::kbF6, tv::cmNext, hcNext)))),
          NewItem("Настройки"_cp, "", tv::kbNoKey, cmSettings, hcSettings)))))));
}

tv::TStatusLine* MakeStatusLine(tv::TRect r) {
  r.A.Y = r.B.Y - 1;
  return new THintStatusLine(
      r, tv::NewStatusDef(0, 0xFFFF,
                          tv::NewStatusKey("~F1~ Помощь"_cp, tv::kbF1, tv::cmHelp,
                          tv::NewStatusKey("~F10~ Меню"_cp, tv::kbF10, tv::cmMenu))));
}

}  // namespace kalmir
