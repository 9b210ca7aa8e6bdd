// A run ended from outside, and the phone book's side file it leaves, in the running program:
// the end comes at the next event fetched, wherever the program is, with 128 + the signal, the
// unsaved phone book in KALMIR.BOO.save and the book untouched; at the next start that file is
// offered, Yes loads it as changed, No keeps it and stops the asking.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "app/testing_app.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_side_file.h"
#include "models/phonebook/testing_book_file.h"
#include "platform/process/process_end.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;
using testing::Rec;

class OutsideEndTest : public testing::TAppTest {
 protected:
  TBookView& BookView() { return *static_cast<TBookWindow*>(App->BookWindow)->BookView; }
  // A change the user has not saved.
  void ChangeBook() {
    BookView().Book->Insert(new TBookEntry("7777777", "unsaved"));
    BookModified = true;
  }
  // Ends the run as a signal would, from inside the modal loop of the About box when asked.
  [[noreturn]] void EndBy(int signal, bool insideABox) {
    platform::CatchEndSignals();
    if (insideABox) Screen->InjectCommand(cmAbout);
    RunSteps({[&] { raise(signal); }, [] {}});
    std::exit(99);  // the run went on
  }
};

TEST_F(OutsideEndTest, ASignalEndsTheRunWithTheUnsavedBookInItsSideFile) {
  const std::string book = ReadFileBytes("KALMIR.BOO");
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    Start();
    ChangeBook();
    EXPECT_EXIT(EndBy(signal, signal == SIGTERM), ::testing::ExitedWithCode(128 + signal), "");
    EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), book);
    EXPECT_EQ(ReadFileBytes("KALMIR.BOO.save"), book + Rec("7777777", "unsaved"));
    App.reset();
    std::remove("KALMIR.BOO.save");
  }
}

TEST_F(OutsideEndTest, NothingUnsavedLeavesNoSideFile) {
  Start();
  EXPECT_EXIT(EndBy(SIGHUP, false), ::testing::ExitedWithCode(129), "");
  EXPECT_FALSE(FileExists("KALMIR.BOO.save"));
}

class SideFileOfferTest : public testing::TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    // The side file of an earlier run, newer than the book.
    const std::string side = ReadFileBytes("KALMIR.BOO") + Rec("7777777", "unsaved");
    WriteFileBytes("KALMIR.BOO.save", side);
    const timespec older[2] = {{1'000'000, 0}, {1'000'000, 0}};
    utimensat(AT_FDCWD, "KALMIR.BOO", older, 0);
  }
  // Starts the program, answering the offer with key; whether it was offered.
  bool StartAnswering(uint16_t key) {
    bool offered = false;
    StartSteps = {[&, key] {
      offered = Screen->Dump().find("KALMIR.BOO.save") != std::string::npos;
      Screen->InjectKey(key);
    }};
    Start();
    StartSteps.clear();
    return offered;
  }
  int Entries() { return static_cast<TBookWindow*>(App->BookWindow)->BookView->Book->Count(); }
};

TEST_F(SideFileOfferTest, YesLoadsItAsAChangedPhoneBook) {
  const std::string book = ReadFileBytes("KALMIR.BOO");
  ASSERT_TRUE(StartAnswering('y'));
  EXPECT_EQ(Entries(), 3);
  EXPECT_TRUE(BookModified);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), book);  // saved only when the user says so
}

TEST_F(SideFileOfferTest, NoKeepsItAndIsNotAskedAgain) {
  ASSERT_TRUE(StartAnswering('n'));
  EXPECT_EQ(Entries(), 2);
  EXPECT_FALSE(BookModified);
  EXPECT_TRUE(FileExists("KALMIR.BOO.save"));
  App.reset();
  // No box this time: a start that met one would fail here.
  Start();
  EXPECT_EQ(Entries(), 2);
}

TEST_F(SideFileOfferTest, NotOfferedOnceTheBookWasSavedSince) {
  const timespec newer[2] = {{2'000'000'000, 0}, {2'000'000'000, 0}};
  utimensat(AT_FDCWD, "KALMIR.BOO", newer, 0);
  Start();
  EXPECT_EQ(Entries(), 2);
}

}  // namespace
}  // namespace kalmir
