#include "views/phonebook/record_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"
#include "vocabulary/phone_input_line.h"

namespace kalmir {
namespace {

using namespace tv::literals;

TEST(PhoneInputLine, TakesOnlyTheCharactersOfItsSetAndEveryEditingKey) {
  TPhoneInputLine line(tv::TRect(0, 0, 9, 1), 7, PhoneChars());
  auto type = [&](uint16_t keyCode) {
    tv::TEvent e = tv::KeyEvent(keyCode);
    line.HandleEvent(e);
    return e.What == tv::evNothing;
  };
  struct Case {
    uint16_t Key;
    bool Taken;
  };
  const Case refused[] = {
      {0x1E61, false} /* a */, {0x1E41, false} /* A */,        {tv::kbSpace, false},
      {0x0D2B, false} /* + */, {0x00A0, false} /* а, cp866 */, {0x1C, false} /* 28 */,
      {0x0E7F, false} /* 127 */};
  for (const Case& c : refused) {
    EXPECT_TRUE(type(c.Key)) << std::hex << c.Key << ": swallowed";
    EXPECT_EQ(line.Data, "") << std::hex << c.Key;
  }
  for (char c : std::string("-0123456789")) type(static_cast<uint16_t>(c));
  EXPECT_EQ(line.Data, "-012345");  // at most 7
  type(tv::kbBack);
  EXPECT_EQ(line.Data, "-01234");
  type(tv::kbHome);
  type(tv::kbDel);
  EXPECT_EQ(line.Data, "01234");
  type(tv::kbRight);
  type('9');
  EXPECT_EQ(line.Data, "091234");
  // Keys the line leaves, whatever the set, stay unhandled for the dialog.
  EXPECT_FALSE(type(tv::kbEnter));
  EXPECT_FALSE(type(tv::kbTab));
  EXPECT_FALSE(type(tv::kbEsc));
}

TEST(PhoneInputLine, OnlyAnEmptyLineRefusesAndOnlyForCommandsThatConfirm) {
  TPhoneInputLine line(tv::TRect(0, 0, 9, 1), 7, PhoneChars());
  // No desktop here: the refusal's box has nobody to show it, the answer is still no.
  EXPECT_TRUE(line.Valid(tv::cmCancel));
  EXPECT_TRUE(line.Valid(tv::cmValid));
  EXPECT_FALSE(line.Valid(tv::cmOK));
  EXPECT_FALSE(line.Valid(tv::cmYes));
  line.Data = "1";
  EXPECT_TRUE(line.Valid(tv::cmOK));
}

// The dialog covers screen (10, 10)-(70, 18): the number field at screen row 13 from column
// 13, the comment field from column 26, the buttons on rows 15 and 16.
struct RecordDialogTest : ::testing::Test {
  tv::TMemoryScreen Screen{80, 25};
  tv::TProgram App{&Screen};
  tv::TCommandSet SavedCommands;

  RecordDialogTest() {
    tv::TView::GetCommands(SavedCommands);
    App.InitProgram();
  }
  ~RecordDialogTest() override { tv::TView::SetCommands(SavedCommands); }

