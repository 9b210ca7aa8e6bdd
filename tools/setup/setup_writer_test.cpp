#include "tools/setup/setup_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

const char* const kAllFiles[] = {"kalmir.cfg", "KALMIR.OPS", "KALMIR.BOO", "KALMIR.HLP"};

class TSetupTest : public platform::fixtures::TTempDirTest {
 protected:
  int SetUp(const std::string& folder, const std::string& help, bool required = false) {
    Out.str("");
    Err.str("");
    return SetUpFolder({folder, help, required}, Out, Err);
  }
  using TTempDirTest::SetUp;
  std::ostringstream Out, Err;
};

TEST_F(TSetupTest, FreshFilesHoldTheDefaultsAndTheLeadingRecords) {
  WriteFileBytes("help.src", std::string("HELP\0\xFF", 6));
  ASSERT_EQ(SetUp("a/b", "help.src"), 0) << Err.str();

  std::string cfg(88, '\0');
  cfg[0] = 1;     // PortIndex 1: COM2
  cfg[2] = 3;     // RememberFlags: both kinds of calls
  cfg[6] = 10;    // "KALMIR.BOO", the rest of the name zero
  cfg.replace(7, 10, "KALMIR.BOO");
  EXPECT_EQ(ReadFileBytes("a/b/kalmir.cfg"), cfg);
  EXPECT_EQ(ReadFileBytes("a/b/KALMIR.OPS"), std::string(44, '\0'));
  std::string book(96, '\0');
  book[48] = 1;
  book[49] = ' ';
  EXPECT_EQ(ReadFileBytes("a/b/KALMIR.BOO"), book);
  EXPECT_EQ(ReadFileBytes("a/b/KALMIR.HLP"), std::string("HELP\0\xFF", 6));
}

TEST_F(TSetupTest, AnyExistingFileStopsItBeforeAnythingIsWritten) {
  WriteFileBytes("help.src", "HELP");
  for (const char* existing : kAllFiles) {
    ASSERT_EQ(system("rm -rf d"), 0);
    ASSERT_EQ(system("mkdir d"), 0);
    WriteFileBytes(std::string("d/") + existing, "keep");
    EXPECT_EQ(SetUp("d", "help.src"), 1) << existing;
    EXPECT_NE(Err.str().find("already exists"), std::string::npos) << existing;
    for (const char* name : kAllFiles) {
      const std::string path = std::string("d/") + name;
      if (name == existing)
        EXPECT_EQ(ReadFileBytes(path), "keep");
      else
        EXPECT_FALSE(FileExists(path)) << name << " written although " << existing << " exists";
    }
  }
}

TEST_F(TSetupTest, MissingDefaultHelpFileIsANoteButAMissingNamedOneAnError) {
  EXPECT_EQ(SetUp("named", "no-such.hlp", /*required=*/true), 1);
  EXPECT_FALSE(FileExists("named"));

  EXPECT_EQ(SetUp("default", "no-such.hlp"), 0);
  EXPECT_TRUE(FileExists("default/KALMIR.BOO"));
  EXPECT_FALSE(FileExists("default/KALMIR.HLP"));
  EXPECT_NE(Out.str().find("no help file"), std::string::npos);
}

// A repair writes what is missing, the phone book under the name the settings give, and
// leaves every file that is there as it is.
struct TRepairCase {
  const char* What;
  std::vector<std::string> There;    // files in the folder before, "keep" in each but the settings
  std::string BookName;              // the phone book the settings name, "" for no settings
  std::vector<std::string> Written;  // files the repair writes
};

class TRepairTest : public TSetupTest, public ::testing::WithParamInterface<TRepairCase> {};

TEST_P(TRepairTest, WritesOnlyWhatIsMissing) {
  const TRepairCase& c = GetParam();
  WriteFileBytes("help.src", "HELP");
  ASSERT_EQ(system("mkdir -p d/books"), 0);
  if (!c.BookName.empty()) {
    std::string cfg = FreshSettingsBytes();
    cfg[6] = static_cast<char>(c.BookName.size());
    cfg.replace(7, c.BookName.size(), c.BookName);
    WriteFileBytes("d/kalmir.cfg", cfg);
  }
  for (const std::string& name : c.There) WriteFileBytes("d/" + name, "keep");
  Out.str("");
  Err.str("");
  ASSERT_EQ(SetUpFolder({"d", "help.src", false, true}, Out, Err), 0) << Err.str();
  for (const std::string& name : c.There) EXPECT_EQ(ReadFileBytes("d/" + name), "keep") << name;
  for (const std::string& name : c.Written) {
    EXPECT_TRUE(FileExists("d/" + name)) << name;
    EXPECT_NE(Out.str().find(name), std::string::npos) << Out.str();
  }
  if (c.Written.empty()) {
    EXPECT_NE(Out.str().find("nothing is missing"), std::string::npos);
  }
  const std::string book = c.BookName.empty() ? "KALMIR.BOO" : c.BookName;
  if (std::find(c.Written.begin(), c.Written.end(), book) != c.Written.end()) {
    EXPECT_EQ(ReadFileBytes("d/" + book), FreshBookBytes());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TRepairTest,
    ::testing::Values(
        TRepairCase{
            "EmptyFolder", {}, "", {"kalmir.cfg", "KALMIR.OPS", "KALMIR.BOO", "KALMIR.HLP"}},
        TRepairCase{
            "OnlyTheLogMissing", {"KALMIR.BOO", "KALMIR.HLP"}, "KALMIR.BOO", {"KALMIR.OPS"}},
        TRepairCase{"TheBookTheSettingsName", {"KALMIR.OPS", "KALMIR.BOO"}, "books/MY.BOO",
                    {"books/MY.BOO", "KALMIR.HLP"}},
        TRepairCase{
            "NothingMissing", {"KALMIR.OPS", "KALMIR.BOO", "KALMIR.HLP"}, "KALMIR.BOO", {}}),
    [](const auto& info) { return std::string(info.param.What); });

TEST_F(TSetupTest, ProgramWritesTheFolderAndRefusesASecondTime) {
  const char* build = std::getenv("KALMIR_BUILD_DIR");
  if (!build) GTEST_SKIP() << "KALMIR_BUILD_DIR is set when ctest runs the suite";
  const std::string exe = std::string(build) + "/kalmir-setup";
  auto run = [&] {
    return platform::fixtures::RunInChild([&] {
      execl(exe.c_str(), exe.c_str(), "demo", static_cast<char*>(nullptr));
      _exit(126);
    });
  };
  const auto first = run();
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_EQ(ReadFileBytes("demo/KALMIR.OPS"), std::string(44, '\0'));
  const auto second = run();
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_NE(second.Err.find("already exists"), std::string::npos);
}

}  // namespace
}  // namespace kalmir
