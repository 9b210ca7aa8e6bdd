#include "views/settings/settings_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "models/settings/settings_file.h"
#include "tv/controls/testing_dialogs.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

using namespace tv::literals;

// The dialog is centred on the 80 x 23 desktop: desktop (13, 3)-(66, 20), screen rows 4 to 20.
struct SettingsDialogTest : ::testing::Test, tv::testing::TDialogFixture {
  SettingsDialogTest() { Dialog = MakeSettingsDialog(); }
  ~SettingsDialogTest() override { delete Dialog; }

  // Loads the dialog from rec as the settings command does, runs it on the injected events
  // and, when it ended with anything but cancel, stores it back into rec.
  uint16_t Edit(TSettingsRec& rec, const std::function<void()>& whileOpen = nullptr,
                const std::function<void()>& close = nullptr) {
    Dialog->SetData(&rec);
    const uint16_t result = Exec(Dialog, whileOpen, close);
    if (result != tv::cmCancel) Dialog->GetData(&rec);
    return result;
  }
  // Screen position of a point of the dialog once it is open.
  tv::TPoint OnScreen(int x, int y) const { return {13 + x, 4 + y}; }
  void ClickDialog(int x, int y, uint8_t buttons = tv::mbLeftButton) {
    const tv::TPoint p = OnScreen(x, y);
    Screen.InjectClick(p.X, p.Y, buttons);
  }
  std::string DialogRow(int row) const { return Screen.Text(13, 4 + row, 53); }

  TSettingsDialog* Dialog;
};

// A record the dialog never produces: a port outside COM1..COM4, bits above bit 1, a name
// of 79 characters and a Reserved field that only the defaults clear.
TSettingsRec OddRecord() {
  TSettingsRec rec;
  rec.PortIndex = 7;
  rec.RememberFlags = 0x8005;
  rec.Options = 0x7FFE;
  rec.DefaultBookName[0] = 79;
  for (int i = 1; i < 80; ++i) rec.DefaultBookName[i] = static_cast<uint8_t>('A' + i % 26);
  rec.Reserved = 0xBEEF;
  return rec;
}

