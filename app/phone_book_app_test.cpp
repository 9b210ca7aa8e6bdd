// The phone book inside the whole program: where its window stands at start-up, the comments
// it lends the call log, the transfer from the call log, and saving with F2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/testing_app.h"
#include "models/calllog/call_record.h"
#include "models/calllog/marked_list.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_record.h"
#include "platform/files/replace_file.h"
#include "platform/files/testing_support.h"
#include "tools/setup/setup_writer.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"

namespace kalmir {
namespace {

using namespace tv::literals;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

std::string BookRecord(std::string_view phone, std::string_view comment) {
  TBookRec rec;
  rec.Phone.Assign(phone);
  rec.Comment.Assign(comment);
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

std::string CallLog(std::initializer_list<std::string_view> numbers) {
  std::string bytes = FreshCallLogBytes();
  for (std::string_view n : numbers) {
    const TCallRecord rec = MakeCallRecord(n, "1", "05. 3", " 9:05");
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  return bytes;
}

struct PhoneBookApp : testing::TAppTest {
  TBookWindow* Book() const { return static_cast<TBookWindow*>(App->BookWindow); }
  TCallLogView* Log() const { return static_cast<TCallLogWindow*>(App->CallLogWindow)->LogView; }
  void Pump() { tv::RunUntilIdle(*App, *Screen); }
};

TEST_F(PhoneBookApp, TheWindowStandsBesideTheCallLogBehindIt) {
  Start();
  Pump();
  ASSERT_NE(App->BookWindow, nullptr);
  EXPECT_EQ(App->BookWindow->GetBounds(), tv::TRect(20, 1, 73, 22));
  EXPECT_EQ(App->BookWindow->Title, std::string("Записная книжка"_cp));
  EXPECT_EQ(App->BookWindow->Number, 2);
  EXPECT_EQ(App->Folder.Book.Name, "KALMIR.BOO");
  // Inserted first: behind the call log window, which is selected.
  EXPECT_LT(tv::Desktop->IndexOf(App->BookWindow), tv::Desktop->IndexOf(App->CallLogWindow));
  EXPECT_TRUE(App->CallLogWindow->GetState(tv::sfSelected));
  EXPECT_EQ(Log()->BookView, Book()->BookView);
  // Its bottom rows show below the call log window: the frame's corners at screen row 22.
  EXPECT_EQ(Screen->CharAt(20, 22), 0xC0);  // └ of the passive frame
  EXPECT_EQ(Screen->CharAt(72, 22), 0xD9);  // ┘
  EXPECT_EQ(Screen->AttrAt(40, 22), 0x30);  // in the desktop's colour

  Screen->InjectKey(tv::kbAlt2);
  Pump();
  EXPECT_TRUE(App->BookWindow->GetState(tv::sfSelected));
  EXPECT_EQ(Screen->Text(21, 3, 34), " Телефон │              Примечание");
}

TEST_F(PhoneBookApp, TheCallLogShowsThePhoneBookCommentOfEachCall) {
  WriteFileBytes("KALMIR.BOO", FreshBookBytes() + BookRecord("5000001", "Петров"_cp));
  WriteFileBytes("KALMIR.OPS", CallLog({"5000001", "5000002"}));
  Start();
  Pump();
  // Call log rows from screen row 4 (window at desktop row 0, two header rows).
  EXPECT_NE(Screen->RowText(4).find("│ Петров "), std::string::npos) << Screen->Dump();
  EXPECT_EQ(Screen->RowText(5).find("Петров"), std::string::npos);
}

TEST_F(PhoneBookApp, MarkedCallsMoveIntoThePhoneBookAndTheCallLogShowsTheirComments) {
  WriteFileBytes("KALMIR.OPS", CallLog({"5000001", "5000002"}));
  auto& settings = Settings;
  Start();
  settings.Options = kOptionAskComment;
  Pump();
  // Cursor on the first call (screen row 4), mark it with the mouse, send it with Alt-S
  // and type a comment into the prompt.
  Screen->InjectClick(10, 4, tv::mbLeftButton);
  Screen->InjectKey(tv::kbAltS);
  Screen->InjectKey(tv::kbTab);
  Screen->InjectKey(tv::kbTab);
  Screen->InjectText("Иванов"_cp);
  Screen->InjectKey(tv::kbEnter);
  Pump();
  int at;
  ASSERT_TRUE(Book()->BookView->Book->Search("5000001", at));
  EXPECT_EQ(Book()->BookView->Book->GetField(at, 1), std::string("Иванов"_cp));
  EXPECT_FALSE(MarksPresent);
  EXPECT_TRUE(BookModified);
  EXPECT_NE(Screen->RowText(4).find("│ Иванов "), std::string::npos) << Screen->Dump();
}

// Alt-S after a left press, and a double click: either way the call log shows no mark
// afterwards and the transfer command is off again.
TEST_F(PhoneBookApp, AfterATransferNoRowIsMarkedAndTransferIsOff) {
  WriteFileBytes("KALMIR.OPS", CallLog({"5000001", "5000002"}));
  Start();
  Pump();
  const auto rowColours = [&](int y) {
    return std::vector<uint8_t>{Screen->AttrAt(1, y), Screen->AttrAt(40, y), Screen->AttrAt(78, y)};
  };
  const std::vector<uint8_t> normal(3, 0x1E), marked(3, 0x71);
  Screen->InjectClick(10, 4, tv::mbLeftButton);
  Pump();
  ASSERT_EQ(rowColours(4), marked);
  ASSERT_TRUE(tv::TView::CommandEnabled(cmTransfer));
  Screen->InjectKey(tv::kbAltS);
  Pump();
  EXPECT_EQ(rowColours(4), normal);
  EXPECT_FALSE(MarksPresent);
  EXPECT_FALSE(tv::TView::CommandEnabled(cmTransfer));

  Screen->InjectClick(10, 5, tv::mbLeftButton, /*dbl=*/true);
  Pump();
  int at;
  EXPECT_TRUE(Book()->BookView->Book->Search("5000002", at));
  EXPECT_EQ(rowColours(5), normal);
  EXPECT_FALSE(MarksPresent);
  EXPECT_FALSE(tv::TView::CommandEnabled(cmTransfer));
}

TEST_F(PhoneBookApp, F2SavesThePhoneBookEvenUnchanged) {
  WriteFileBytes("KALMIR.BOO", BookRecord("5000009", "b") + FreshBookBytes());
  Start();
  Screen->InjectKey(tv::kbF2);
  Pump();
  // Written back sorted: the two leading entries first.
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes() + BookRecord("5000009", "b"));
  EXPECT_FALSE(BookModified);
}

TEST_F(PhoneBookApp, AFailedSaveLeavesThePhoneBookAndItsFileAsTheyWere) {
  Start();
  Pump();
  Book()->BookView->Book->Insert(new TBookEntry("5000005", "x"));
  BookModified = true;
  App->Folder.Book.Name = "missing-folder/KALMIR.BOO";
  std::string seen;
  Screen->OnStarved = [&] {
    if (!seen.empty()) throw tv::TEventsExhausted();
    App->Present();
    seen = Screen->Dump();
    Screen->InjectKey(tv::kbEnter);
  };
  Screen->InjectCommand(tv::cmSave);
  Pump();
  // The box wraps the message after "файл".
  EXPECT_NE(seen.find("Не могу открыть файл"), std::string::npos) << seen;
  EXPECT_NE(seen.find("missing-folder/KALMIR.BOO !!!"), std::string::npos) << seen;
  EXPECT_TRUE(BookModified);
  EXPECT_EQ(Book()->BookView->Book->Count(), 3);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes());
  // Once the name works again, the same phone book is saved.
  App->Folder.Book.Name = "KALMIR.BOO";
  Screen->InjectCommand(tv::cmSave);
  Pump();
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes() + BookRecord("5000005", "x"));
}

// Another copy of the program saved the phone book after this one loaded it: F2 asks before
// it writes over that; No keeps the other's file and these edits, Yes merges the two, writes
// them and says what the merge did.
TEST_F(PhoneBookApp, ASaveOverAnotherProgramsSaveAsksFirst) {
  Start();
  Pump();
  Book()->BookView->Book->Insert(new TBookEntry("5000005", "mine"));
  BookModified = true;
  const std::string theirs = FreshBookBytes() + BookRecord("5000006", "theirs");
  ASSERT_EQ(platform::ReplaceFile("KALMIR.BOO", theirs).Code, 0);
  std::string asked;
  std::string afterNo;
  std::string told;
  bool modifiedAfterNo = false;
  Screen->InjectKey(tv::kbF2);
  const std::size_t ran = RunSteps({[&] {
                                      asked = Screen->Dump();
                                      Screen->InjectKey(tv::kbAltN);
                                    },
                                    [&] {
                                      afterNo = ReadFileBytes("KALMIR.BOO");
                                      modifiedAfterNo = BookModified;
                                      Screen->InjectKey(tv::kbF2);
                                    },
                                    [&] { Screen->InjectKey(tv::kbAltY); },
                                    [&] {
                                      told = Screen->Dump();
                                      Screen->InjectKey(tv::kbEnter);
                                    },
                                    [&] { Screen->InjectKey(tv::kbAltX); }});
  EXPECT_EQ(ran, 5u) << Screen->Dump();
  EXPECT_NE(asked.find("изменён другой программой"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Объединить"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Confirm"), std::string::npos) << asked;
  EXPECT_EQ(afterNo, theirs);
  EXPECT_TRUE(modifiedAfterNo);
  EXPECT_NE(told.find("добавлено 1"), std::string::npos) << told;
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"),
            FreshBookBytes() + BookRecord("5000005", "mine") + BookRecord("5000006", "theirs"));
  EXPECT_FALSE(BookModified);
}

