#include "phonebook/book_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <dirent.h>

#include <csignal>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "phonebook/book_record.h"
#include "platform/testing_support.h"
#include "tv/base/cp866.h"
#include "tv/core/event.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

using namespace tv::literals;
using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::RunInChild;
using platform::fixtures::WriteFileBytes;

std::string Rec(std::string_view phone, std::string_view comment) {
  TBookRec rec;
  rec.Phone.Assign(phone);
  rec.Comment.Assign(comment);
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

std::vector<std::string> Entries(const TBookCollection& book) {
  std::vector<std::string> out;
  for (int i = 0; i < book.Count(); ++i)
    out.push_back(book.GetField(i, 0) + "|" + book.GetField(i, 1));
  return out;
}

std::vector<std::string> FolderListing() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

// The phone book's boxes need the application. Every box is answered with Enter once it
// waits for the user, and what the screen showed then is kept, one dump per box.
class TBoxApp {
 public:
  TBoxApp() : Screen(80, 25), App(&Screen) {
    App.InitProgram();
    Screen.StarveLimit = 3;
    Screen.OnStarved = [this] {
      Shown.push_back(Screen.Dump());
      // The corners of (17, 8)-(60, 15) on the desktop, which begins below the top row.
      Corners.push_back({Screen.CharAt(17, 9), Screen.CharAt(59, 15)});
      Screen.InjectKey(tv::kbEnter);
    };
  }

  tv::TMemoryScreen Screen;
  tv::TProgram App;
  std::vector<std::string> Shown;
  std::vector<std::pair<uint8_t, uint8_t>> Corners;
};

class TBookFileTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    BookFileName = "KALMIR.BOO";
    BookModified = true;
  }

  std::unique_ptr<TBookCollection> Load() { return std::unique_ptr<TBookCollection>(LoadBook()); }
};

TEST_F(TBookFileTest, RecordsInAnyOrderLoadSortedAndSaveInOrder) {
  WriteFileBytes("KALMIR.BOO", Rec("5550002", "b") + Rec("-------", "dash") +
                                   Rec("5550001", "a") + Rec("1234567", " "));
  auto book = Load();
  EXPECT_EQ(Entries(*book), (std::vector<std::string>{"-------|dash", "1234567| ",
                                                      "5550001|a", "5550002|b"}));
  ASSERT_TRUE(SaveBook(*book));
  EXPECT_FALSE(BookModified);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("-------", "dash") + Rec("1234567", " ") +
                                             Rec("5550001", "a") + Rec("5550002", "b"));
}

TEST_F(TBookFileTest, RepeatedNumberKeepsTheFirstRecordAndIsSavedOnce) {
  WriteFileBytes("KALMIR.BOO", Rec("5550001", "first") + Rec("5550001", "second"));
  auto book = Load();
  EXPECT_EQ(Entries(*book), (std::vector<std::string>{"5550001|first"}));
  ASSERT_TRUE(SaveBook(*book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("5550001", "first"));
}

TEST_F(TBookFileTest, EmptyFileLoadsEmptyAndSavesEmpty) {
  WriteFileBytes("KALMIR.BOO", "");
  auto book = Load();
  EXPECT_EQ(book->Count(), 0);
  ASSERT_TRUE(SaveBook(*book));
  EXPECT_TRUE(FileExists("KALMIR.BOO"));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), "");
}

TEST_F(TBookFileTest, TrailingPartialRecordIsDroppedByTheNextSave) {
  WriteFileBytes("KALMIR.BOO", Rec("5550001", "a") + Rec("5550002", "b").substr(0, 20));
  auto book = Load();
  EXPECT_EQ(book->Count(), 1);
  ASSERT_TRUE(SaveBook(*book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("5550001", "a"));
}

TEST_F(TBookFileTest, LengthBytesBeyondTheFieldsAreTakenAsTheirCapacity) {
  std::string rec(48, 'x');
  rec[0] = '\xFF';
  rec[8] = '\x28';  // 40, one beyond the comment's 39
  WriteFileBytes("KALMIR.BOO", rec);
  auto book = Load();
  ASSERT_EQ(book->Count(), 1);
  EXPECT_EQ(book->GetField(0, 0), std::string(7, 'x'));
  EXPECT_EQ(book->GetField(0, 1), std::string(39, 'x'));
}

TEST_F(TBookFileTest, LongNumbersAndCommentsAreCutWhenSaved) {
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("123456789", std::string(45, 'c')));
  ASSERT_TRUE(SaveBook(book));
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("1234567", std::string(39, 'c')));
}