std::string Bytes(const TSettingsRec& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

TEST_F(SettingsDialogTest, ShowsItsControlsWhereTheyBelong) {
  TSettingsRec rec;
  std::memset(&rec, 0, sizeof rec);
  AssignDefaultSettings(rec);
  std::vector<std::string> rows;
  Edit(rec, [&] {
    for (int r = 0; r < 17; ++r) rows.push_back(DialogRow(r));
  });
  const std::vector<std::string> expected = {
      "╔═[■]════════════════ Установки ════════════════════╗",
      "║                                                   ║",
      "║ ┌ Порт───────┐┌ Запоминание телефонов──────────┐  ║",
      "║ │ ( ) COM1   ││ [X] Неопределившихся           │  ║",
      "║ │ (•) COM2   ││ [X] Частично неопределившихся  │  ║",
      "║ │ ( ) COM3   │└────────────────────────────────┘  ║",
      "║ │ ( ) COM4   │┌ Опции──────────────────────────┐  ║",
      "║ └────────────┘│ [ ] Автообновление             │  ║",
      "║               │ [ ] Запрос примечания          │  ║",
      "║               └────────────────────────────────┘  ║",
      "║                                                   ║",
      "║    Имя файла записной книжки по умолчанию         ║",
      "║     KALMIR.BOO                                    ║",
      "║                                                   ║",
      "║      OK    ▄  Cancel  ▄  Difault ▄   Help   ▄     ║",
      "║    ▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀▀▀     ║",
      "╚═══════════════════════════════════════════════════╝",
  };
  EXPECT_EQ(rows, expected) << Screen.Dump();
  EXPECT_EQ(Dialog->HelpCtx, hcSettingsDialog);
}

// Enter presses the focused button, and at the opening that is Cancel: nothing comes back.
TEST_F(SettingsDialogTest, EnterAtTheOpeningCancels) {
  TSettingsRec rec = OddRecord();
  Screen.InjectKey(tv::kbEnter);
  EXPECT_EQ(Edit(rec, nullptr, [] {}), tv::cmCancel);
}

TEST_F(SettingsDialogTest, CarriesTheFirst85BytesOfTheRecord) {
  EXPECT_EQ(Dialog->DataSize(), kSettingsDialogDataSize);
}

// The dialog opens on Cancel, the control inserted last; Tab goes on to the port buttons and
// visits the buttons as OK, Default, Help, Cancel, whatever their places on the screen.
struct TabCase {
  int Tabs;
  const char* Focused;  // the button's title, or the kind of control
};

class SettingsDialogTab : public SettingsDialogTest,
                          public ::testing::WithParamInterface<TabCase> {};

std::string Describe(const tv::TView* v) {
  if (const auto* b = dynamic_cast<const tv::TButton*>(v)) return b->Title;
  if (dynamic_cast<const tv::TRadioButtons*>(v)) return "radio";
  if (const auto* c = dynamic_cast<const tv::TCheckBoxes*>(v))
    return c->Strings.at(0) == std::string("Автообновление"_cp) ? "options" : "remember";
  if (dynamic_cast<const tv::TInputLine*>(v)) return "name";
  return "?";
}

TEST_P(SettingsDialogTab, MovesTheFocusInInsertionOrder) {
  TSettingsRec rec = OddRecord();
  for (int i = 0; i < GetParam().Tabs; ++i) Screen.InjectKey(tv::kbTab);
  std::string focused;
  Edit(rec, [&] { focused = Describe(Dialog->Current); });
  EXPECT_EQ(focused, GetParam().Focused);
}

INSTANTIATE_TEST_SUITE_P(Order, SettingsDialogTab,
                         ::testing::Values(TabCase{0, "~C~ancel"}, TabCase{1, "radio"},
                                           TabCase{2, "remember"}, TabCase{3, "options"},
                                           TabCase{4, "name"}, TabCase{5, "~O~K"},
                                           TabCase{6, "~D~ifault"}, TabCase{7, "~H~elp"},
                                           TabCase{8, "~C~ancel"}),
                         [](const auto& info) { return "Tabs" + std::to_string(info.param.Tabs); });

TEST_F(SettingsDialogTest, OkGivesBackWhatItWasGivenWhereTheUserChangedNothing) {
  TSettingsRec rec = OddRecord();
  const TSettingsRec before = rec;
  Screen.InjectKey(tv::kbAltO);
  EXPECT_EQ(Edit(rec, nullptr, [] {}), tv::cmOK);
  // No port is selected for an index that names none, and it stays as it was.
  EXPECT_EQ(rec.PortIndex, 7);
  EXPECT_EQ(rec.RememberFlags, 0x8005);
  EXPECT_EQ(rec.Options, 0x7FFE);
  // The name field holds 78 characters: the 79th, at offset 85, is not the dialog's.
  EXPECT_EQ(rec.DefaultBookName[0], 78);
  EXPECT_EQ(Bytes(rec).substr(7, 78), Bytes(before).substr(7, 78));
  EXPECT_EQ(Bytes(rec).substr(85), Bytes(before).substr(85));
}

TEST_F(SettingsDialogTest, APortIndexOfNoButtonShowsNoneSelected) {
  TSettingsRec rec = OddRecord();
  std::string ports;
  Edit(rec, [&] {
    for (int r = 3; r <= 6; ++r) ports += DialogRow(r);
  });
  EXPECT_EQ(ports.find("•"), std::string::npos) << ports;
  EXPECT_NE(ports.find("( ) COM4"), std::string::npos) << ports;
}

TEST_F(SettingsDialogTest, ChangedControlsComeBackWithTheOtherBitsKept) {
  TSettingsRec rec = OddRecord();
  ClickDialog(5, 5);   // COM3
  ClickDialog(19, 3);  // "Неопределившихся" off
  ClickDialog(19, 7);  // "Автообновление" on
  Screen.InjectKey(tv::kbEnter);
  EXPECT_EQ(Edit(rec, nullptr, [] {}), tv::cmOK);
  EXPECT_EQ(rec.PortIndex, 2);
  EXPECT_EQ(rec.RememberFlags, 0x8004);
  EXPECT_EQ(rec.Options, 0x7FFF);
  EXPECT_EQ(rec.Reserved, 0xBEEF);
}

TEST_F(SettingsDialogTest, ShowsTheFirst78CharactersOfALongerName) {
  TSettingsRec rec = OddRecord();
  for (int i = 0; i < 4; ++i) Screen.InjectKey(tv::kbTab);
  // The name: its whole text selected, the cursor at its end.
  std::string shown;
  Edit(rec, [&] { shown = DialogRow(12); });
  // The view shows the end of the text: the 78th character is the last one.
  const std::string tail(reinterpret_cast<const char*>(rec.DefaultBookName) + 41, 38);
  EXPECT_NE(shown.find(tail + " "), std::string::npos) << shown;
  const auto* line = dynamic_cast<const tv::TInputLine*>(Dialog->Subviews.at(7));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Data.size(), 78u);
}

// A right press ends the dialog wherever it falls, even on a control that would take it.
struct PressCase {
  const char* Where;
  int X, Y;  // in the dialog
  uint8_t Buttons;
  uint16_t Result;
};

class SettingsDialogPress : public SettingsDialogTest,
                            public ::testing::WithParamInterface<PressCase> {};