// Entry i of the phone book on the screen while the book window is in front and unscrolled.
constexpr int kFirstBookRow = 3;

// Another writer replaces the book (by rename, as every save does) while the window is open
// and nothing is unsaved: the window shows the new entries at once, the cursor stays on its
// number wherever that now stands, and the call log's names follow.
TEST_F(PhoneBookApp, ABookAnotherWriterReplacesIsReadAgainWithTheCursorOnItsNumber) {
  WriteFileBytes("KALMIR.BOO", FreshBookBytes() + BookRecord("5000001", "a") +
                                   BookRecord("5000002", "Петров"_cp) + BookRecord("5000003", "c"));
  WriteFileBytes("KALMIR.OPS", CallLog({"5000002", "4000000"}));
  Start();
  Screen->InjectKey(tv::kbAlt2);
  Screen->InjectKey(tv::kbCtrlIns);
  Screen->InjectKey(tv::kbDown);
  Pump();
  ASSERT_EQ(Book()->BookView->Current, 3);
  ASSERT_EQ(Screen->AttrAt(22, kFirstBookRow + 3), TBookView::kCursorAttr);

  ASSERT_EQ(
      platform::ReplaceFile("KALMIR.BOO", FreshBookBytes() + BookRecord("4000000", "Иванов"_cp) +
                                              BookRecord("4500000", "new") +
                                              BookRecord("5000002", "Сидоров"_cp))
          .Code,
      0);
  ASSERT_TRUE(App->EventLoop().RunOnce(0));
  Pump();
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(Book()->BookView->Book->Count(), 5);
  EXPECT_EQ(Book()->BookView->Current, 4);
  EXPECT_EQ(Book()->BookView->CursorPhone(), "5000002");
  EXPECT_NE(Screen->RowText(kFirstBookRow + 2).find("4000000"), std::string::npos)
      << Screen->Dump();
  EXPECT_NE(Screen->RowText(kFirstBookRow + 4).find("Сидоров"), std::string::npos)
      << Screen->Dump();
  EXPECT_EQ(Screen->AttrAt(22, kFirstBookRow + 4), TBookView::kCursorAttr);
  EXPECT_EQ(Screen->AttrAt(22, kFirstBookRow + 3), Screen->AttrAt(22, kFirstBookRow + 2));

  // The call log, in front again, names both calls from the new book.
  Screen->InjectKey(tv::kbAlt1);
  Pump();
  EXPECT_NE(Screen->RowText(4).find("│ Сидоров "), std::string::npos) << Screen->Dump();
  EXPECT_NE(Screen->RowText(5).find("│ Иванов "), std::string::npos) << Screen->Dump();

  // A number that is gone leaves the cursor on the entry now in its place.
  ASSERT_EQ(platform::ReplaceFile("KALMIR.BOO", FreshBookBytes() + BookRecord("4000000", "x") +
                                                    BookRecord("6000000", "y"))
                .Code,
            0);
  ASSERT_TRUE(App->EventLoop().RunOnce(0));
  Pump();
  EXPECT_EQ(Book()->BookView->CursorPhone(), "6000000");
  EXPECT_EQ(Screen->RowText(4).find("Сидоров"), std::string::npos) << Screen->Dump();
  // The cursor is the program's, not the window's: hidden again for the tests after this one.
  Screen->InjectKey(tv::kbAlt2);
  Screen->InjectKey(tv::kbCtrlDel);
  Pump();
  EXPECT_FALSE(BookCursorShown);
}

