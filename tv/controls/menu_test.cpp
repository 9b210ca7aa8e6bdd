#include "tv/controls/menu.h"

#include <gtest/gtest.h>

#include "tv/controls/menu_view.h"
#include "tv/controls/testing_menu_app.h"

namespace tv {
namespace {

using namespace tv::testing;

class MenuTest : public ::testing::Test {
 protected:
  // Runs the keys, then looks at the screen while the menu waits for more; F10 closes it.
  TLook Look(std::initializer_list<uint16_t> keys) {
    return LookWhileWaiting(
        app, screen, [&] { InjectKeys(screen, keys); }, [&] { screen.InjectCommand(cmMenu); });
  }
  void Run(std::initializer_list<uint16_t> keys) {
    InjectKeys(screen, keys);
    RunUntilIdle(app, screen);
  }

  TMemoryScreen screen{80, 25};
  TMenuApp app{&screen};
};

TEST(MenuTreeTest, BuildersChainItemsInOrder) {
  TMenu* m = NewMenu(NewItem("A", "F2", kbF2, 200, 7, NewLine(NewSubMenu("~B~", 8, NewMenu(nullptr)))));
  ASSERT_NE(m->Items, nullptr);
  EXPECT_EQ(m->Default, m->Items);
  const TMenuItem* a = m->Items;
  EXPECT_EQ(a->Name, "A");
  EXPECT_EQ(a->Param, "F2");
  EXPECT_EQ(a->KeyCode, kbF2);
  EXPECT_EQ(a->Command, 200);
  EXPECT_EQ(a->HelpCtx, 7);
  EXPECT_TRUE(a->Next->IsSeparator());
  const TMenuItem* b = a->Next->Next;
  EXPECT_EQ(b->Command, 0);
  EXPECT_NE(b->SubMenu, nullptr);
  EXPECT_EQ(b->HotChar(), 'B');
  EXPECT_EQ(a->HotChar(), 0);
  EXPECT_EQ(b->Next, nullptr);
  delete m;
}

TEST_F(MenuTest, ClosedBarShowsItemsWithoutHighlight) {
  RunUntilIdle(app, screen);
  EXPECT_EQ(screen.Text(0, 0, 50),
            "  Файл   АОН   Редактирование  Window  Настройки  ");
  EXPECT_EQ(Highlighted(screen), "");
  EXPECT_EQ(screen.AttrAt(2, 0), AppAttr(2));
  EXPECT_EQ(screen.AttrAt(31, 0), AppAttr(4));  // the highlighted W
  EXPECT_EQ(screen.AttrAt(32, 0), AppAttr(2));
}

struct TNavCase {
  std::initializer_list<uint16_t> Keys;
  const char* Highlight;
  const char* Hint;
};

TEST_F(MenuTest, KeysMoveTheHighlightAndTheHintFollows) {
  const TNavCase cases[] = {
      {{kbF10}, "Файл", "Меню для работы с файлами."},
      {{kbF10, kbRight}, "АОН", "Меню для работы с АОНом"},
      {{kbF10, kbLeft}, "Настройки", "Сконфигурировать систему."},
      {{kbF10, kbEnd}, "Настройки", "Сконфигурировать систему."},
      {{kbF10, kbRight, kbHome}, "Файл", "Меню для работы с файлами."},
      {{kbF10, kbDown}, "Файл|Сохранить F2", "Сохранить содержимое записной книжки на диске."},
      {{kbF10, kbEnter}, "Файл|Сохранить F2", "Сохранить содержимое записной книжки на диске."},
      {{kbF10, kbDown, kbDown}, "Файл|Обо мне...", "Немного об авторе."},
      {{kbF10, kbDown, kbDown, kbDown}, "Файл|Выход Esc", "Выход из KALMIR."},
      {{kbF10, kbDown, kbUp}, "Файл|Выход Esc", "Выход из KALMIR."},
      {{kbF10, kbDown, kbEnd}, "Файл|Выход Esc", "Выход из KALMIR."},
      {{kbF10, kbDown, kbEnd, kbDown}, "Файл|Сохранить F2",
       "Сохранить содержимое записной книжки на диске."},
      {{kbF10, kbDown, kbRight}, "АОН|Обновить F4", "Обновить книжку приходящих звонков."},
      {{kbF10, kbDown, kbLeft}, "Настройки", "Сконфигурировать систему."},
      {{kbF10, kbDown, kbLeft, kbLeft}, "Window|Tool", "Меню для работы с окнами."},
      {{kbF10, kbDown, kbEsc}, "Файл", "Меню для работы с файлами."},
      {{kbF10, kbDown, kbEsc, kbRight}, "АОН", "Меню для работы с АОНом"},
      {{kbAltW}, "Window|Tool", "Меню для работы с окнами."},
      {{kbF10, kbDown, kbAltW}, "Window|Tool", "Меню для работы с окнами."},
      {{kbF10, static_cast<uint16_t>('w')}, "Window|Tool", "Меню для работы с окнами."},
  };
  for (const TNavCase& c : cases) {
    TMemoryScreen s(80, 25);
    TMenuApp a(&s);
    const TLook look = LookWhileWaiting(
        a, s, [&] { InjectKeys(s, c.Keys); }, [&] { s.InjectCommand(cmMenu); });
    EXPECT_TRUE(look.Taken) << c.Highlight;
    EXPECT_EQ(look.Highlight, c.Highlight) << look.Dump;
    EXPECT_EQ(look.Hint, c.Hint) << look.Dump;
    // F10 closed it again, and nothing of it reached the focused view.
    EXPECT_EQ(Highlighted(s), "");
    EXPECT_TRUE(a.Focus->Keys.empty()) << c.Highlight;
  }
}

TEST_F(MenuTest, BoxIsFramedWithSeparatorsKeyLabelsAndShadow) {
  const TLook look = Look({kbF10, kbDown});
  ASSERT_TRUE(look.Taken);
  const std::vector<std::string> rows = {
      "┌───────────────┐",
      "│ Сохранить  F2 │",
      "│ Обо мне...    │",
      "├───────────────┤",
      "│ Выход     Esc │",
      "└───────────────┘",
  };
  for (int y = 1; y <= 6; ++y) {
    // From column 1: past the blank in column 0, one byte in UTF-8.
    EXPECT_EQ(look.Rows[y].substr(1, rows[y - 1].size()), rows[y - 1]) << look.Dump;
  }
}

TEST_F(MenuTest, OpenBoxColoursAndShadow) {
  app.DisableCommand(cmAboutTest);
  screen.StarveLimit = 3;
  bool looked = false;
  screen.OnStarved = [&] {
    if (looked) throw TEventsExhausted();
    looked = true;
    EXPECT_EQ(screen.AttrAt(3, 2), AppAttr(5));   // highlighted "Сохранить"
    EXPECT_EQ(screen.AttrAt(15, 2), AppAttr(5));  // its key label
    EXPECT_EQ(screen.AttrAt(3, 3), AppAttr(3));   // dimmed "Обо мне..."
    EXPECT_EQ(screen.AttrAt(3, 5), AppAttr(2));   // "Выход"
    EXPECT_EQ(screen.AttrAt(1, 1), AppAttr(2));   // frame
    EXPECT_EQ(screen.AttrAt(18, 3), TView::ShadowAttr);
    EXPECT_EQ(screen.AttrAt(3, 7), TView::ShadowAttr);
    screen.InjectKey(kbEsc);
    screen.InjectKey(kbEsc);
  };
  Run({kbF10, kbDown});
  EXPECT_TRUE(looked);
  // Closing the box gives back what was under it and under its shadow.
  EXPECT_NE(screen.AttrAt(18, 3), TView::ShadowAttr);
  EXPECT_EQ(screen.Text(0, 2, 3), "   ");
}

struct TChooseCase {
  std::initializer_list<uint16_t> Keys;
  uint16_t Command;
};

TEST_F(MenuTest, ChoosingGivesTheItemsCommandAfterTheMenuCloses) {
  const TChooseCase cases[] = {
      {{kbF10, kbDown, kbEnter}, cmSave},
      {{kbF10, kbDown, kbDown, kbEnter}, cmAboutTest},
      {{kbF10, kbRight, kbDown, kbEnter}, cmUpdateTest},
      {{kbF10, kbRight, kbRight, kbDown, kbDown, kbEnter}, cmEditRecordTest},
      {{kbF10, kbLeft, kbEnter}, cmSettingsTest},           // a bar item without a box
      {{kbF10, kbDown, kbLeft, kbEnter}, cmSettingsTest},
      {{kbAltW, kbEnter}, cmToolTest},
      {{kbF10, kbDown, kbF4}, cmUpdateTest},                // a hot key while open
  };
  for (const TChooseCase& c : cases) {
    TMemoryScreen s(80, 25);
    TMenuApp a(&s);
    InjectKeys(s, c.Keys);
    RunUntilIdle(a, s);
    std::vector<uint16_t> want;
    if (*c.Keys.begin() == kbF10) want.push_back(cmMenu);
    want.push_back(c.Command);
    EXPECT_EQ(a.Commands, want) << c.Command;
    EXPECT_EQ(a.Focus->Commands, std::vector<uint16_t>{c.Command});
    EXPECT_TRUE(a.Focus->Keys.empty()) << c.Command;
    EXPECT_EQ(Highlighted(s), "") << s.Dump();
  }
}

TEST_F(MenuTest, LeavingWithoutChoiceGivesNothing) {
  const std::initializer_list<uint16_t> cases[] = {
      {kbF10, kbEsc},
      {kbF10, kbDown, kbEsc, kbEsc},
      {kbF10, kbDown, kbF10},
  };
  for (const auto& keys : cases) {
    TMemoryScreen s(80, 25);
    TMenuApp a(&s);
    InjectKeys(s, keys);
    RunUntilIdle(a, s);
    EXPECT_EQ(a.Commands, std::vector<uint16_t>{cmMenu});
    EXPECT_TRUE(a.Focus->Keys.empty());
    EXPECT_EQ(Highlighted(s), "") << s.Dump();
  }
}

TEST_F(MenuTest, DimmedItemIsSkippedAndCannotBeChosen) {
  app.DisableCommand(cmAboutTest);
  const TLook look = Look({kbF10, kbDown, kbDown});
  EXPECT_EQ(look.Highlight, "Файл|Выход Esc");

  // A release on the dimmed item leaves the box open and chooses nothing; the box shows
  // the item it was left at.
  const TLook mouse = LookWhileWaiting(
      app, screen,
      [&] {
        screen.InjectMouse(evMouseDown, 2, 0, mbLeftButton);
        screen.InjectMouse(evMouseUp, 4, 3, 0);
      },
      [&] { screen.InjectKey(kbEsc); screen.InjectKey(kbEsc); });
  EXPECT_TRUE(mouse.Taken);
  EXPECT_EQ(mouse.Highlight, "Файл|Выход Esc");
  for (uint16_t c : app.Commands) EXPECT_NE(c, cmAboutTest);
}

TEST_F(MenuTest, BoxOpensOnTheFirstUsableItemAndThenWhereItWasLeft) {
  app.DisableCommand(cmSave);
  EXPECT_EQ(Look({kbF10, kbDown}).Highlight, "Файл|Обо мне...");
  app.EnableCommand(cmSave);
  EXPECT_EQ(Look({kbF10, kbDown}).Highlight, "Файл|Обо мне...");
  EXPECT_EQ(Look({kbF10, kbDown, kbDown}).Highlight, "Файл|Выход Esc");
  EXPECT_EQ(Look({kbF10, kbDown}).Highlight, "Файл|Выход Esc");
  // The bar itself always opens on its first item.
  EXPECT_EQ(Look({kbF10, kbRight, kbDown, kbEsc, kbEsc, kbF10}).Highlight, "Файл");
}

struct TMouseCase {
  const char* Name;
  std::vector<TEvent> Events;
  uint16_t Command;
};

TEST_F(MenuTest, MouseOpensAndChooses) {
  auto down = [](int x, int y) { return MouseEvent(evMouseDown, {x, y}, mbLeftButton); };
  auto move = [](int x, int y) { return MouseEvent(evMouseMove, {x, y}, mbLeftButton); };
  auto up = [](int x, int y) { return MouseEvent(evMouseUp, {x, y}, 0); };
  const TMouseCase cases[] = {
      {"press on the bar, release on an item", {down(2, 0), up(4, 3)}, cmAboutTest},
      {"click the bar, then click an item", {down(2, 0), up(2, 0), down(4, 2), up(4, 2)}, cmSave},
      {"drag along the bar into the next box", {down(2, 0), move(9, 0), up(9, 2)}, cmUpdateTest},
      {"a bar item without a box", {down(40, 0), up(40, 0)}, cmSettingsTest},
      {"a click on another bar item while a box is open",
       {down(2, 0), up(2, 0), down(40, 0), up(40, 0)}, cmSettingsTest},
  };
  for (const TMouseCase& c : cases) {
    TMemoryScreen s(80, 25);
    TMenuApp a(&s);
    for (const TEvent& e : c.Events) s.Inject(e);
    RunUntilIdle(a, s);
    EXPECT_EQ(a.Commands, std::vector<uint16_t>{c.Command}) << c.Name;
    EXPECT_EQ(Highlighted(s), "") << c.Name << "\n" << s.Dump();
  }
}

TEST_F(MenuTest, PressOutsideTheMenusClosesThem) {
  screen.InjectKey(kbF10);
  screen.InjectKey(kbDown);
  screen.InjectClick(60, 12);
  RunUntilIdle(app, screen);
  EXPECT_EQ(app.Commands, std::vector<uint16_t>{cmMenu});
  EXPECT_EQ(Highlighted(screen), "") << screen.Dump();
  EXPECT_EQ(screen.Text(0, 1, 3), "   ");
}

TEST_F(MenuTest, ClickOnTheStatusLineWhileOpenClosesTheMenuAndGivesItsCommand) {
  screen.InjectKey(kbF10);
  screen.InjectKey(kbDown);
  screen.InjectClick(2, 24);  // "F1 Помощь"
  RunUntilIdle(app, screen);
  EXPECT_EQ(app.Commands, (std::vector<uint16_t>{cmMenu, cmHelp}));
  EXPECT_EQ(Highlighted(screen), "");
}

struct THotKeyCase {
  uint16_t Key;
  uint16_t Command;
};

TEST_F(MenuTest, HotKeyGivesItsCommandOnlyWhileEnabled) {
  const THotKeyCase cases[] = {
      {kbF2, cmSave}, {kbF4, cmUpdateTest}, {kbSpace, cmMarkTest}, {kbEnter, cmEditRecordTest}};
  for (const THotKeyCase& c : cases) {
    for (const bool enabled : {true, false}) {
      TMemoryScreen s(80, 25);
      TMenuApp a(&s);
      if (!enabled) a.DisableCommand(c.Command);
      s.InjectKey(c.Key);
      RunUntilIdle(a, s);
      if (enabled) {
        EXPECT_EQ(a.Commands, std::vector<uint16_t>{c.Command}) << c.Key;
        EXPECT_EQ(a.Focus->Commands, std::vector<uint16_t>{c.Command});
        EXPECT_TRUE(a.Focus->Keys.empty()) << c.Key;
      } else {
        EXPECT_TRUE(a.Commands.empty()) << c.Key;
        EXPECT_EQ(a.Focus->Keys, std::vector<uint16_t>{c.Key});
      }
    }
  }
}

TEST_F(MenuTest, KeyThatIsNoHotKeyReachesTheFocusedView) {
  Run({kbF6, kbAltF});  // no item has F6; "Файл" has no highlighted letter
  EXPECT_EQ(app.Focus->Keys, (std::vector<uint16_t>{kbF6, kbAltF}));
  EXPECT_TRUE(app.Commands.empty());
}

// A modal view that takes every key; Esc ends it.
class TModalKeys : public TGroup {
 public:
  TModalKeys() : TGroup(TRect(10, 5, 30, 10)) {}
  void HandleEvent(TEvent& e) override {
    TGroup::HandleEvent(e);
    if (e.What == evKeyDown) {
      Keys.push_back(e.KeyCode);
      if (e.KeyCode == kbEsc) EndModal(cmCancel);
      ClearEvent(e);
    }
  }
  std::vector<uint16_t> Keys;
};

TEST_F(MenuTest, HotKeysAreNotTakenInsideAModalView) {
  TModalKeys dialog;
  InjectKeys(screen, {kbF2, kbSpace, kbEsc});
  EXPECT_EQ(app.ExecView(&dialog), cmCancel);
  EXPECT_EQ(dialog.Keys, (std::vector<uint16_t>{kbF2, kbSpace, kbEsc}));
  EXPECT_TRUE(app.Commands.empty());
}

TEST_F(MenuTest, CommandSetChangeRedrawsTheBar) {
  RunUntilIdle(app, screen);
  EXPECT_EQ(screen.AttrAt(40, 0), AppAttr(2));
  app.DisableCommand(cmSettingsTest);
  RunUntilIdle(app, screen);
  EXPECT_EQ(screen.AttrAt(40, 0), AppAttr(3));
  // A dimmed bar item is skipped: End goes to the item before it.
  EXPECT_EQ(Look({kbF10, kbEnd}).Highlight, "Window");
}

TEST_F(MenuTest, HelpContextIsTheHighlightedItemsWhileOpen) {
  EXPECT_EQ(app.GetHelpCtx(), hcFocusTest);
  screen.StarveLimit = 3;
  uint16_t seen = 0;
  screen.OnStarved = [&] {
    if (seen) throw TEventsExhausted();
    seen = app.GetHelpCtx();
    screen.InjectCommand(cmMenu);
  };
  Run({kbF10, kbRight, kbDown});
  EXPECT_EQ(seen, hcUpdateTest);
  EXPECT_EQ(app.GetHelpCtx(), hcFocusTest);
}

}  // namespace
}  // namespace tv
