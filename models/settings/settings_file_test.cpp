#include "models/settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/testing_shared_folder.h"
#include "platform/files/testing_support.h"
#include "platform/runtime/run_error.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::RunInChild;
using platform::fixtures::WriteFileBytes;

const std::string kCannotOpen = "Не могу открыть файл kalmir.cfg\n";
const std::string kRepairHint = "Недостающие файлы запишет команда: kalmir setup --repair .\n";

// A record whose every byte matters: values outside what the dialog produces, bits above
// bit 1, a 78-character name and a marked byte at offset 85 that no one assigns.
std::string OddRecord() {
  std::string rec(88, '\0');
  const unsigned char head[] = {0x34, 0x12, 0xFC, 0xFF, 0x03, 0x80};
  std::memcpy(rec.data(), head, sizeof head);
  rec[6] = 78;
  for (int i = 0; i < 79; ++i) rec[7 + i] = static_cast<char>(0x80 + i);
  rec[85] = static_cast<char>(0xAB);
  rec[86] = static_cast<char>(0xEF);
  rec[87] = static_cast<char>(0xBE);
  return rec;
}

class TSettingsFileTest : public platform::fixtures::TTempDirTest {
 protected:
  // The console message is checked as UTF-8, whatever locale the tests run in.
  void SetUp() override {
    TTempDirTest::SetUp();
    if (const char* old = std::getenv("LC_ALL")) OldLocale = old;
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    if (OldLocale.empty()) unsetenv("LC_ALL");
    else setenv("LC_ALL", OldLocale.c_str(), 1);
    TTempDirTest::TearDown();
  }
  std::string OldLocale;
};

TEST_F(TSettingsFileTest, RecordGoesThroughReadAndWriteByteForByte) {
  WriteFileBytes("kalmir.cfg", OddRecord());
  OpenSettings();
  LoadSettings();
  EXPECT_EQ(Settings.PortIndex, 0x1234);
  EXPECT_EQ(Settings.RememberFlags, 0xFFFC);
  EXPECT_EQ(Settings.Options, 0x8003);
  EXPECT_EQ(Settings.DefaultBookName[0], 78);
  EXPECT_EQ(Settings.Reserved, 0xBEEF);
  WriteSettings();
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), OddRecord());
}

TEST_F(TSettingsFileTest, OnlyTheFirstRecordIsReadAndOneIsWrittenBack) {
  std::string second(88, 'x');
  WriteFileBytes("kalmir.cfg", OddRecord() + second);
  OpenSettings();
  LoadSettings();
  WriteSettings();
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), OddRecord());
}

TEST_F(TSettingsFileTest, MissingFileIsReportedOnTheConsoleWithExitCode1) {
  const auto r = RunInChild([] { OpenSettings(); });
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kCannotOpen + kRepairHint);
  EXPECT_FALSE(FileExists("kalmir.cfg"));
}

TEST_F(TSettingsFileTest, ReadOnlyFileCannotBeOpened) {
  WriteFileBytes("kalmir.cfg", OddRecord());
  chmod("kalmir.cfg", 0444);
  chmod(Dir.c_str(), 0755);
  const auto r = RunInChild([] {
    if (!platform::fixtures::DropRootInChild()) _exit(99);
    OpenSettings();
  });
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, kCannotOpen);
}

TEST_F(TSettingsFileTest, EmptyFileOpensButItsReadIsTheRunTimeStop) {
  WriteFileBytes("kalmir.cfg", "");
  const auto r = RunInChild([] {
    OpenSettings();
    std::fputs("opened\n", stdout);
    LoadSettings();
  });
  EXPECT_EQ(r.ExitCode, 100);
  EXPECT_EQ(r.Out, "opened\n");
  EXPECT_EQ(r.Err, "Runtime error 100\n");
}

// Saving as an unprivileged user, with the file and its folder set up by root: the save does
// what writing the file would, says how it went, and never ends the program.
struct TSaveCase {
  const char* What;
  mode_t FolderMode;
  mode_t FileMode;
  uid_t FileOwner;
  int Code;
};

class TSettingsSaveAsUser : public TSettingsFileTest,
                            public ::testing::WithParamInterface<TSaveCase> {};

