#include "models/settings/settings_file.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/terminal_restore.h"
#include "platform/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::RunInChild;
using platform::fixtures::WriteFileBytes;

const std::string kCannotOpen = "Не могу открыть файл kalmir.cfg\n";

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
  EXPECT_EQ(r.Out, kCannotOpen);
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

TEST_F(TSettingsFileTest, SaveThatCannotCreateGivesTheTerminalBackThenReports) {
  WriteFileBytes("kalmir.cfg", OddRecord());
  chmod(Dir.c_str(), 0555);  // the folder takes no new file, so no temporary either
  const auto r = RunInChild([] {
    if (!platform::fixtures::DropRootInChild()) _exit(99);
    platform::SetTerminalRestorer([] { std::fputs("terminal restored\n", stdout); });
    WriteSettings();
  });
  chmod(Dir.c_str(), 0755);
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "terminal restored\n" + kCannotOpen);
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), OddRecord());
}

TEST_F(TSettingsFileTest, SaveThatFailsWhileWritingStopsAndKeepsTheOldFile) {
  WriteFileBytes("kalmir.cfg", OddRecord());
  const auto r = RunInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{40, 40};
    setrlimit(RLIMIT_FSIZE, &limit);
    AssignDefaultSettings(Settings);
    WriteSettings();
  });
  EXPECT_EQ(r.ExitCode, 101);
  EXPECT_EQ(r.Err, "Runtime error 101\n");
  EXPECT_EQ(ReadFileBytes("kalmir.cfg"), OddRecord());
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
