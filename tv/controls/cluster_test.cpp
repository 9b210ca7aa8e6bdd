#include "tv/controls/cluster.h"

#include <gtest/gtest.h>

#include <string>

#include "tv/controls/testing_dialogs.h"

namespace tv {
namespace {

using namespace tv::literals;
using testing::PaletteAttr;
using testing::TDialogFixture;

// Radio buttons, check boxes and, inserted last (so focused), a button.
struct ClusterTest : ::testing::Test, TDialogFixture {
  ClusterTest() {
    Dialog = new TDialog(TRect(2, 2, 50, 14), "T");
    Radio = new TRadioButtons(TRect(2, 2, 14, 6), {"COM~1~", "COM~2~", "COM~3~", "COM~4~"});
    Checks = new TCheckBoxes(TRect(16, 2, 44, 4), {"~Н~еопределившихся"_cp, "~A~uto"});
    Button = new TButton(TRect(2, 8, 12, 10), "~O~K", cmOK, bfDefault);
    Dialog->Insert(Radio);
    Dialog->Insert(Checks);
    Dialog->Insert(Button);
    Show(Dialog);
  }
  void Set(TCluster* c, uint16_t v) {
    c->SetData(&v);
    Pump();
  }
  uint16_t Get(TCluster* c) {
    uint16_t v = 0;
    c->GetData(&v);
    return v;
  }

  TDialog* Dialog;
  TRadioButtons* Radio;
  TCheckBoxes* Checks;
  TButton* Button;
};

TEST_F(ClusterTest, ShowsOneItemPerRowWithItsMark) {
  Set(Radio, 1);
  Set(Checks, 0x0002);
  EXPECT_EQ(Row(Radio, 0), " ( ) COM1   ");
  EXPECT_EQ(Row(Radio, 1), " (•) COM2   ");
  EXPECT_EQ(Row(Checks, 0), " [ ] Неопределившихся       ");
  EXPECT_EQ(Row(Checks, 1), " [X] Auto                   ");
  EXPECT_EQ(Attr(Radio, 0, 0), PaletteAttr(47));
  EXPECT_EQ(Attr(Radio, 8, 0), PaletteAttr(49));  // the highlighted "1"
}

TEST_F(ClusterTest, TheHighlightedItemOfTheFocusedClusterStandsOut) {
  Radio->Select();
  Pump();
  EXPECT_EQ(Attr(Radio, 5, 0), PaletteAttr(48));
  EXPECT_EQ(Attr(Radio, 5, 1), PaletteAttr(47));
  EXPECT_EQ(Screen.CursorPos(), At(Radio, 2, 0));
  EXPECT_TRUE(Screen.CursorVisible());
}

TEST_F(ClusterTest, MovingRadioButtonsPicksAndWraps) {
  Set(Radio, 0);
  Radio->Select();
  for (uint16_t key : {kbDown, kbDown}) Screen.InjectKey(key);
  Pump();
  EXPECT_EQ(Get(Radio), 2);
  Screen.InjectKey(kbUp);
  Screen.InjectKey(kbUp);
  Screen.InjectKey(kbUp);
  Pump();
  EXPECT_EQ(Get(Radio), 3);
  EXPECT_EQ(Row(Radio, 3), " (•) COM4   ");
}

TEST_F(ClusterTest, ARadioValueOutsideTheItemsShowsNoMarkAndIsKept) {
  Set(Radio, 7);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(Radio, y, 0, 5), " ( ) ") << y;
  Radio->Select();  // passing through does not pick
  Button->Select();
  Pump();
  EXPECT_EQ(Get(Radio), 7);
  Radio->Select();
  Screen.InjectKey(kbSpace);
  Pump();
  EXPECT_EQ(Get(Radio), 0);
}

TEST_F(ClusterTest, SpaceTogglesACheckBoxAndKeepsTheOtherBits) {
  Set(Checks, 0xA5F0);
  Checks->Select();
  Screen.InjectKey(kbSpace);
  Screen.InjectKey(kbDown);
  Screen.InjectKey(kbSpace);
  Pump();
  EXPECT_EQ(Get(Checks), 0xA5F3);
  Screen.InjectKey(kbSpace);
  Pump();
  EXPECT_EQ(Get(Checks), 0xA5F1);
}

TEST_F(ClusterTest, AClickPressesTheItemUnderTheMouse) {
  Set(Radio, 0);
  Set(Checks, 0);
  Click(Radio, 6, 2);
  Click(Checks, 3, 1);
  Pump();
  EXPECT_EQ(Get(Radio), 2);
  EXPECT_EQ(Get(Checks), 0x0002);
  EXPECT_EQ(Dialog->Current, Checks);
}

struct LetterCase {
  const char* Name;
  bool FocusRadio;  // otherwise the button has the focus
  TEvent Key;
  uint16_t Radio;
  uint16_t Checks;
};

class ItemLetters : public ClusterTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(ItemLetters, PressTheirItem) {
  Set(Radio, 0);
  Set(Checks, 0);
  if (GetParam().FocusRadio) Radio->Select();
  Screen.Inject(GetParam().Key);
  Pump();
  EXPECT_EQ(Get(Radio), GetParam().Radio);
  EXPECT_EQ(Get(Checks), GetParam().Checks);
}

TEvent Char(uint8_t c) { return KeyEvent(static_cast<uint16_t>(ScanCodeOf(c) << 8 | c)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ItemLetters,
    ::testing::Values(LetterCase{"AltDigit", false, KeyEvent(kbAlt3), 2, 0},
                      LetterCase{"PlainDigitAfterTheFocusedButton", false, Char('4'), 3, 0},
                      LetterCase{"AltLetterOfACheckBox", true, KeyEvent(kbAltA), 0, 2},
                      LetterCase{"CyrillicLetterInEitherCase", true, Char(0xAD), 0, 1},  // н
                      LetterCase{"UnknownLetter", true, Char('z'), 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ClusterTest, MoreItemsThanRowsGoIntoColumns) {
  auto* c = new TCheckBoxes(TRect(16, 5, 44, 7), {"a", "bb", "c"});
  Dialog->Insert(c);
  Pump();
  EXPECT_EQ(Row(c, 0, 0, 14), " [ ] a   [ ] c");
  EXPECT_EQ(Row(c, 1, 0, 8), " [ ] bb ");
  EXPECT_EQ(c->FindSel(TPoint{9, 0}), 2);
  EXPECT_EQ(c->FindSel(TPoint{9, 1}), -1);
}

TEST_F(ClusterTest, ADisabledClusterIsDimmed) {
  Radio->SetState(sfDisabled, true);
  Pump();
  EXPECT_EQ(Attr(Radio, 0, 0), PaletteAttr(62));
}

}  // namespace
}  // namespace tv
