#include "tv/controls/input_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tv/controls/testing_dialogs.h"

namespace tv {
namespace {

using testing::PaletteAttr;
using testing::TDialogFixture;

// A dialog with a button and, inserted last and so focused, a line of 12 cells (10 of
// text) holding at most 20 characters.
struct InputLineTest : ::testing::Test, TDialogFixture {
  void Open(std::string_view text, int width = 12, int maxLen = 20) {
    Dialog = new TDialog(TRect(5, 2, 45, 9), "T");
    Other = new TButton(TRect(2, 4, 12, 6), "~O~K", cmOK, bfDefault);
    Dialog->Insert(Other);
    Line = new TInputLine(TRect(2, 2, 2 + width, 3), maxLen);
    Dialog->Insert(Line);
    Show(Dialog);
    std::string rec(static_cast<std::size_t>(maxLen) + 1, '\0');
    rec[0] = static_cast<char>(text.size());
    rec.replace(1, text.size(), text);
    Line->SetData(rec.data());
    Pump();
  }
  std::string Shown() const { return Row(Line, 0); }

  TDialog* Dialog = nullptr;
  TButton* Other = nullptr;
  TInputLine* Line = nullptr;
};

TEvent K(uint16_t code) { return KeyEvent(code); }
TEvent Shift(uint16_t code) { return KeyEvent(code, kbLeftShift); }
std::vector<TEvent> T(std::string_view s) {
  std::vector<TEvent> v;
  for (char c : s) {
    const auto ch = static_cast<uint8_t>(c);
    v.push_back(KeyEvent(static_cast<uint16_t>(ScanCodeOf(ch) << 8 | ch)));
  }
  return v;
}
std::vector<TEvent> Seq(std::initializer_list<std::vector<TEvent>> parts) {
  std::vector<TEvent> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

struct EditCase {
  const char* Name;
  const char* Initial;  // selected as a whole when the case starts
  std::vector<TEvent> Keys;
  const char* Text;
  int CurPos;
  const char* Shown;  // the 12 cells of the line, arrows included
};

class Editing : public InputLineTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Editing, KeysInTextAndCursorOut) {
  const EditCase& c = GetParam();
  Open(c.Initial);
  for (const TEvent& e : c.Keys) Screen.Inject(e);
  Pump();
  EXPECT_EQ(Line->Data, c.Text);
  EXPECT_EQ(Line->CurPos, c.CurPos);
  EXPECT_EQ(Shown(), c.Shown);
  EXPECT_EQ(Screen.CursorPos(), At(Line, Line->CurPos - Line->FirstPos + 1, 0));
  EXPECT_TRUE(Screen.CursorVisible());
}

const char* const k20 = "abcdefghijklmnopqrst";

INSTANTIATE_TEST_SUITE_P(
    Cases, Editing,
    ::testing::Values(
        EditCase{"TypingReplacesTheSelection", "hello", T("ab"), "ab", 2, " ab         "},
        EditCase{"EndThenTypeAppends", "hello", Seq({{K(kbEnd)}, T("!")}), "hello!", 6,
                 " hello!     "},
        EditCase{"HomeThenTypeInserts", "hello", Seq({{K(kbHome)}, T("X")}), "Xhello", 1,
                 " Xhello     "},
        EditCase{"LeftMovesBack", "hello", Seq({{K(kbEnd), K(kbLeft), K(kbLeft)}, T("-")}),
                 "hel-lo", 4, " hel-lo     "},
        EditCase{"RightStopsAtTheEnd",
                 "ab",
                 {K(kbHome), K(kbRight), K(kbRight), K(kbRight)},
                 "ab",
                 2,
                 " ab         "},
        EditCase{"BackspaceDeletesBeforeTheCursor",
                 "hello",
                 {K(kbEnd), K(kbBack)},
                 "hell",
                 4,
                 " hell       "},
        EditCase{"BackspaceAtTheStartDoesNothing",
                 "hello",
                 {K(kbHome), K(kbBack)},
                 "hello",
                 0,
                 " hello      "},
        EditCase{
            "DelDeletesUnderTheCursor", "hello", {K(kbHome), K(kbDel)}, "ello", 0, " ello       "},
        EditCase{"BackspaceDeletesTheSelection", "hello", {K(kbBack)}, "", 0, "            "},
        EditCase{"ShiftHomeSelectsAndTypingReplaces", "hello",
                 Seq({{K(kbEnd), K(kbLeft), K(kbLeft), Shift(kbHome)}, T("Z")}), "Zlo", 1,
                 " Zlo        "},
        EditCase{"ShiftRightSelectsAndDelDeletes",
                 "hello",
                 {K(kbHome), Shift(kbRight), Shift(kbRight), K(kbDel)},
                 "llo",
                 0,
                 " llo        "},
        EditCase{"ShiftLeftShrinksTheSelection", "hello",
                 Seq({{K(kbHome), Shift(kbRight), Shift(kbRight), Shift(kbRight), Shift(kbLeft)},
                      T("_")}),
                 "_llo", 1, " _llo       "},
        EditCase{"InsToggledOverwrites", "hello", Seq({{K(kbHome), K(kbIns)}, T("HE")}), "HEllo", 2,
                 " HEllo      "},
        EditCase{"OverwriteAtTheEndAppends", "hello", Seq({{K(kbEnd), K(kbIns)}, T("!")}), "hello!",
                 6, " hello!     "},
        EditCase{"AFullLineRefusesMore", k20, Seq({{K(kbHome)}, T("x")}), k20, 0, " abcdefghij►"},
        EditCase{"CtrlYClears", "hello", {K(0x1519)}, "", 0, "            "},
        EditCase{"CtrlLeftGoesByWords", "ab cd", Seq({{K(kbEnd), K(kbCtrlLeft)}, T("X")}), "ab Xcd",
                 4, " ab Xcd     "},
        EditCase{"CtrlRightGoesByWords", "ab cd", Seq({{K(kbHome), K(kbCtrlRight)}, T("X")}),
                 "ab Xcd", 4, " ab Xcd     "},
        EditCase{"LongTextScrollsToTheCursorAtTheEnd",
                 "abcdefghijklmno",
                 {K(kbEnd)},
                 "abcdefghijklmno",
                 15,
                 "◄fghijklmno "},
        EditCase{"HomeScrollsBack",
                 "abcdefghijklmno",
                 {K(kbEnd), K(kbHome)},
                 "abcdefghijklmno",
                 0,
                 " abcdefghij►"},
        EditCase{"ArrowsOnBothSidesInTheMiddle",
                 "abcdefghijklmno",
                 {K(kbHome), K(kbRight), K(kbRight), K(kbRight), K(kbRight), K(kbRight), K(kbRight),
                  K(kbRight), K(kbRight), K(kbRight), K(kbRight), K(kbRight), K(kbRight)},
                 "abcdefghijklmno",
                 12,
                 "◄cdefghijkl►"},
        EditCase{"DeletingAtTheEndPullsTheTextBackIntoView",
                 "abcdefghijklmno",
                 {K(kbEnd), K(kbBack), K(kbBack), K(kbBack), K(kbBack), K(kbBack), K(kbBack)},
                 "abcdefghi",
                 9,
                 " abcdefghi  "},
        EditCase{"TypingPastTheWidthScrolls", "", T("0123456789AB"), "0123456789AB", 12,
                 "◄23456789AB "}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(InputLineTest, FocusSelectsEverythingAndLeavingDropsTheSelection) {
  Open("hello");
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, 5);
  EXPECT_EQ(Attr(Line, 1, 0), PaletteAttr(51));  // selected text
  Screen.InjectKey(kbTab);
  Pump();
  EXPECT_FALSE(Line->GetState(sfFocused));
  EXPECT_EQ(Line->SelStart, Line->SelEnd);
  EXPECT_EQ(Line->CurPos, 0);
  EXPECT_EQ(Attr(Line, 1, 0), PaletteAttr(50));  // normal text
  Screen.InjectKey(kbTab);
  Pump();
  EXPECT_EQ(Line->SelEnd - Line->SelStart, 5);
  EXPECT_EQ(Line->CurPos, 5);
}

TEST_F(InputLineTest, ArrowsAreDrawnInTheirColour) {
  Open("abcdefghijklmno");
  EXPECT_EQ(Shown(), "◄fghijklmno ");
  EXPECT_EQ(Attr(Line, 0, 0), PaletteAttr(52));
}

TEST_F(InputLineTest, AClickPlacesTheCursor) {
  Open("hello");
  Click(Line, 3, 0);
  Pump();
  EXPECT_EQ(Line->CurPos, 2);
  EXPECT_EQ(Line->SelStart, Line->SelEnd);
}

TEST_F(InputLineTest, AClickIntoAnUnfocusedLineFocusesItAndPlacesTheCursor) {
  Open("hello");
  Screen.InjectKey(kbTab);
  Click(Line, 4, 0);
  Pump();
  EXPECT_TRUE(Line->GetState(sfFocused));
  EXPECT_EQ(Line->CurPos, 3);
  EXPECT_EQ(Line->SelStart, Line->SelEnd);
}

TEST_F(InputLineTest, DraggingSelects) {
  Open("hello");
  const TPoint a = At(Line, 2, 0);
  Screen.InjectMouse(evMouseDown, a.X, a.Y, mbLeftButton);
  Screen.InjectMouse(evMouseMove, a.X + 3, a.Y, mbLeftButton);
  Screen.InjectMouse(evMouseUp, a.X + 3, a.Y, 0);
  Pump();
  EXPECT_EQ(Line->SelStart, 1);
  EXPECT_EQ(Line->SelEnd, 4);
  EXPECT_EQ(Line->CurPos, 4);
}

TEST_F(InputLineTest, DraggingPastTheRightEdgeScrolls) {
  Open("abcdefghijklmno");
  Screen.InjectKey(kbHome);
  const TPoint a = At(Line, 1, 0);
  Screen.InjectMouse(evMouseDown, a.X, a.Y, mbLeftButton);
  for (int i = 0; i < 3; ++i) Screen.InjectMouse(evMouseMove, a.X + 11, a.Y, mbLeftButton);
  Screen.InjectMouse(evMouseUp, a.X + 11, a.Y, 0);
  Pump();
  // Each move (and each repeat of the held button) scrolls by one.
  EXPECT_GE(Line->FirstPos, 3);
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, Line->CurPos);
  EXPECT_EQ(Line->CurPos, Line->FirstPos + 10);
}

TEST_F(InputLineTest, ADoubleClickSelectsEverything) {
  Open("hello");
  Screen.InjectKey(kbHome);
  Click(Line, 2, 0, mbLeftButton, /*dbl=*/true);
  Pump();
  EXPECT_EQ(Line->SelStart, 0);
  EXPECT_EQ(Line->SelEnd, 5);
}

TEST_F(InputLineTest, InsShowsOverwriteAsTheBlockCursorState) {
  Open("");
  EXPECT_FALSE(Line->GetState(sfCursorIns));
  Screen.InjectKey(kbIns);
  Pump();
  EXPECT_TRUE(Line->Overwriting());
  EXPECT_TRUE(Line->GetState(sfCursorIns));
}

TEST_F(InputLineTest, KeysItDoesNotEditGoToTheDialog) {
  Open("hello");
  for (uint16_t key : {kbTab, kbEnter, kbEsc, kbUp, kbDown, kbF1, kbAltX}) {
    TEvent e = KeyEvent(key);
    Line->HandleEvent(e);
    EXPECT_EQ(e.What, evKeyDown) << std::hex << key;
  }
}

TEST(InputLineData, IsALengthByteAndMaxLenCharacters) {
  TInputLine line(TRect(0, 0, 9, 1), 7);
  ASSERT_EQ(line.DataSize(), 8u);
  line.Data = "abc";
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  line.GetData(out);
  const uint8_t expected[8] = {3, 'a', 'b', 'c', 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));

  const uint8_t tooLong[10] = {9, '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  line.SetData(tooLong);
  EXPECT_EQ(line.Data, "1234567");
  const uint8_t empty[8] = {0, 'x', 'x'};
  line.SetData(empty);
  EXPECT_EQ(line.Data, "");
}

}  // namespace
}  // namespace tv