TEST_F(TBookFileTest, SaveKeepsThePermissionsOfTheOldFile) {
  WriteFileBytes("KALMIR.BOO", Rec("1", "old"));
  ASSERT_EQ(chmod("KALMIR.BOO", 0640), 0);
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("2", "new"));
  ASSERT_TRUE(SaveBook(book));
  struct stat st;
  ASSERT_EQ(stat("KALMIR.BOO", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), Rec("2", "new"));
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookFileTest, SaveIntoAMissingFolderShowsTheNameAndKeepsBookModified) {
  TBoxApp app;
  BookFileName = "nodir/B";
  TBookCollection book(0, kBookDelta);
  book.Insert(new TBookEntry("1", " "));
  EXPECT_FALSE(SaveBook(book));
  EXPECT_TRUE(BookModified);
  ASSERT_EQ(app.Shown.size(), 1u);
  EXPECT_NE(app.Shown[0].find("Не могу открыть файл nodir/B !!!"), std::string::npos)
      << app.Shown[0];
  EXPECT_EQ(app.Corners[0], std::make_pair(uint8_t{0xC9}, uint8_t{0xBC})) << app.Shown[0];
  EXPECT_FALSE(FileExists("nodir"));
}

// A save that fails half-way through (here at a file-size limit) leaves the old file as it
// was, and no temporary file behind.
TEST_F(TBookFileTest, SaveThatFailsWhileWritingLeavesTheOldFileWhole) {
  const std::string old = Rec("1", "old") + Rec("2", "old");
  WriteFileBytes("KALMIR.BOO", old);
  const auto r = RunInChild([] {
    TBoxApp app;
    TBookCollection book(0, kBookDelta);
    for (int i = 0; i < 10; ++i) book.Insert(new TBookEntry(std::to_string(i), "new"));
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = SaveBook(book);
    std::_Exit(saved ? 10 : BookModified && app.Shown.size() == 1 ? 0 : 11);
  });
  EXPECT_EQ(r.ExitCode, 0) << "10: saved anyway, 11: not reported or not kept modified";
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), old);
  EXPECT_EQ(FolderListing(), (std::vector<std::string>{"KALMIR.BOO"}));
}

TEST_F(TBookFileTest, MissingPhoneBookIsReportedInABoxAndEndsWithExitCode1) {
  BookFileName = "NOBOOK.BOO";
  const auto r = RunInChild([] {
    TBoxApp app;
    app.Screen.OnStarved = [&app] {
      std::fputs(app.Screen.Dump().c_str(), stdout);
      app.Screen.InjectKey(tv::kbEnter);
    };
    delete LoadBook();
  });
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Out.find("NOBOOK.BOO !!!"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Не могу открыть файл"), std::string::npos) << r.Out;
  EXPECT_FALSE(FileExists("NOBOOK.BOO"));
}

TEST_F(TBookFileTest, MoreRecordsThanThePhoneBookHoldsLoadTheFirstAndSaySoOnce) {
  constexpr int kMost = tv::TCollection::MaxCollectionSize;
  std::string bytes;
  for (int i = 0; i < kMost + 20; ++i) bytes += Rec(std::to_string(1000000 + i), " ");
  WriteFileBytes("KALMIR.BOO", bytes);
  TBoxApp app;
  auto book = Load();
  EXPECT_EQ(book->Count(), kMost);
  EXPECT_EQ(book->GetField(kMost - 1, 0), std::to_string(1000000 + kMost - 1));
  ASSERT_EQ(app.Shown.size(), 1u);
  EXPECT_NE(app.Shown[0].find("16380"), std::string::npos) << app.Shown[0];
}

}  // namespace
}  // namespace kalmir