  static TBookRec Rec(std::string_view phone, std::string_view comment) {
    TBookRec rec;
    rec.Phone.Assign(phone);
    rec.Comment.Assign(comment);
    return rec;
  }
  // Runs the dialog over the injected events; the screen as it was when the events ran out
  // for the first time is kept in Seen, and then more lets the dialog go on.
  bool Run(TBookRec& rec, std::function<void()> more = {}) {
    More = std::move(more);
    Screen.OnStarved = [this] {
      if (!More) throw tv::TEventsExhausted();
      App.Present();
      Seen = Screen.Dump();
      const std::function<void()> next = std::move(More);
      More = nullptr;
      next();
    };
    return RecordDialog(rec, "Новая запись"_cp);
  }
  std::function<void()> More;
  std::string Seen;
};

TEST_F(RecordDialogTest, ShowsTheTitleTheLabelsTheRecordAndTheButtons) {
  TBookRec rec = Rec("5000002", std::string("Петров"_cp));
  Run(rec, [this] { Screen.InjectKey(tv::kbEsc); });
  EXPECT_NE(Seen.find("Новая запись"), std::string::npos) << Seen;
  const std::string dump = Seen;
  const auto rows = [&](int y) {
    std::size_t at = 0;
    for (int i = 0; i < y; ++i) at = dump.find('\n', at) + 1;
    return dump.substr(at, dump.find('\n', at) - at);
  };
  EXPECT_NE(rows(12).find("Телефон"), std::string::npos) << dump;
  EXPECT_NE(rows(12).find("Примечание"), std::string::npos) << dump;
  EXPECT_NE(rows(13).find("5000002"), std::string::npos) << dump;
  EXPECT_NE(rows(13).find("Петров"), std::string::npos) << dump;
  EXPECT_NE(rows(15).find("OK"), std::string::npos) << dump;
  EXPECT_NE(rows(15).find("Cancel"), std::string::npos) << dump;
}

TEST_F(RecordDialogTest, OpensWithCancelFocusedSoEnterCancels) {
  TBookRec rec = Rec("5000002", "abc");
  Screen.InjectKey(tv::kbEnter);
  EXPECT_FALSE(Run(rec));
  EXPECT_EQ(rec.Phone.View(), "5000002");
}

TEST_F(RecordDialogTest, TabVisitsNumberCommentOkCancelInThatOrder) {
  TBookRec rec = Rec("", "");
  // Cancel -> number: typed digits land there; -> comment: typed text lands there; -> OK.
  Screen.InjectKey(tv::kbTab);
  Screen.InjectText("12");
  Screen.InjectKey(tv::kbTab);
  Screen.InjectText("hi");
  Screen.InjectKey(tv::kbTab);
  Screen.InjectKey(tv::kbEnter);  // the focused OK button
  ASSERT_TRUE(Run(rec));
  EXPECT_EQ(rec.Phone.View(), "12     ");
  EXPECT_EQ(rec.Comment.View(), "hi");
}

TEST_F(RecordDialogTest, AShortNumberComesBackPaddedAndAnEmptyCommentAsOneSpace) {
  TBookRec rec = Rec("", "");
  Screen.InjectKey(tv::kbTab);
  Screen.InjectText("123");
  Screen.InjectKey(tv::kbEnter);  // Enter in an input line presses the default OK
  ASSERT_TRUE(Run(rec));
  EXPECT_EQ(rec.Phone.View(), "123    ");
  EXPECT_EQ(rec.Comment.View(), " ");
}

TEST_F(RecordDialogTest, FullFieldsComeBackUnchanged) {
  const std::string comment = std::string("Иванов Иван Иванович, работа, 2-й этаж"_cp) + "!";
  ASSERT_EQ(comment.size(), 39u);
  TBookRec rec = Rec("-123456", comment);
  Screen.InjectKey(tv::kbTab);
  Screen.InjectKey(tv::kbEnter);
  ASSERT_TRUE(Run(rec));
  EXPECT_EQ(rec.Phone.View(), "-123456");
  EXPECT_EQ(rec.Comment.View(), comment);
}

TEST_F(RecordDialogTest, TheCommentTakesEveryCharacterUpToThirtyNine) {
  TBookRec rec = Rec("1", "");
  Screen.InjectKey(tv::kbTab);
  Screen.InjectKey(tv::kbTab);
  const std::string typed = std::string("Ёж +7 (495) a-b_c; №5 "_cp) + std::string(30, 'z');
  Screen.InjectText(typed);
  Screen.InjectKey(tv::kbEnter);
  ASSERT_TRUE(Run(rec));
  EXPECT_EQ(rec.Comment.View(), typed.substr(0, 39));
}

TEST_F(RecordDialogTest, OkOnAnEmptyNumberShowsTheMessageAndKeepsTheDialogOnTheNumber) {
  TBookRec rec = Rec("", "");
  Screen.InjectKey(tv::kbTab);
  Screen.InjectKey(tv::kbTab);  // on the comment, away from the number
  Screen.InjectText("note");
  Screen.InjectKey(tv::kbEnter);  // OK: refused
  uint8_t topLeft = 0, bottomRight = 0;
  std::string title;
  const bool ok = Run(rec, [&] {
    // The box stands at desktop (17, 8)-(60, 15), screen rows 9 to 15.
    topLeft = Screen.CharAt(17, 9);
    bottomRight = Screen.CharAt(59, 15);
    title = Screen.Text(17, 9, 43);
    Screen.InjectKey(tv::kbEnter);  // closes the message box
    Screen.InjectText("77");        // lands in the number field, which has the focus
    Screen.InjectKey(tv::kbEnter);
  });
  EXPECT_NE(Seen.find("Поле \"Телефон\" должно быть заполнено"), std::string::npos) << Seen;
  EXPECT_EQ(topLeft, 0xC9);      // ╔
  EXPECT_EQ(bottomRight, 0xBC);  // ╝
  EXPECT_NE(title.find("Error"), std::string::npos) << title;
  ASSERT_TRUE(ok);
  EXPECT_EQ(rec.Phone.View(), "77     ");
  EXPECT_EQ(rec.Comment.View(), "note");
}

TEST_F(RecordDialogTest, CancellingNeedsNoNumber) {
  for (uint16_t key : {tv::kbEsc, tv::kbEnter /* the focused Cancel */}) {
    TBookRec rec = Rec("", "");
    Screen.InjectKey(key);
    EXPECT_FALSE(Run(rec));  // no box: it would wait for a key that never comes
  }
}

TEST_F(RecordDialogTest, ARightPressCancelsWhateverWasTyped) {
  for (int x : {40 /* background */, 10 /* frame */, 75 /* outside */}) {
    TBookRec rec = Rec("5000002", "old");
    Screen.InjectKey(tv::kbTab);
    Screen.InjectText("999");
    Screen.InjectClick(x, 14, tv::mbRightButton);
    EXPECT_FALSE(Run(rec)) << x;
    EXPECT_EQ(rec.Phone.View(), "5000002");
    EXPECT_EQ(rec.Comment.View(), "old");
  }
}

}  // namespace
}  // namespace kalmir
