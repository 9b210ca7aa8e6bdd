// Test support for menus and the status line: a program on an 80 x 25 in-memory screen with
// a menu bar, a hinting status line and, instead of a desktop, one focused view that
// records the keys and commands that reach it.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "text/cp866.h"
#include "tv/base/cp866.h"
#include "tv/controls/menu_view.h"
#include "tv/controls/status_line.h"
#include "tv/core/palettes.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv::testing {

using namespace tv::literals;

enum : uint16_t {
  cmAboutTest = 109,
  cmEditRecordTest = 112,
  cmUpdateTest = 113,
  cmSettingsTest = 114,
  cmMarkTest = 123,
  cmToolTest = 300,  // above 255: never disabled
};

enum : uint16_t {
  hcFocusTest = 4,
  hcFileTest = 11,
  hcAboutTest = 12,
  hcQuitTest = 14,
  hcUnitTest = 15,
  hcUpdateTest = 16,
  hcEditTest = 17,
  hcMarkTest = 19,
  hcEditRecordTest = 23,
  hcWindowTest = 26,
  hcSettingsTest = 27,
  hcSaveTest = 0xFF03,
};

class THintLine : public TStatusLine {
 public:
  using TStatusLine::TStatusLine;
  std::string Hint(uint16_t helpCtx) override {
    ++HintCalls;
    static const std::map<uint16_t, std::string> kHints = {
        {hcFileTest, std::string("Меню для работы с файлами."_cp)},
        {hcAboutTest, std::string("Немного об авторе."_cp)},
        {hcQuitTest, std::string("Выход из KALMIR."_cp)},
        {hcUnitTest, std::string("Меню для работы с АОНом"_cp)},
        {hcUpdateTest, std::string("Обновить книжку приходящих звонков."_cp)},
        {hcWindowTest, std::string("Меню для работы с окнами."_cp)},
        {hcSettingsTest, std::string("Сконфигурировать систему."_cp)},
        {hcSaveTest, std::string("Сохранить содержимое записной книжки на диске."_cp)},
    };
    const auto it = kHints.find(helpCtx);
    return it == kHints.end() ? std::string() : it->second;
  }
  int HintCalls = 0;  // one per draw
};

// Takes every key and command that reaches it as the focused view.
class TRecorder : public TView {
 public:
  explicit TRecorder(const TRect& r) : TView(r) { Options |= ofSelectable; }
  void HandleEvent(TEvent& e) override {
    TView::HandleEvent(e);
    if (e.What == evKeyDown) {
      Keys.push_back(e.KeyCode);
      ClearEvent(e);
    } else if (e.What == evCommand && e.Command != cmQuit) {
      Commands.push_back(e.Command);
      ClearEvent(e);
    }
  }
  std::vector<uint16_t> Keys;
  std::vector<uint16_t> Commands;
};

inline TMenu* TestMenuTree() {
  return NewMenu(
      NewSubMenu("Файл"_cp, hcFileTest, NewMenu(
          NewItem("Сохранить"_cp, "F2", kbF2, cmSave, hcSaveTest,
          NewItem("Обо мне..."_cp, "", kbNoKey, cmAboutTest, hcAboutTest,
          NewLine(
          NewItem("Выход"_cp, "Esc", kbAltX, cmQuit, hcQuitTest))))),
      NewSubMenu(" АОН "_cp, hcUnitTest, NewMenu(
          NewItem("Обновить"_cp, "F4", kbF4, cmUpdateTest, hcUpdateTest)),
      NewSubMenu("Редактирование"_cp, hcEditTest, NewMenu(
          NewItem("Поставить метку"_cp, "Space(Пробел)"_cp, kbSpace, cmMarkTest, hcMarkTest,
          NewLine(
          NewItem("Отредактировать"_cp, "Enter", kbEnter, cmEditRecordTest, hcEditRecordTest)))),
      NewSubMenu("~W~indow", hcWindowTest, NewMenu(
          NewItem("Tool", "", kbNoKey, cmToolTest, hcNoContext)),
      NewItem("Настройки"_cp, "", kbNoKey, cmSettingsTest, hcSettingsTest))))));
}

