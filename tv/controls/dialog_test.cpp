#include "tv/controls/dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tv/controls/testing_dialogs.h"
#include "tv/core/frame.h"

namespace tv {
namespace {

using namespace tv::literals;
using testing::TDialogFixture;

struct DialogTest : ::testing::Test, TDialogFixture {};

// A line that refuses to end the dialog while empty, unless it is cancelled.
class TRequiredLine : public TInputLine {
 public:
  using TInputLine::TInputLine;
  bool Valid(uint16_t command) override {
    if (command == cmValid || command == cmCancel || !Data.empty()) return true;
    ++Refusals;
    return false;
  }
  int Refusals = 0;
};

// Buttons first and the line last, so that the line has the focus when the dialog opens.
struct TSmallDialog {
  TDialog* Dialog;
  TButton* Ok;
  TButton* Cancel;
  TButton* No;
  TRequiredLine* Line;
};

TSmallDialog MakeSmall() {
  TSmallDialog s;
  s.Dialog = new TDialog(TRect(10, 3, 50, 13), "Test");
  s.Ok = new TButton(TRect(3, 5, 13, 7), "~O~K", cmOK, bfDefault);
  s.Cancel = new TButton(TRect(15, 5, 25, 7), "Cancel", cmCancel, bfNormal);
  s.No = new TButton(TRect(27, 5, 37, 7), "~N~o", cmNo, bfNormal);
  s.Line = new TRequiredLine(TRect(3, 2, 20, 3), 10);
  for (TView* v : {static_cast<TView*>(s.Ok), static_cast<TView*>(s.Cancel),
                   static_cast<TView*>(s.No), static_cast<TView*>(s.Line)})
    s.Dialog->Insert(v);
  return s;
}

struct EndCase {
  const char* Name;
  std::function<void(TDialogFixture&, const TSmallDialog&)> Inject;
  uint16_t Expected;
};

class DialogEnds : public DialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEnds, WithTheCommandOfTheKeyOrButton) {
  TSmallDialog s = MakeSmall();
  s.Line->Data = "x";  // the line lets the dialog end
  GetParam().Inject(*this, s);
  EXPECT_EQ(Exec(s.Dialog, nullptr, [&] { Screen.InjectCommand(cmQuit); }), GetParam().Expected);
  EXPECT_FALSE(Opened) << Screen.Dump();
  delete s.Dialog;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogEnds,
    ::testing::Values(
        EndCase{"EscCancels", [](auto& f, auto&) { f.Screen.InjectKey(kbEsc); }, cmCancel},
        EndCase{"EnterInALinePressesTheDefault",
                [](auto& f, auto&) { f.Screen.InjectKey(kbEnter); }, cmOK},
        EndCase{"EnterOnAFocusedButtonPressesIt",
                [](auto& f, auto&) {
                  f.Screen.InjectKey(kbTab);  // OK
                  f.Screen.InjectKey(kbTab);  // Cancel
                  f.Screen.InjectKey(kbEnter);
                },
                cmCancel},
        EndCase{"SpaceOnAFocusedButtonPressesIt",
                [](auto& f, auto&) {
                  for (int i = 0; i < 3; ++i) f.Screen.InjectKey(kbTab);  // No
                  f.Screen.InjectKey(kbSpace);
                },
                cmNo},
        EndCase{"AltLetterFromTheLine", [](auto& f, auto&) { f.Screen.InjectKey(kbAltN); }, cmNo},
        EndCase{"PlainLetterWhileAButtonHasTheFocus",
                [](auto& f, auto&) {
                  f.Screen.InjectKey(kbTab);
                  f.Screen.InjectText("n");
                },
                cmNo},
        EndCase{"ClickOnAButton", [](auto& f, auto& s) { f.ClickWhenOpen(s.Cancel, 4, 0); },
                cmCancel},
        EndCase{"CloseIcon", [](auto& f, auto& s) { f.ClickWhenOpen(s.Dialog, 3, 0); }, cmCancel}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DialogTest, PlainLetterInALineIsTypedNotPressed) {
  TSmallDialog s = MakeSmall();
  Screen.InjectText("no");
  EXPECT_EQ(Exec(s.Dialog), cmCancel);
  EXPECT_TRUE(Opened);
  EXPECT_EQ(s.Line->Data, "no");
  delete s.Dialog;
}

TEST_F(DialogTest, TheTextOfALineFocusedAtTheStartIsSelectedSoTypingReplacesIt) {
  TSmallDialog s = MakeSmall();
  const uint8_t rec[11] = {7, '-', '-', '-', '-', '-', '-', '-'};
  s.Dialog->SetData(rec);
  Screen.InjectText("500001");
  Screen.InjectKey(kbEnter);
  EXPECT_EQ(Exec(s.Dialog), cmOK);
  EXPECT_EQ(s.Line->Data, "500001");
  delete s.Dialog;
}

TEST_F(DialogTest, ARefusedCommandKeepsTheDialogOpenUntilValid) {
  TSmallDialog s = MakeSmall();
  Screen.InjectKey(kbEnter);  // refused: the line is empty
  Screen.InjectText("7");
  Screen.InjectKey(kbEnter);
  EXPECT_EQ(Exec(s.Dialog), cmOK);
  EXPECT_FALSE(Opened);
  EXPECT_EQ(s.Line->Refusals, 1);
  EXPECT_EQ(s.Line->Data, "7");
  delete s.Dialog;
}

TEST_F(DialogTest, CancelNeverAsksTheControls) {
  TSmallDialog s = MakeSmall();
  Screen.InjectKey(kbEsc);
  EXPECT_EQ(Exec(s.Dialog), cmCancel);
  EXPECT_EQ(s.Line->Refusals, 0);
  delete s.Dialog;
}

// Records the presses that reach the dialog itself after its controls and frame.
class TPressDialog : public TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(TEvent& e) override {
    TDialog::HandleEvent(e);
    if (e.What == evMouseDown) {
      Pressed.push_back(e.Buttons);
      ClearEvent(e);
    }
  }
  std::vector<uint8_t> Pressed;
};

TEST_F(DialogTest, OnlyTheLeftButtonWorksTheFrame) {
  auto* d = new TPressDialog(TRect(10, 3, 50, 13), "Test");
  Show(d);
  Click(d, 3, 0, mbRightButton);   // the close icon
  Click(d, 15, 0, mbRightButton);  // the top line
  Click(d, 15, 5, mbRightButton);  // the background
  Pump();
  EXPECT_EQ(d->Pressed, (std::vector<uint8_t>{mbRightButton, mbRightButton, mbRightButton}));
  EXPECT_EQ(d->Origin, TPoint(10, 3));
  Click(d, 15, 5, mbLeftButton);
  Pump();
  EXPECT_EQ(d->Pressed.size(), 4u);
}

TEST_F(DialogTest, IsGreyMovableClosableAndNeitherGrowsNorZooms) {
  TDialog d(TRect(0, 0, 20, 6), "T");
  EXPECT_EQ(d.Flags, wfMove | wfClose);
  EXPECT_EQ(d.GetPalette(), CGrayDialog);
}

// The record dialog's layout: two lines, their labels, OK and Cancel.
struct TRecordDialog {
  TDialog* Dialog;
  TInputLine* Number;
  TInputLine* Comment;
  TLabel* NumberLabel;
  TLabel* CommentLabel;
  TButton* Ok;
  TButton* Cancel;
};

TRecordDialog MakeRecordDialog() {
  TRecordDialog r;
  r.Dialog = new TDialog(TRect(10, 9, 70, 17), "Новая запись"_cp);
  r.Number = new TInputLine(TRect(3, 3, 12, 4), 7);
  r.Comment = new TInputLine(TRect(16, 3, 57, 4), 39);
  r.NumberLabel = new TLabel(TRect(2, 2, 10, 3), "Телефон"_cp, r.Number);
  r.CommentLabel = new TLabel(TRect(15, 2, 26, 3), "Примечание"_cp, r.Comment);
  r.Ok = new TButton(TRect(8, 5, 18, 7), "~O~K", cmOK, bfDefault);
  r.Cancel = new TButton(TRect(21, 5, 31, 7), "Cancel", cmCancel, bfNormal);
  for (TView* v : std::initializer_list<TView*>{r.Number, r.Comment, r.NumberLabel, r.CommentLabel,
                                                r.Ok, r.Cancel})
    r.Dialog->Insert(v);
  return r;
}

TEST_F(DialogTest, TheLastInsertedControlHasTheFocusAndTabFollowsInsertion) {
  TRecordDialog r = MakeRecordDialog();
  Show(r.Dialog);
  EXPECT_EQ(r.Dialog->Current, r.Cancel);
  EXPECT_TRUE(r.Cancel->GetState(sfFocused));
  std::vector<TView*> visited;
  for (int i = 0; i < 4; ++i) {
    Screen.InjectKey(kbTab);
    Pump();
    visited.push_back(r.Dialog->Current);
  }
  EXPECT_EQ(visited, (std::vector<TView*>{r.Number, r.Comment, r.Ok, r.Cancel}));
  Screen.InjectKey(kbShiftTab);
  Pump();
  EXPECT_EQ(r.Dialog->Current, r.Ok);
}

TEST_F(DialogTest, EnterOnTheFocusedCancelButtonCancelsAndInALineConfirms) {
  {
    TRecordDialog r = MakeRecordDialog();
    Screen.InjectKey(kbEnter);
    EXPECT_EQ(Exec(r.Dialog), cmCancel);
    EXPECT_FALSE(Opened);
    delete r.Dialog;
  }
  {
    TRecordDialog r = MakeRecordDialog();
    Screen.InjectKey(kbTab);
    Screen.InjectKey(kbEnter);
    EXPECT_EQ(Exec(r.Dialog), cmOK);
    delete r.Dialog;
  }
}

TEST_F(DialogTest, TheRecordDialogShowsItsControls) {
  TRecordDialog r = MakeRecordDialog();
  const uint8_t rec[48] = {3, '1', '2', '3', 0, 0, 0, 0, 4, 'T', 'e', 's', 't'};
  r.Dialog->SetData(rec);
  Show(r.Dialog);
  EXPECT_EQ(Row(r.Dialog, 0, 20, 20), "═══ Новая запись ═══");
  EXPECT_EQ(Row(r.Dialog, 2, 2, 24), " Телефон      Примечание");
  EXPECT_EQ(Row(r.Dialog, 3, 3, 20), " 123          Test  ");
  EXPECT_EQ(Row(r.Dialog, 5, 8, 24), "   OK    ▄    Cancel  ▄ ");
  EXPECT_EQ(Row(r.Dialog, 6, 8, 24), " ▀▀▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀▀▀ ");
}

// The settings dialog's data-carrying controls, with OK and Cancel.
#pragma pack(push, 1)
struct TSettingsData {
  uint16_t Port;
  uint16_t Remember;
  uint8_t Name[1 + 78];
};
#pragma pack(pop)
static_assert(sizeof(TSettingsData) == 83);

struct TSettingsDialog {
  TDialog* Dialog;
  TRadioButtons* Ports;
  TCheckBoxes* Remember;
  TInputLine* Name;
};

TSettingsDialog MakeSettings() {
  TSettingsDialog s;
  s.Dialog = new TDialog(TRect(0, 0, 53, 17), "Установки"_cp);
  s.Dialog->Options |= ofCentered;
  s.Ports = new TRadioButtons(TRect(3, 3, 15, 7), {"COM1", "COM2", "COM3", "COM4"});
  s.Ports->Options |= ofFramed;
  s.Dialog->Insert(s.Ports);
  s.Dialog->Insert(new TLabel(TRect(3, 2, 8, 3), "Порт"_cp, s.Ports));
  s.Remember =
      new TCheckBoxes(TRect(17, 3, 49, 5), {"Неопределившихся"_cp, "Частично неопределившихся"_cp});
  s.Remember->Options |= ofFramed;
  s.Dialog->Insert(s.Remember);
  s.Dialog->Insert(new TLabel(TRect(17, 2, 39, 3), "Запоминание телефонов"_cp, s.Remember));
  s.Name = new TInputLine(TRect(5, 12, 45, 13), 78);
  s.Dialog->Insert(s.Name);
  s.Dialog->Insert(
      new TLabel(TRect(4, 11, 43, 12), "Имя файла записной книжки по умолчанию"_cp, s.Name));
  s.Dialog->Insert(new TButton(TRect(4, 14, 14, 16), "~O~K", cmOK, bfDefault));
  s.Dialog->Insert(new TButton(TRect(15, 14, 25, 16), "~C~ancel", cmCancel, bfNormal));
  return s;
}

TSettingsData SampleSettings() {
  TSettingsData d{};
  d.Port = 7;           // names no radio button
  d.Remember = 0xFFF2;  // bits beyond the two items
  d.Name[0] = 10;
  std::memcpy(d.Name + 1, "KALMIR.BOO", 10);
  return d;
}

struct TransferCase {
  const char* Name;
  std::vector<TEvent> Keys;  // from the focused Cancel button; must end the dialog with OK
  std::function<void(TSettingsData&)> Change;
};

TEvent Key(uint16_t code) { return KeyEvent(code); }
std::vector<TEvent> Text(std::string_view s) {
  std::vector<TEvent> v;
  for (char c : s)
    v.push_back(KeyEvent(
        static_cast<uint16_t>(ScanCodeOf(static_cast<uint8_t>(c)) << 8 | static_cast<uint8_t>(c))));
  return v;
}
std::vector<TEvent> Keys(std::initializer_list<std::vector<TEvent>> parts) {
  std::vector<TEvent> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

class DataTransfer : public DialogTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(DataTransfer, ComesBackAsTheUserLeftIt) {
  TSettingsDialog s = MakeSettings();
  ASSERT_EQ(s.Dialog->DataSize(), sizeof(TSettingsData));
  const TSettingsData in = SampleSettings();
  s.Dialog->SetData(&in);
  for (const TEvent& e : GetParam().Keys) Screen.Inject(e);
  ASSERT_EQ(Exec(s.Dialog), cmOK) << Screen.Dump();
  TSettingsData out;
  std::memset(&out, 0xAA, sizeof out);
  s.Dialog->GetData(&out);
  TSettingsData expected = in;
  GetParam().Change(expected);
  EXPECT_EQ(0, std::memcmp(&out, &expected, sizeof out))
      << "port " << out.Port << " remember " << std::hex << out.Remember << " name length "
      << std::dec << int(out.Name[0]);
  delete s.Dialog;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataTransfer,
    ::testing::Values(
        TransferCase{"Untouched", {Key(kbTab), Key(kbEnter)}, [](TSettingsData&) {}},
        TransferCase{"RadioPickedByMoving",
                     {Key(kbTab), Key(kbDown), Key(kbEnter)},
                     [](TSettingsData& d) { d.Port = 1; }},
        TransferCase{"FirstCheckBoxToggled",
                     {Key(kbTab), Key(kbTab), Key(kbSpace), Key(kbEnter)},
                     [](TSettingsData& d) { d.Remember = 0xFFF3; }},
        TransferCase{"SecondCheckBoxToggled",
                     {Key(kbTab), Key(kbTab), Key(kbDown), Key(kbSpace), Key(kbEnter)},
                     [](TSettingsData& d) { d.Remember = 0xFFF0; }},
        TransferCase{"NameRetyped",
                     Keys({{Key(kbTab), Key(kbTab), Key(kbTab)}, Text("A.B"), {Key(kbEnter)}}),
                     [](TSettingsData& d) {
                       std::memset(d.Name, 0, sizeof d.Name);
                       d.Name[0] = 3;
                       std::memcpy(d.Name + 1, "A.B", 3);
                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DialogTest, ALengthBeyondTheLineKeepsItsFirstCharacters) {
  TSettingsDialog s = MakeSettings();
  TSettingsData in = SampleSettings();
  in.Name[0] = 79;
  std::memset(in.Name + 1, 'n', 78);
  s.Dialog->SetData(&in);
  TSettingsData out;
  s.Dialog->GetData(&out);
  EXPECT_EQ(out.Name[0], 78);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.Name + 1), 78), std::string(78, 'n'));
  delete s.Dialog;
}

TEST_F(DialogTest, FramedControlsGetABoxWithTheirLabelOnTop) {
  TSettingsDialog s = MakeSettings();
  const TSettingsData in = SampleSettings();
  s.Dialog->SetData(&in);
  Show(s.Dialog);
  EXPECT_EQ(Row(s.Dialog, 2, 2, 48), "┌ Порт───────┐┌ Запоминание телефонов──────────┐");
  EXPECT_EQ(Row(s.Dialog, 3, 2, 48), "│ ( ) COM1   ││ [ ] Неопределившихся           │");
  EXPECT_EQ(Row(s.Dialog, 4, 2, 48), "│ ( ) COM2   ││ [X] Частично неопределившихся  │");
  EXPECT_EQ(Row(s.Dialog, 5, 2, 48), "│ ( ) COM3   │└────────────────────────────────┘");
  EXPECT_EQ(Row(s.Dialog, 7, 2, 14), "└────────────┘");
  // The box is background: it survives the frame redrawing itself alone.
  s.Dialog->Frame->DrawView();
  Pump();
  EXPECT_EQ(Row(s.Dialog, 6, 2, 14), "│ ( ) COM4   │");
  delete s.Dialog;
}

TEST_F(DialogTest, TheDemoDialogRunsItsMessageBoxAndEnds) {
  auto* d = testing::MakeDemoDialog();
  Screen.InjectKey(kbAltM);
  std::string box;
  EXPECT_EQ(Exec(
                d, [&] { box = Screen.Dump(); },
                [&] {
                  Screen.InjectKey(kbEnter);  // the box's OK
                  Screen.InjectKey(kbEsc);    // the dialog
                }),
            cmCancel);
  EXPECT_NE(box.find("Information"), std::string::npos) << box;
  EXPECT_NE(box.find("Сообщение поверх диалога."), std::string::npos) << box;
  EXPECT_NE(box.find("Демонстрация"), std::string::npos) << box;
  delete d;
}

}  // namespace
}  // namespace tv