TEST_P(SettingsDialogPress, CancelsOnlyOnTheRightButtonAlone) {
  TSettingsRec rec = OddRecord();
  const PressCase& c = GetParam();
  ClickDialog(c.X, c.Y, c.Buttons);
  Screen.InjectKey(tv::kbAltO);  // when still open
  EXPECT_EQ(Edit(rec, nullptr, [] {}), c.Result);
  EXPECT_EQ(rec.PortIndex, 7);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, SettingsDialogPress,
    ::testing::Values(PressCase{"RightOnTheNameLine", 10, 12, tv::mbRightButton, tv::cmCancel},
                      PressCase{"RightOnAPortButton", 5, 3, tv::mbRightButton, tv::cmCancel},
                      PressCase{"RightOnTheOkButton", 7, 14, tv::mbRightButton, tv::cmCancel},
                      PressCase{"RightOnTheTitle", 25, 0, tv::mbRightButton, tv::cmCancel},
                      PressCase{"RightOutside", -10, 5, tv::mbRightButton, tv::cmCancel},
                      PressCase{"BothOnTheBackground", 30, 10, tv::mbLeftButton | tv::mbRightButton,
                                tv::cmOK},
                      PressCase{"LeftOnTheBackground", 30, 10, tv::mbLeftButton, tv::cmOK}),
    [](const auto& info) { return std::string(info.param.Where); });

TEST_F(SettingsDialogTest, DefaultSetsTheSettingsAtOnceAndShowsThem) {
  Settings = OddRecord();
  TSettingsRec rec = Settings;
  ClickDialog(30, 14);  // "Default"
  std::vector<std::string> rows;
  EXPECT_EQ(Edit(rec,
                 [&] {
                   for (int r = 3; r <= 12; ++r) rows.push_back(DialogRow(r));
                 }),
            tv::cmCancel);
  EXPECT_TRUE(Opened);  // the button does not end the dialog
  EXPECT_EQ(Settings.PortIndex, 1);
  EXPECT_EQ(Settings.RememberFlags, 3);
  EXPECT_EQ(Settings.Options, 0);
  EXPECT_EQ(Settings.Reserved, 0);
  EXPECT_EQ(DefaultBookNameOf(Settings), "KALMIR.BOO");
  const std::vector<std::string> expected = {
      "║ │ ( ) COM1   ││ [X] Неопределившихся           │  ║",
      "║ │ (•) COM2   ││ [X] Частично неопределившихся  │  ║",
      "║ │ ( ) COM3   │└────────────────────────────────┘  ║",
      "║ │ ( ) COM4   │┌ Опции──────────────────────────┐  ║",
      "║ └────────────┘│ [ ] Автообновление             │  ║",
      "║               │ [ ] Запрос примечания          │  ║",
      "║               └────────────────────────────────┘  ║",
      "║                                                   ║",
      "║    Имя файла записной книжки по умолчанию         ║",
      "║     KALMIR.BOO                                    ║",
  };
  EXPECT_EQ(rows, expected) << Screen.Dump();
}

TEST_F(SettingsDialogTest, ControlsChangedAfterDefaultWin) {
  Settings = OddRecord();
  TSettingsRec rec = Settings;
  Screen.InjectKey(tv::kbAltD);
  ClickDialog(5, 6);  // COM4
  Screen.InjectKey(tv::kbEnter);
  EXPECT_EQ(Edit(rec, nullptr, [] {}), tv::cmOK);
  EXPECT_EQ(rec.PortIndex, 3);
  EXPECT_EQ(rec.RememberFlags, 3);
  EXPECT_EQ(DefaultBookNameOf(rec), "KALMIR.BOO");
}

}  // namespace
}  // namespace kalmir

namespace kalmir {
namespace {

TEST(KeepUntouchedLongNameTest, OnlyAnUntouchedLongNameKeepsItsLength) {
  auto rec = [](uint8_t length, char fill) {
    TSettingsRec r{};
    r.DefaultBookName[0] = length;
    std::memset(r.DefaultBookName + 1, fill, 79);
    return r;
  };
  struct Case {
    uint8_t StoredLength;
    uint8_t ReturnedLength;
    char ReturnedFill;
    uint8_t Expected;
  };
  const Case cases[] = {
      {79, 78, 'a', 79},  // shown cut, left alone: kept whole
      {79, 78, 'b', 78},  // edited: what the line holds
      {79, 12, 'a', 12},  // shortened by the user
      {78, 78, 'a', 78},  // nothing was cut
      {10, 78, 'a', 78},
  };
  for (const Case& c : cases) {
    const TSettingsRec before = rec(c.StoredLength, 'a');
    TSettingsRec after = rec(c.ReturnedLength, c.ReturnedFill);
    KeepUntouchedLongName(before, after);
    EXPECT_EQ(after.DefaultBookName[0], c.Expected) << int(c.StoredLength) << c.ReturnedFill;
  }
}

}  // namespace
}  // namespace kalmir