TEST_P(TSettingsSaveAsUser, ReportsInsteadOfEnding) {
  if (geteuid() != 0) GTEST_SKIP() << "sets up files of other owners as root";
  const TSaveCase& c = GetParam();
  WriteFileBytes("kalmir.cfg", OddRecord());
  ASSERT_EQ(chown("kalmir.cfg", c.FileOwner, c.FileOwner), 0);
  ASSERT_EQ(chmod("kalmir.cfg", c.FileMode), 0);
  ASSERT_EQ(chmod(Dir.c_str(), c.FolderMode), 0);
  const auto r = RunInChild([] {
    if (!platform::fixtures::DropRootInChild()) _exit(99);
    AssignDefaultSettings(Settings);
    _exit(WriteSettings());
  });
  chmod(Dir.c_str(), 0755);
  EXPECT_EQ(r.ExitCode, c.Code);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(ReadFileBytes("kalmir.cfg") == OddRecord(), c.Code != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TSettingsSaveAsUser,
    ::testing::Values(TSaveCase{"ReadOnlyFile", 0777, 0444, 65534, 5},
                      TSaveCase{"AnotherOwnersFile", 0777, 0644, 0, 5},
                      TSaveCase{"FolderNotWritable", 0555, 0644, 65534, 0},
                      TSaveCase{"Writable", 0777, 0644, 65534, 0}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(TSettingsFileTest, SaveOnAFullDiskSaysSoAndKeepsTheOldFile) {
  const auto r = RunInChild([] {
    const auto disk = platform::fixtures::SmallDiskInChild();
    if (disk == platform::fixtures::TFullDisk::None) _exit(98);
    WriteFileBytes("kalmir.cfg", OddRecord());
    platform::fixtures::FillDisk(disk, 0);
    AssignDefaultSettings(Settings);
    const int code = WriteSettings();
    _exit(ReadFileBytes("kalmir.cfg") == OddRecord() ? code : 97);
  });
  EXPECT_EQ(r.ExitCode, 101);
  EXPECT_EQ(r.Err, "");
}

// Names in settings that only this user may change may lead anywhere; in settings that a
// member of the group may edit, they are held to the settings' own folder.
TEST_F(TSettingsFileTest, NamesAreBoundToTheFolderOfSettingsOthersMayChange) {
  struct {
    const char* What;
    mode_t Folder, File;
    bool Bound;
  } cases[] = {
      {"the user's own", 0700, 0600, false},
      {"readable by the group", 0750, 0640, false},
      {"writable by the group", 0750, 0660, true},
      {"in a folder the group may write", 02770, 0640, true},
  };
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the folder a group with others in it";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_EQ(mkdir("data", 0700), 0);
    WriteFileBytes("data/kalmir.cfg", OddRecord());
    ASSERT_EQ(chown("data", 0, platform::fixtures::kGroup), 0);
    ASSERT_EQ(chown("data/kalmir.cfg", 0, platform::fixtures::kGroup), 0);
    ASSERT_EQ(chmod("data/kalmir.cfg", c.File), 0);
    ASSERT_EQ(chmod("data", c.Folder), 0);
    EXPECT_EQ(SettingsBound("data/kalmir.cfg"), c.Bound ? "data" : "");
    ASSERT_EQ(unlink("data/kalmir.cfg"), 0);
    ASSERT_EQ(rmdir("data"), 0);
  }
  WriteFileBytes("kalmir.cfg", OddRecord());
  EXPECT_EQ(SettingsBound(), "");
}

TEST_F(TSettingsFileTest, AReaderThatNeverWritesTakesRecordZeroOrSaysWhereItFailed) {
  struct TCase {
    std::string Bytes;  // none: no file
    bool Present;
    TSettingsRead Expected;
  };
  const TCase cases[] = {
      {"", false, {platform::kIoFileNotFound, false}},
      {"", true, {platform::kIoReadError, true}},
      {OddRecord().substr(0, 87), true, {platform::kIoReadError, true}},
      {OddRecord() + "second record", true, {platform::kIoOk, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Bytes.size()) + " bytes");
    std::remove("kalmir.cfg");
    if (c.Present) WriteFileBytes("kalmir.cfg", c.Bytes);
    TSettingsRec rec;
    std::memset(&rec, 0xEE, sizeof rec);
    const TSettingsRead read = ReadSettingsFile("kalmir.cfg", rec);
    EXPECT_EQ(read.Code, c.Expected.Code);
    EXPECT_EQ(read.Opened, c.Expected.Opened);
    const std::string got(reinterpret_cast<const char*>(&rec), sizeof rec);
    EXPECT_EQ(got, read.Code == platform::kIoOk ? OddRecord() : std::string(88, '\xEE'));
  }
  // Reading never needs the right to write.
  WriteFileBytes("kalmir.cfg", OddRecord());
  ASSERT_EQ(chmod("kalmir.cfg", 0400), 0);
  TSettingsRec rec;
  EXPECT_EQ(ReadSettingsFile("kalmir.cfg", rec).Code, platform::kIoOk);
}

// Settings that another member replaced with a link to this user's private file are not
// opened: the program says so as for settings it cannot open.
using TSharedSettingsTest = platform::fixtures::TSharedFolderTest;

TEST_F(TSharedSettingsTest, SettingsThroughAnotherMembersLinkAreNotOpened) {
  using namespace platform::fixtures;
  MakeFile(Notes, OddRecord(), kMemberA, kMemberA, 0600);
  MakeLink(Notes, Shared + "/kalmir.cfg", kMemberB);
  const TChildResult seen = RunAsMember(kMemberA, [this] {
    setenv("LC_ALL", "C.UTF-8", 1);
    if (chdir(Shared.c_str()) != 0) _exit(2);
    OpenSettings();
  });
  EXPECT_EQ(seen.ExitCode, 1);
  EXPECT_EQ(seen.Out, kCannotOpen);
  // Nor by a reader that only reads them (the service, the data commands).
  const TChildResult read = RunAsMember(kMemberA, [this] {
    TSettingsRec rec;
    _exit(ReadSettingsFile(Shared + "/kalmir.cfg", rec).Code);
  });
  EXPECT_EQ(read.ExitCode, platform::kIoAccessDenied);
}

TEST(SettingsDefaultsTest, DefaultsAssignTheDialogsValuesAndOnlyTenNameCharacters) {
  TSettingsRec rec;
  std::memset(&rec, 0xEE, sizeof rec);
  AssignDefaultSettings(rec);
  EXPECT_EQ(rec.PortIndex, 1);
  EXPECT_EQ(rec.RememberFlags, 3);
  EXPECT_EQ(rec.Options, 0);
  EXPECT_EQ(rec.Reserved, 0);
  EXPECT_EQ(DefaultBookNameOf(rec), "KALMIR.BOO");
  for (int i = 11; i < 80; ++i) EXPECT_EQ(rec.DefaultBookName[i], 0xEE) << "name byte " << i;
}

TEST(SettingsDefaultsTest, BookNameLengthIsNotTrustedBeyondTheField) {
  TSettingsRec rec;
  std::memset(&rec, 'n', sizeof rec);
  rec.DefaultBookName[0] = 200;
  EXPECT_EQ(DefaultBookNameOf(rec), std::string(79, 'n'));
}

}  // namespace
}  // namespace kalmir
