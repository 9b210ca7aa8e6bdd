#include "models/datafolder/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "models/phonebook/testing_book_file.h"
#include "models/settings/settings_file.h"

namespace kalmir {
namespace {

TSettingsRec Naming(const std::string& book) {
  TSettingsRec rec{};
  rec.DefaultBookName[0] = static_cast<uint8_t>(book.size());
  std::memcpy(rec.DefaultBookName + 1, book.data(), book.size());
  return rec;
}

TEST(TDataFolderTest, TheFilesOfAFolderAndACallLogFromAnother) {
  struct {
    const char *Folder, *LogFolder, *Settings, *CallLog;
  } cases[] = {
      {".", "", "kalmir.cfg", "KALMIR.OPS"},
      {"", "", "kalmir.cfg", "KALMIR.OPS"},
      {"data", "", "data/kalmir.cfg", "data/KALMIR.OPS"},
      {"/srv/kalmir/", "", "/srv/kalmir/kalmir.cfg", "/srv/kalmir/KALMIR.OPS"},
      {"data", "line2", "data/kalmir.cfg", "line2/KALMIR.OPS"},
      {".", "/var/lib/line1", "kalmir.cfg", "/var/lib/line1/KALMIR.OPS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Folder) + " | " + c.LogFolder);
    const TDataFolder folder = DataFolderAt(c.Folder, c.LogFolder);
    EXPECT_EQ(folder.Settings, c.Settings);
    EXPECT_EQ(folder.CallLog, c.CallLog);
    EXPECT_EQ(folder.Book.Name, "");
  }
}

// In a temporary folder of its own, where no settings are.
class TDataFolderBookTest : public testing::TBookFolderTest {};

TEST_F(TDataFolderBookTest, TheBookTheSettingsNameIsInTheFolderUnlessItIsAFullPath) {
  struct {
    const char *Folder, *Named, *Book;
  } cases[] = {
      {".", "KALMIR.BOO", "KALMIR.BOO"},
      {"data", "KALMIR.BOO", "data/KALMIR.BOO"},
      {"data", "books/HOME.BOO", "data/books/HOME.BOO"},
      {"data", "/home/u/HOME.BOO", "/home/u/HOME.BOO"},
  };
  ASSERT_EQ(mkdir("data", 0700), 0);
  for (const char* settings : {"kalmir.cfg", "data/kalmir.cfg"})
    platform::fixtures::WriteFileBytes(settings, std::string(sizeof(TSettingsRec), '\0'));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Folder) + " | " + c.Named);
    TDataFolder folder = DataFolderAt(c.Folder, "elsewhere");
    NameBook(folder, Naming(c.Named));
    EXPECT_EQ(folder.Book.Name, c.Book);
    // Settings nobody else may change put no bound on the name.
    EXPECT_FALSE(folder.Book.Bounded);
  }
}

// A folder anyone may write: whoever changed its settings may not lead this user's reads and
// saves out of it.
TEST_F(TDataFolderBookTest, SettingsOthersMayChangeHoldTheBookInTheirFolder) {
  ASSERT_EQ(mkdir("shared", 0700), 0);
  ASSERT_EQ(chmod("shared", 0777), 0);
  platform::fixtures::WriteFileBytes("shared/kalmir.cfg", std::string(sizeof(TSettingsRec), '\0'));
  platform::fixtures::WriteFileBytes("KALMIR.BOO", FreshBookBytes());
  platform::fixtures::WriteFileBytes("shared/KALMIR.BOO", FreshBookBytes());
  TDataFolder folder = DataFolderAt("shared");
  struct {
    const char* Named;
    TBookRead Outcome;
  } cases[] = {{"../KALMIR.BOO", TBookRead::CannotOpen}, {"KALMIR.BOO", TBookRead::Whole}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Named);
    NameBook(folder, Naming(c.Named));
    EXPECT_EQ(folder.Book.Name, std::string("shared/") + c.Named);
    EXPECT_TRUE(folder.Book.Bounded);
    TBookRead outcome = TBookRead::CannotRead;
    std::unique_ptr<TBookCollection> book(ReadBook(folder.Book, outcome));
    EXPECT_EQ(outcome, c.Outcome);
  }
}

TEST_F(TDataFolderBookTest, NamingAnotherBookForgetsTheFileOfTheFormer) {
  platform::fixtures::WriteFileBytes("KALMIR.BOO", FreshBookBytes());
  platform::fixtures::WriteFileBytes("kalmir.cfg", std::string(sizeof(TSettingsRec), '\0'));
  TDataFolder folder = DataFolderAt(".");
  NameBook(folder, Naming("KALMIR.BOO"));
  TBookRead outcome;
  std::unique_ptr<TBookCollection> book(ReadBook(folder.Book, outcome));
  ASSERT_TRUE(book);
  ASSERT_TRUE(folder.Book.Known.Known);
  NameBook(folder, Naming("KALMIR.BOO"));
  EXPECT_TRUE(folder.Book.Known.Known);
  NameBook(folder, Naming("OTHER.BOO"));
  EXPECT_FALSE(folder.Book.Known.Known);
}

}  // namespace
}  // namespace kalmir