// With unsaved edits the user is told once, however often the file changes, and nothing of
// either side moves until the save, which merges: their additions, changes and removals come
// in, the user's edits stay.
TEST_F(PhoneBookApp, ABookChangedUnderUnsavedEditsIsToldOnceAndMergedAtTheSave) {
  WriteFileBytes("KALMIR.BOO", FreshBookBytes() + BookRecord("5000001", "gone") +
                                   BookRecord("5000002", "old") + BookRecord("5000003", "mine?"));
  Start();
  Pump();
  int at = 0;
  ASSERT_TRUE(Book()->BookView->Book->Search("5000003", at));
  Book()->BookView->Book->AtDelete(at);
  Book()->BookView->Book->Insert(new TBookEntry("5000003", "mine"));
  Book()->BookView->Book->Insert(new TBookEntry("5000005", "mine"));
  BookModified = true;
  const std::string theirs = FreshBookBytes() + BookRecord("5000002", "new") +
                             BookRecord("5000003", "theirs") + BookRecord("5000006", "theirs");
  ASSERT_EQ(platform::ReplaceFile("KALMIR.BOO", theirs).Code, 0);
  ASSERT_TRUE(App->EventLoop().RunOnce(0));
  std::vector<std::string> screens;
  const std::size_t ran = RunSteps({
      [&] {
        screens.push_back(Screen->Dump());  // the notice
        Screen->InjectKey(tv::kbEnter);
      },
      [&] {
        // Written again: no second notice, and the book in memory is still the user's.
        ASSERT_EQ(platform::ReplaceFile("KALMIR.BOO", theirs + BookRecord("5000007", "again")).Code,
                  0);
        App->EventLoop().RunOnce(0);
      },
      [&] {
        screens.push_back(Screen->Dump());
        Screen->InjectKey(tv::kbF2);
      },
      [&] { Screen->InjectKey(tv::kbAltY); },
      [&] {
        screens.push_back(Screen->Dump());  // what the merge did
        Screen->InjectKey(tv::kbEnter);
      },
      [&] { Screen->InjectKey(tv::kbAltX); },
  });
  ASSERT_EQ(ran, 6u) << Screen->Dump();
  EXPECT_NE(screens[0].find("изменён другой программой"), std::string::npos) << screens[0];
  EXPECT_NE(screens[0].find("несохранённые изменения"), std::string::npos) << screens[0];
  EXPECT_EQ(screens[1].find("изменён"), std::string::npos) << screens[1];
  EXPECT_NE(screens[2].find("добавлено 2, заменено 1, удалено 1, оставлено своих 1"),
            std::string::npos)
      << screens[2];
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"),
            FreshBookBytes() + BookRecord("5000002", "new") + BookRecord("5000003", "mine") +
                BookRecord("5000005", "mine") + BookRecord("5000006", "theirs") +
                BookRecord("5000007", "again"));
  EXPECT_FALSE(BookModified);
}

