#include "views/phonebook/book_load_save.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/phonebook/book_file.h"
#include "models/phonebook/testing_book_file.h"
#include "platform/files/testing_support.h"
#include "tv/core/event.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::RunInChild;
using platform::fixtures::WriteFileBytes;
using testing::FolderListing;
using testing::Rec;

// The phone book's boxes need the application. Every box is answered once it waits for the
// user, with the next key of Answers or else Enter, and what the screen showed then is kept,
// one dump per box.
class TBoxApp {
 public:
  TBoxApp() : Screen(80, 25), App(&Screen) {
    App.InitProgram();
    Screen.StarveLimit = 3;
    Screen.OnStarved = [this] {
      Shown.push_back(Screen.Dump());
      // The corners of (17, 8)-(60, 15) on the desktop, which begins below the top row.
      Corners.push_back({Screen.CharAt(17, 9), Screen.CharAt(59, 15)});
      if (Shown.size() > 5) throw tv::TEventsExhausted();
      uint16_t key = tv::kbEnter;
      if (!Answers.empty()) {
        key = Answers.front();
        Answers.erase(Answers.begin());
      }
      Screen.InjectKey(key);
    };
  }

  tv::TMemoryScreen Screen;
  tv::TProgram App;
  std::vector<std::string> Shown;
  std::vector<std::pair<uint8_t, uint8_t>> Corners;
  std::vector<uint16_t> Answers;
};

class TBookLoadSaveTest : public testing::TBookFolderTest {
 protected:
  std::unique_ptr<TBookCollection> Load() {
    return std::unique_ptr<TBookCollection>(LoadBook(Book));
  }
};

TEST_F(TBookLoadSaveTest, SaveIntoAMissingFolderShowsTheNameAndKeepsBookModified) {
  TBoxApp app;
  Book = TBookFile(BoundBookName("nodir/B"));
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("1", " "));
  EXPECT_FALSE(SaveBook(Book, book));
  EXPECT_TRUE(BookModified);
  ASSERT_EQ(app.Shown.size(), 1u);
  EXPECT_NE(app.Shown[0].find("Не могу открыть файл nodir/B !!!"), std::string::npos)
      << app.Shown[0];
  EXPECT_EQ(app.Corners[0], std::make_pair(uint8_t{0xC9}, uint8_t{0xBC})) << app.Shown[0];
  EXPECT_FALSE(FileExists("nodir"));
}

// A save that fails half-way through (here at a file-size limit) leaves the old file as it
// was, and no temporary file behind.
TEST_F(TBookLoadSaveTest, SaveThatFailsWhileWritingLeavesTheOldFileWhole) {
  const std::string old = Rec("1", "old") + Rec("2", "old");
  WriteFileBytes("KALMIR.BOO", old);
  const auto r = RunInChild([this] {
    TBoxApp app;
    TBookCollection book(0, kBookDelta);
    testing::FillPastTheFileSizeLimit(book);
    const bool saved = SaveBook(Book, book);
    std::_Exit(saved ? 10 : BookModified && app.Shown.size() == 1 ? 0 : 11);
  });
  EXPECT_EQ(r.ExitCode, 0) << "10: saved anyway, 11: not reported or not kept modified";
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), old);
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookLoadSaveTest, MissingPhoneBookIsReportedInABoxAndEndsWithExitCode1) {
  Book = TBookFile(BoundBookName("NOBOOK.BOO"));
  const auto r = RunInChild([this] {
    TBoxApp app;
    app.Screen.OnStarved = [&app] {
      std::fputs(app.Screen.Dump().c_str(), stdout);
      app.Screen.InjectKey(tv::kbEnter);
    };
    delete LoadBook(Book);
  });
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("NOBOOK.BOO !!!"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Не могу открыть файл"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("kalmir setup --repair ."), std::string::npos) << r.Out;
  EXPECT_FALSE(FileExists("NOBOOK.BOO"));
}

TEST_F(TBookLoadSaveTest, MoreRecordsThanThePhoneBookHoldsLoadTheFirstAndSaySoOnce) {
  constexpr int kMost = tv::TCollection::MaxCollectionSize;
  const std::string bytes = testing::OversizedBookBytes(20);
  WriteFileBytes("KALMIR.BOO", bytes);
  TBoxApp app;
  auto book = Load();
  EXPECT_EQ(book->Count(), kMost);
  EXPECT_EQ(book->GetField(kMost - 1, 0), std::to_string(1000000 + kMost - 1));
  ASSERT_EQ(app.Shown.size(), 1u);
  EXPECT_NE(app.Shown[0].find("16380"), std::string::npos) << app.Shown[0];
  EXPECT_NE(app.Shown[0].find("20 записей файла не загружены"), std::string::npos) << app.Shown[0];
}

// A save over a file of which the phone book holds only the first part would lose the rest:
// it asks first; No keeps the file, Yes writes the phone book.
TEST_F(TBookLoadSaveTest, ASaveOverAPartlyLoadedFileAsksFirst) {
  constexpr int kMost = tv::TCollection::MaxCollectionSize;
  const std::string bytes = testing::OversizedBookBytes(20);
  WriteFileBytes("KALMIR.BOO", bytes);
  TBoxApp app;
  auto book = Load();
  app.Answers = {tv::kbAltN};
  EXPECT_FALSE(SaveBook(Book, *book));
  ASSERT_EQ(app.Shown.size(), 2u);
  EXPECT_NE(app.Shown[1].find("загружена не вся: 20 записей"), std::string::npos) << app.Shown[1];
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), bytes);
  EXPECT_TRUE(BookModified);
  EXPECT_TRUE(SaveBook(Book, *book));  // Enter: Yes
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), bytes.substr(0, kMost * 48));
  // The file now holds the whole phone book: the next save asks nothing.
  const std::size_t boxes = app.Shown.size();
  EXPECT_TRUE(SaveBook(Book, *book));
  EXPECT_EQ(app.Shown.size(), boxes);
}

}  // namespace
}  // namespace kalmir