class TMenuApp : public TApplication {
 public:
  // withMenu false: a program with a status line only. defs replaces the status line's
  // keys "F1 Помощь" (cmHelp) and "F10 Меню" (cmMenu).
  explicit TMenuApp(TMemoryScreen* screen, bool withMenu = true, TStatusDef* defs = nullptr)
      : TApplication(screen), WithMenu_(withMenu), Defs_(defs) {
    // The command set is global: every test starts from the framework's initial one.
    GetCommands(SavedCommands_);
    TCommandSet initial = TCommandSet::All();
    for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) initial.Disable(c);
    SetCommands(initial);
    InitProgram();
    Focus = new TRecorder(TRect(0, 1, Size.X, Size.Y - 1));
    Focus->HelpCtx = hcFocusTest;
    Insert(Focus);
  }
  ~TMenuApp() override { SetCommands(SavedCommands_); }
  TMenuView* InitMenuBar(TRect r) override {
    if (!WithMenu_) return nullptr;
    r.B.Y = r.A.Y + 1;
    return new TMenuBar(r, TestMenuTree());
  }
  TStatusLine* InitStatusLine(TRect r) override {
    r.A.Y = r.B.Y - 1;
    if (Defs_) return Line = new THintLine(r, Defs_);
    return Line = new THintLine(r, NewStatusDef(0, 0xFFFF,
        NewStatusKey("~F1~ Помощь"_cp, kbF1, cmHelp,
        NewStatusKey("~F10~ Меню"_cp, kbF10, cmMenu))));
  }
  TDesktop* InitDesktop(TRect) override { return nullptr; }
  void HandleEvent(TEvent& e) override {
    if (e.What == evCommand) Commands.push_back(e.Command);
    TApplication::HandleEvent(e);
  }

  TRecorder* Focus = nullptr;
  THintLine* Line = nullptr;
  std::vector<uint16_t> Commands;  // every command the program's loop handled

 private:
  bool WithMenu_;
  TStatusDef* Defs_;
  TCommandSet SavedCommands_;
};

// An attribute of the application palette, by 1-based entry.
inline uint8_t AppAttr(int entry) { return static_cast<uint8_t>(AppPalette()[entry - 1]); }

// The texts drawn in the selected menu colours, row by row, joined by "|"; runs of blanks
// squeezed to one and ends trimmed.
inline std::string Highlighted(const TMemoryScreen& s) {
  const uint8_t selected = AppAttr(5), selectedShortcut = AppAttr(7);
  std::string out;
  for (int y = 0; y < s.Size().Y; ++y) {
    std::string run;
    for (int x = 0; x < s.Size().X; ++x) {
      const uint8_t a = s.AttrAt(x, y);
      if (a != selected && a != selectedShortcut) continue;
      const uint8_t ch = s.CharAt(x, y);
      if (ch == ' ' && (run.empty() || run.back() == ' ')) continue;
      text::AppendUtf8(run, ch);
    }
    while (!run.empty() && run.back() == ' ') run.pop_back();
    if (run.empty()) continue;
    if (!out.empty()) out += "|";
    out += run;
  }
  return out;
}

// The hint shown in the status line (the text after "│ "), empty when there is none.
inline std::string HintShown(const TMemoryScreen& s) {
  std::string row = s.RowText(s.Size().Y - 1);
  const auto bar = row.find("│");
  if (bar == std::string::npos) return {};
  row = row.substr(bar + std::string("│").size());
  const auto a = row.find_first_not_of(' ');
  const auto b = row.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : row.substr(a, b - a + 1);
}

struct TLook {
  bool Taken = false;
  std::string Highlight;
  std::string Hint;
  std::string Dump;
  std::vector<std::string> Rows;  // UTF-8
};

// Injects the events, runs the program until they are used up and, once the loop that is
// still open (a menu, a held mouse button) waits in vain, looks at the screen; then injects
// the closing events so that the loop ends.
inline TLook LookWhileWaiting(TProgram& app, TMemoryScreen& screen, std::function<void()> inject,
                              std::function<void()> close) {
  TLook look;
  const auto saved = screen.OnStarved;
  const int savedLimit = screen.StarveLimit;
  screen.StarveLimit = 3;
  screen.OnStarved = [&] {
    if (look.Taken) throw TEventsExhausted();
    look.Taken = true;
    look.Highlight = Highlighted(screen);
    look.Hint = HintShown(screen);
    look.Dump = screen.Dump();
    for (int y = 0; y < screen.Size().Y; ++y) look.Rows.push_back(screen.RowText(y));
    close();
  };
  inject();
  RunUntilIdle(app, screen);
  screen.OnStarved = saved;
  screen.StarveLimit = savedLimit;
  return look;
}

inline void InjectKeys(TMemoryScreen& screen, std::initializer_list<uint16_t> keys) {
  for (uint16_t k : keys) screen.InjectKey(k);
}

}  // namespace tv::testing