// A change that comes while a dialog is up waits for it: the record dialog edits the entry
// under the cursor, which must not move under it.
TEST_F(PhoneBookApp, ABookReplacedWhileADialogIsUpIsReadAgainAfterIt) {
  Start();
  Pump();
  Screen->InjectKey(tv::kbAlt2);
  Screen->InjectKey(tv::kbIns);
  std::size_t countInDialog = 0;
  const std::size_t ran = RunSteps({
      [&] {
        ASSERT_EQ(
            platform::ReplaceFile("KALMIR.BOO", FreshBookBytes() + BookRecord("4000000", "x")).Code,
            0);
        App->EventLoop().RunOnce(0);
      },
      [&] {
        countInDialog = static_cast<std::size_t>(Book()->BookView->Book->Count());
        Screen->InjectKey(tv::kbEsc);
      },
      [&] { Screen->InjectKey(tv::kbAltX); },
  });
  EXPECT_EQ(ran, 3u) << Screen->Dump();
  EXPECT_EQ(countInDialog, 2u);
  EXPECT_EQ(Book()->BookView->Book->Count(), 3);
}

// A book the user may read but not write (made so after it was loaded) is no book another
// program changed: F2 says at once that it cannot open it, and the edits stay. Root may write
// any file, so the save runs as another user.
TEST_F(PhoneBookApp, F2OnABookTheUserMayOnlyReadSaysItCannotOpenIt) {
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  const auto r = platform::fixtures::RunInChild([this] {
    Start();
    Pump();
    Book()->BookView->Book->Insert(new TBookEntry("5000005", "mine"));
    BookModified = true;
    if (chmod("KALMIR.BOO", 0444) != 0 || !platform::fixtures::DropRootInChild()) _exit(90);
    std::string seen;
    Screen->OnStarved = [&] {
      if (!seen.empty()) throw tv::TEventsExhausted();
      App->Present();
      seen = Screen->Dump();
      Screen->InjectKey(tv::kbEnter);
    };
    Screen->InjectKey(tv::kbF2);
    Pump();
    std::fputs(seen.c_str(), stdout);
    std::fflush(stdout);
    _exit(BookModified ? 0 : 91);
  });
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_NE(r.Out.find("Не могу открыть файл"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("KALMIR.BOO !!!"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find("изменён"), std::string::npos) << r.Out;
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes());
}

TEST_F(PhoneBookApp, RecordsAreAddedEditedAndDeletedFromTheKeyboard) {
  Start();
  Pump();
  Screen->InjectKey(tv::kbAlt2);
  Screen->InjectKey(tv::kbIns);
  Screen->InjectKey(tv::kbTab);
  Screen->InjectText("2345");
  Screen->InjectKey(tv::kbTab);
  Screen->InjectText("one");
  Screen->InjectKey(tv::kbEnter);
  Pump();
  EXPECT_EQ(Screen->Text(21, 5, 16), " 2345    │ one  ");
  // Edit and delete act on the cursor: shown with Ctrl-Ins, here on the new entry.
  Screen->InjectKey(tv::kbCtrlIns);
  Pump();
  Screen->InjectKey(tv::kbEnter);
  Screen->InjectKey(tv::kbTab);
  Screen->InjectKey(tv::kbTab);
  Screen->InjectText("two");
  Screen->InjectKey(tv::kbEnter);
  Pump();
  EXPECT_EQ(Screen->Text(21, 5, 16), " 2345    │ two  ");
  Screen->InjectKey(tv::kbDel);
  Pump();
  EXPECT_EQ(Book()->BookView->Book->Count(), 2);
  EXPECT_FALSE(BookCursorShown);
}

}  // namespace
}  // namespace kalmir
