#include "tv/controls/label.h"

#include <gtest/gtest.h>

#include "tv/controls/testing_dialogs.h"

namespace tv {
namespace {

using namespace tv::literals;
using testing::PaletteAttr;
using testing::TDialogFixture;

struct LabelTest : ::testing::Test, TDialogFixture {
  LabelTest() {
    Dialog = new TDialog(TRect(2, 2, 50, 12), "T");
    Name = new TInputLine(TRect(2, 3, 20, 4), 10);
    Phone = new TInputLine(TRect(24, 3, 33, 4), 7);
    NameLabel = new TLabel(TRect(1, 2, 12, 3), "~И~мя"_cp, Name);
    PhoneLabel = new TLabel(TRect(23, 2, 33, 3), "~P~hone", Phone);
    Button = new TButton(TRect(2, 6, 12, 8), "~O~K", cmOK, bfDefault);
    for (TView* v : std::initializer_list<TView*>{Name, Phone, NameLabel, PhoneLabel, Button})
      Dialog->Insert(v);
    Show(Dialog);
  }
  TDialog* Dialog;
  TInputLine* Name;
  TInputLine* Phone;
  TLabel* NameLabel;
  TLabel* PhoneLabel;
  TButton* Button;
};

TEST_F(LabelTest, ShowsItsTextAfterOneBlankAndNeverTakesTheFocus) {
  EXPECT_EQ(Row(NameLabel, 0), " Имя       ");
  EXPECT_EQ(Attr(NameLabel, 1, 0), PaletteAttr(40));  // the highlighted letter
  EXPECT_EQ(Attr(NameLabel, 2, 0), PaletteAttr(38));
  EXPECT_FALSE(NameLabel->Options & ofSelectable);
}

TEST_F(LabelTest, AClickFocusesTheLinkedControlAndLightsTheLabel) {
  Click(PhoneLabel, 3, 0);
  Pump();
  EXPECT_EQ(Dialog->Current, Phone);
  EXPECT_EQ(Attr(PhoneLabel, 2, 0), PaletteAttr(39));
  EXPECT_EQ(Attr(NameLabel, 2, 0), PaletteAttr(38));
  Click(NameLabel, 3, 0);
  Pump();
  EXPECT_EQ(Dialog->Current, Name);
  EXPECT_EQ(Attr(PhoneLabel, 2, 0), PaletteAttr(38));
  EXPECT_EQ(Attr(NameLabel, 2, 0), PaletteAttr(39));
}

TEST_F(LabelTest, AltLetterFocusesTheLinkFromAnInputLine) {
  Name->Select();
  Screen.InjectKey(kbAltP);
  Pump();
  EXPECT_EQ(Dialog->Current, Phone);
}

TEST_F(LabelTest, ThePlainLetterFocusesOnlyWhenNoLineTakesIt) {
  Name->Select();
  Screen.InjectText("p");
  Pump();
  EXPECT_EQ(Dialog->Current, Name);
  EXPECT_EQ(Name->Data, "p");
  Button->Select();
  Screen.InjectText("\xA8");  // и: the Cyrillic letter of the other label
  Pump();
  EXPECT_EQ(Dialog->Current, Name);
}

}  // namespace
}  // namespace tv
