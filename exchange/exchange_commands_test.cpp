#include "exchange/exchange_commands.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "exchange/testing_exchange.h"
#include "formats/call_date.h"
#include "platform/runtime/console.h"
#include "platform/runtime/run_error.h"
#include "tv/base/cp866.h"

namespace kalmir {
namespace {

using namespace tv::literals;

std::string S(std::string_view cp866) { return std::string(cp866); }
using testing::kFreshBook;
using testing::ReadFileBytes;
using testing::RunKalmir;
using testing::WriteFileBytes;

ino_t InodeOf(const std::string& name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The entries of a fresh book and then more, as BookEntries gives them.
std::vector<std::string> FreshAnd(std::vector<std::string> more) {
  std::vector<std::string> all{"|", " |"};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

class TExchangeCommandsTest : public testing::TDataFolderTest {};

// --- export calls -----------------------------------------------------------------------

TEST_F(TExchangeCommandsTest, ExportCallsFromRecordTwoOnWithTheBooksNames) {
  WriteLog({MakeCallRecord("1234567", "1", "05. 3", " 9:05"),
            MakeCallRecord("12-4---", "2", "31.12", "23:59"),
            MakeCallRecord("1234   ", "1", "00. 0", " 0:00")});
  WriteBook({{"", ""},
             {" ", ""},
             {"1234   ", S("кто-то"_cp)},
             {"1234567", S("Иванов, Иван \"Ваня\""_cp)}});
  const TLocalDate today = LocalDateOf(std::time(nullptr));
  const auto r = RunKalmir({"export", "calls", "--output", "calls.csv"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  const auto year = [&](int day, int month) {
    return std::to_string(YearOfCall({day, month}, today));
  };
  EXPECT_EQ(ReadFileBytes("calls.csv"),
            "n,number,category,date,time,name,datetime\r\n"
            "1,1234567,1,05. 3, 9:05,\"Иванов, Иван \"\"Ваня\"\"\"," +
                year(5, 3) +
                "-03-05T09:05\r\n"
                "2,12-4---,2,31.12,23:59,," +
                year(31, 12) +
                "-12-31T23:59\r\n"
                "3,1234   ,1,00. 0, 0:00,кто-то,\r\n");
}

TEST_F(TExchangeCommandsTest, ExportCallsSinceADateLeavesOutCallsWithoutOne) {
  WriteLog({MakeCallRecord("1111111", "1", "05. 3", " 9:05"),
            MakeCallRecord("2222222", "1", "00. 0", " 9:05")});
  auto r = RunKalmir({"export", "calls", "--format", "jsonl", "--since", "1900-01-01"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "\"number\":\"1111111\""));
  EXPECT_FALSE(Has(r.Out, "2222222"));
  r = RunKalmir({"export", "calls", "--format", "jsonl", "--since", "9999-01-01"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
}

TEST_F(TExchangeCommandsTest, AnExportCarriesTheLineOfTheFoldersKalmirConf) {
  WriteLog({MakeCallRecord("1234567", "1", "05. 3", " 9:05")});
  struct Case {
    const char* Conf;  // nullptr: no kalmir.conf at all
    mode_t Mode;
    const char* Line;
    const char* Note;  // on Err, or nullptr for none
  } cases[] = {
      {nullptr, 0644, "-", nullptr},
      {"line = dacha\n", 0644, "dacha", nullptr},
      {"ncid = 3333\n", 0644, "-", nullptr},
      // The service's password file is its own business: a reader of the label never opens it.
      {"mqtt = mqtt://localhost\nmqtt_user = u\nmqtt_password_file = /nonexistent/pw\n"
       "line = город\n",
       0600, "город", nullptr},
      {"line = dacha\n", 0664, "-", "kalmir.conf: not used, as its group or others may write"},
      {"line = a*b\n", 0644, "-", "kalmir.conf:1: line: "},
  };
  for (const auto& c : cases) {
    unlink("kalmir.conf");
    if (c.Conf) {
      WriteFileBytes("kalmir.conf", c.Conf);
      chmod("kalmir.conf", c.Mode);
    }
    for (const char* format : {"ncid", "jsonl"}) {
      const auto r = RunKalmir({"export", "calls", "--format", format});
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
      EXPECT_TRUE(Has(r.Out, std::string(format[0] == 'n' ? "*LINE*" : "\"line\":\"") + c.Line +
                                 (format[0] == 'n' ? "*" : "\"")))
          << c.Line << ": " << r.Out;
      if (c.Note)
        EXPECT_TRUE(Has(r.Err, c.Note) && Has(r.Err, "the calls go out on the line -")) << r.Err;
      else
        EXPECT_EQ(r.Err, "");
    }
  }
  // The file of a folder that belongs to someone else (the service's user) is read too.
  if (geteuid() == 0) {
    WriteFileBytes("kalmir.conf", "line = dacha\n");
    chmod("kalmir.conf", 0644);
    ASSERT_EQ(chown("kalmir.conf", 65534, 65534), 0);
    EXPECT_TRUE(Has(RunKalmir({"export", "calls", "--format", "ncid"}).Out, "*LINE*dacha*"));
  }
  WriteFileBytes("kalmir.conf", "line = dacha\n");
  chmod("kalmir.conf", 0666);
  const auto quiet = RunKalmir({"export", "calls", "--format", "ncid", "-q"});
  EXPECT_TRUE(Has(quiet.Out, "*LINE*-*"));
  EXPECT_EQ(quiet.Err, "");
  // The folder's file, not the current folder's.
  mkdir("unit", 0755);
  WriteSettingsNaming("KALMIR.BOO", "unit");
  WriteBook({{"", ""}, {" ", ""}}, "unit");
  WriteLog({MakeCallRecord("1234567", "1", "05. 3", " 9:05")}, "unit");
  WriteFileBytes("unit/kalmir.conf", "line = unit\n");
  chmod("unit/kalmir.conf", 0644);
  EXPECT_TRUE(
      Has(RunKalmir({"export", "calls", "--format", "ncid", "--dir", "unit"}).Out, "*LINE*unit*"));
}

TEST_F(TExchangeCommandsTest, AnExportNeverReplacesAFileOfTheDataFolder) {
  const std::string log = ReadFileBytes("KALMIR.OPS");
  for (const char* name : {"KALMIR.OPS", "./KALMIR.BOO", "kalmir.cfg"}) {
    const auto r = RunKalmir({"export", "calls", "--output", name});
    EXPECT_EQ(r.ExitCode, kExitUsage) << name;
    EXPECT_TRUE(Has(r.Err, "is a file of the data folder")) << r.Err;
  }
  EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), log);
}

// --- export book and the round trip ------------------------------------------------------

TEST_F(TExchangeCommandsTest, AnExportedBookComesBackIntoAFreshBookUnchanged) {
  const std::vector<std::pair<std::string, std::string>> book = {
      {"", ""},
      {" ", ""},
      {"12     ", " "},
      {"12-4---", "x"},
      {"5551234", S("Иванов, Иван \"Ваня\"; \\ нет"_cp)},
      {"P_AH-1 ", std::string(39, 'w')},
  };
  WriteBook(book);
  const std::vector<std::string> entries = BookEntries();
  ASSERT_EQ(entries.size(), 6u);
  for (const char* format : {"csv", "vcard"}) {
    const std::string file = std::string("book.") + format;
    auto r = RunKalmir({"export", "book", "--format", format, "--output", file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    mkdir("copy", 0755);
    WriteSettingsNaming("KALMIR.BOO", "copy");
    WriteBook(kFreshBook, "copy");
    r = RunKalmir({"import", "book", file, "--dir", "copy", "--unit-digits"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_TRUE(Has(r.Out, ": 4 added, 0 kept, 0 replaced, 0 refused")) << r.Out;
    EXPECT_EQ(BookEntries("copy"), entries) << format;
  }
}

TEST_F(TExchangeCommandsTest, ExportBookLeavesOutTheTwoLeadingEntries) {
  WriteBook({{"", ""}, {" ", ""}, {"5551234", S("Петров"_cp)}});
  const auto r = RunKalmir({"export", "book", "--format", "vcard"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Петров\r\nTEL:5551234\r\nEND:VCARD\r\n");
}

// --- import book -------------------------------------------------------------------------

TEST_F(TExchangeCommandsTest, ImportCases) {
  const std::string cp1251Name = "\xC8\xE2\xE0\xED\xEE\xE2";  // "Иванов" in windows-1251
  const struct {
    const char* What;
    std::string File;
    std::vector<std::string> Options;
    int Exit;
    std::vector<std::string> Added;  // beyond the fresh book, "Phone|Comment" in cp866
    const char* Said;                // a part of what the command printed
  } cases[] = {
      {"csv with its header",
       "number,comment\r\n5551234,Иванов\r\n",
       {},
       0,
       {"5551234|" + S("Иванов"_cp)},
       "1 added, 0 kept, 0 replaced, 0 refused"},
      {"csv without a header",
       "5551234,Иванов\n12,\n",
       {},
       0,
       {"12     | ", "5551234|" + S("Иванов"_cp)},
       "2 added"},
      {"quoted commas",
       "\"555 12 34\",\"Петров, Пётр\"\n",
       {},
       0,
       {"5551234|" + S("Петров, Пётр"_cp)},
       "1 added"},
      {"the export's columns",
       "n,number,category,date,time,name\r\n1,5551234,1,05. 3, 9:05,Оля\r\n",
       {},
       0,
       {"5551234|" + S("Оля"_cp)},
       "1 added"},
      {"vcard folded lines",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Очень длинное\r\n  имя\r\nTEL:555-1234\r\nEND:VCARD\r\n",
       {},
       0,
       {"5551234|" + S("Очень длинное имя"_cp)},
       "(vCard)"},
      {"several TEL in a card",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Дом\r\nTEL;TYPE=home:111-22-33\r\n"
       "TEL;VALUE=uri:tel:444-55-66\r\nEND:VCARD\r\n",
       {},
       0,
       {"1112233|" + S("Дом"_cp), "4445566|" + S("Дом"_cp)},
       "2 added"},
      {"a vCard's declared charset",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=windows-1251:" + cp1251Name +
           ";\xC8\xE2\xE0\xED\r\nTEL;CELL:5551234\r\nEND:VCARD\r\n",
       {},
       0,
       {"5551234|" + S("Иван Иванов"_cp)},
       "1 added"},
      {"not UTF-8",
       "5551234," + cp1251Name + "\n",
       {},
       kExitDataError,
       {},
       "line 1: not UTF-8 text"},
      {"its charset named",
       "5551234," + cp1251Name + "\n",
       {"--charset", "windows-1251"},
       0,
       {"5551234|" + S("Иванов"_cp)},
       "1 added"},
      {"not text",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       {},
       kExitDataError,
       {},
       "not a text file"},
      {"a country code",
       "+7 495 123-45-67,Москва\n",
       {},
       0,
       {},
       "line 1: the number \"+7 495 123-45-67\" has 11 digits; the phone book holds at most 7"},
      {"a country code cut",
       "+7 495 123-45-67,Москва\n",
       {"--last7"},
       0,
       {"1234567|" + S("Москва"_cp)},
       "1 added"},
      {"a comment too long",
       "5551234," + std::string(40, 'z') + "\n",
       {},
       0,
       {},
       "is 40 characters long; the phone book holds at most 39"},
      {"a comment cut",
       "5551234," + std::string(40, 'z') + "\n",
       {"--truncate"},
       0,
       {"5551234|" + std::string(39, 'z')},
       "1 added"},
      {"a character cp866 lacks", "5551234,Grüße €\n", {}, 0, {}, "U+00FC"},
      {"characters cp866 lacks replaced",
       "5551234,Grüße €\n",
       {"--replace-unknown-chars"},
       0,
       {"5551234|Gr??e ?"},
       "Lines whose comment took \"?\" for characters code page 866 lacks: 1."},
      {"an unclosed quote",
       "5551234,ok\n\"5551235,broken\n",
       {},
       kExitDataError,
       {},
       "nothing imported"},
      {"the unit's digits",
       "number,comment\r\n12-4---,x\r\n",
       {"--unit-digits"},
       0,
       {"12-4---|x"},
       "1 added"},
      {"the unit's digits not asked for",
       "number,comment\r\n12-4---,x\r\n",
       {},
       0,
       {"124    |x"},
       "--unit-digits keeps it"},
  };
  for (const auto& c : cases) {
    WriteBook(kFreshBook);
    WriteFileBytes("in.txt", c.File);
    std::vector<std::string> args{"import", "book", "in.txt"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const auto r = RunKalmir(args);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.What << "\n" << r.Out << r.Err;
    EXPECT_EQ(BookEntries(), FreshAnd(c.Added)) << c.What;
    EXPECT_TRUE(Has(r.Out + r.Err, c.Said)) << c.What << "\n" << r.Out << r.Err;
  }
}

TEST_F(TExchangeCommandsTest, MergeReplaceAndDryRun) {
  WriteBook({{"", ""}, {" ", ""}, {"5551234", "old"}});
  WriteFileBytes("in.csv", "5551234,new\n7654321,added\n");
  const ino_t before = InodeOf("KALMIR.BOO");
  const std::string bytes = ReadFileBytes("KALMIR.BOO");

  auto r = RunKalmir({"import", "book", "in.csv", "--replace", "--dry-run"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "1 added, 0 kept, 1 replaced, 0 refused")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "Dry run: nothing was written.")) << r.Out;
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), bytes);
  EXPECT_EQ(InodeOf("KALMIR.BOO"), before);

  r = RunKalmir({"import", "book", "in.csv"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "1 added, 1 kept, 0 replaced, 0 refused")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "1 numbers the phone book holds already kept their comments")) << r.Out;
  EXPECT_EQ(BookEntries(), FreshAnd({"5551234|old", "7654321|added"}));

  // Nothing new: the file is not written at all.
  const ino_t written = InodeOf("KALMIR.BOO");
  r = RunKalmir({"import", "book", "in.csv"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "Nothing changed: the phone book was not written.")) << r.Out;
  EXPECT_EQ(InodeOf("KALMIR.BOO"), written);

  r = RunKalmir({"import", "book", "in.csv", "--replace"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "0 added, 1 kept, 1 replaced, 0 refused")) << r.Out;
  EXPECT_EQ(BookEntries(), FreshAnd({"5551234|new", "7654321|added"}));
}

TEST_F(TExchangeCommandsTest, AFullBookRefusesTheRestAndSaysWhich) {
  std::vector<std::pair<std::string, std::string>> full(kFreshBook);
  for (int i = 0; full.size() < 16380; ++i) full.push_back({std::to_string(2000000 + i), "x"});
  WriteBook(full);
  WriteFileBytes("in.csv", "9000001,a\n2000000,replaced\n9000002,b\n");
  const auto r = RunKalmir({"import", "book", "in.csv", "--replace"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "0 added, 0 kept, 1 replaced, 2 refused")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "  line 1: \"9000001\" not added: the phone book is full")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "  line 3: \"9000002\" not added")) << r.Out;
  const auto entries = BookEntries();
  EXPECT_EQ(entries.size(), 16380u);
  EXPECT_EQ(entries[2], "2000000|replaced");
}

TEST_F(TExchangeCommandsTest, ABookLargerThanThePhoneBookTakesIsNotWrittenBack) {
  std::vector<std::pair<std::string, std::string>> over(kFreshBook);
  for (int i = 0; over.size() < 16381; ++i) over.push_back({std::to_string(2000000 + i), "x"});
  WriteBook(over);
  const std::string bytes = ReadFileBytes("KALMIR.BOO");
  WriteFileBytes("in.csv", "9000001,a\n");
  const auto r = RunKalmir({"import", "book", "in.csv"});
  EXPECT_EQ(r.ExitCode, kExitDataError);
  EXPECT_TRUE(Has(r.Err, "holds more than 16380 numbers")) << r.Err;
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), bytes);

  // An export says it knows only the part.
  const auto exported = RunKalmir({"export", "book"});
  EXPECT_EQ(exported.ExitCode, 0);
  EXPECT_TRUE(Has(exported.Err, "only the first 16380 of them are known here")) << exported.Err;
  EXPECT_EQ(std::count(exported.Out.begin(), exported.Out.end(), '\n'), 1 + 16378);
}

TEST_F(TExchangeCommandsTest, AnEntryThatWouldBeHiddenIsNamed) {
  WriteBook({});
  WriteFileBytes("in.csv", "5551234,a\n");
  const auto r = RunKalmir({"import", "book", "in.csv"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "Line 1 became one of the phone book's first two entries")) << r.Out;
}

// Standard output a pipe whose reader has gone.
bool NobodyReads() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  close(fds[0]);
  return dup2(fds[1], STDOUT_FILENO) == STDOUT_FILENO;
}

// No file of the child grows past 100 bytes, and one that would is a failed write, as the
// program's main has it.
bool SmallFileSizeLimit() {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100, 100};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The summary comes once the book is written: a book that cannot be written is never reported
// as added to, and a summary that cannot be written is never taken for a failed import.
TEST_F(TExchangeCommandsTest, TheSummaryComesAfterTheWriteAndNamesWhatHappened) {
  const struct {
    const char* What;
    std::vector<std::string> Options;
    bool (*Before)();
    int Exit;
    bool Written;
    const char* Out;  // a part of it; "" for nothing at all
    const char* Err;  // a part of it
  } cases[] = {
      {"written and summed up", {}, nullptr, 0, true, "2 added, 0 kept", ""},
      {"nobody reads the summary",
       {},
       NobodyReads,
       0,
       true,
       "",
       "cannot write the summary to standard output (its reader has gone); the phone book was "
       "written"},
      {"nobody reads a dry run",
       {"--dry-run"},
       NobodyReads,
       platform::kIoWriteError,
       false,
       "",
       "(its reader has gone); the phone book was not written"},
      {"the book cannot be written",
       {},
       SmallFileSizeLimit,
       platform::kExitFileMissing,
       false,
       "",
       "cannot write the phone book KALMIR.BOO; it is as it was"},
  };
  WriteFileBytes("in.csv", "5551234,a\n5551235,b\n");
  for (const auto& c : cases) {
    WriteBook(kFreshBook);
    const std::string before = ReadFileBytes("KALMIR.BOO");
    std::vector<std::string> args{"import", "book", "in.csv"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const auto r = RunKalmir(args, c.Before ? std::function<bool()>(c.Before) : nullptr);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.What << "\n" << r.Out << r.Err;
    EXPECT_EQ(ReadFileBytes("KALMIR.BOO") != before, c.Written) << c.What;
    if (*c.Out) {
      EXPECT_TRUE(Has(r.Out, c.Out)) << c.What << "\n" << r.Out;
    } else {
      EXPECT_EQ(r.Out, "") << c.What;
    }
    EXPECT_TRUE(Has(r.Err, c.Err)) << c.What << "\n" << r.Err;
    EXPECT_EQ(testing::FolderListing().size(), 4u) << c.What;  // no temporary file left
  }
}

// A book the user may read but not write is exported and counted; an import, which would
// write it, says it cannot open it. Root may write any file: the commands run as another user.
TEST_F(TExchangeCommandsTest, ABookTheUserMayOnlyReadIsExportedButNotImportedInto) {
  WriteLog({MakeCallRecord("1234567", "1", "05. 3", " 9:05")});
  WriteBook({{"", ""}, {" ", ""}, {"1234567", "x"}});
  WriteFileBytes("in.csv", "5551234,a\n");
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod("KALMIR.BOO", 0444), 0);
  const struct {
    std::vector<std::string> Args;
    int Exit;
    const char* Said;  // on standard output, or on standard error when it fails
  } cases[] = {
      {{"export", "book"}, 0, "1234567,x"},
      {{"export", "calls"}, 0, "1,1234567,1,05. 3, 9:05,x"},
      {{"stats", "--format", "csv"}, 0, "top,1234567,1,x"},
      {{"import", "book", "in.csv"}, platform::kExitFileMissing, "cannot open the phone book"},
  };
  for (const auto& c : cases) {
    const auto r = RunKalmir(c.Args, platform::fixtures::DropRootInChild);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.Args[0] << "\n" << r.Err;
    EXPECT_TRUE(Has(c.Exit == 0 ? r.Out : r.Err, c.Said)) << c.Args[0] << "\n" << r.Out << r.Err;
  }
}

// --- the command line and its failures -------------------------------------------------

TEST_F(TExchangeCommandsTest, FailuresAndTheirExitCodes) {
  WriteFileBytes("in.csv", "5551234,a\n");
  mkdir("empty", 0755);
  mkdir("my calls", 0755);
  const struct {
    std::vector<std::string> Args;
    int Exit;
    const char* Said;  // on standard error
  } cases[] = {
      {{"export", "calls", "--format", "xml"}, kExitUsage, "--format"},
      {{"export", "calls", "--since", "2025-13-01"}, kExitUsage, "--since"},
      {{"stats", "--plot", "stats.png"}, kExitUsage, "PNG is not drawn"},
      {{"stats", "--plot", "stats.txt"}, kExitUsage, "ends in .svg"},
      {{"export"}, kExitUsage, ""},
      {{"import", "book"}, kExitUsage, "FILE"},
      {{"export", "calls", "--dir", "nowhere"}, 1, "cannot open nowhere/kalmir.cfg"},
      {{"stats", "--dir", "nowhere"},
       1,
       "cannot open nowhere/kalmir.cfg: there is no folder nowhere; kalmir setup nowhere makes a "
       "data folder there"},
      {{"export", "book", "--dir", "empty"},
       1,
       "empty is no data folder: kalmir setup empty makes one, kalmir setup --repair empty writes "
       "the missing files of one"},
      {{"import", "book", "in.csv", "--dir", "my calls"}, 1, "kalmir setup --repair 'my calls'"},
      {{"export", "calls", "-q", "--dir", "nowhere"}, 1, "cannot open nowhere/kalmir.cfg"},
      {{"import", "book", "missing.csv"}, 1, "cannot open missing.csv: no such file"},
      {{"import", "book", "."}, 1, "cannot open ."},
      {{"export", "book", "--output", "nowhere/book.csv"}, 1, "cannot write nowhere/book.csv"},
  };
  for (const auto& c : cases) {
    const auto r = RunKalmir(c.Args);
    EXPECT_EQ(r.ExitCode, c.Exit) << c.Args[0] << " " << r.Err;
    EXPECT_TRUE(Has(r.Err, c.Said)) << r.Err;
  }
  std::remove("KALMIR.OPS");
  auto r = RunKalmir({"export", "calls"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Has(r.Err, "cannot open KALMIR.OPS")) << r.Err;
  WriteSettingsNaming("GONE.BOO");
  r = RunKalmir({"export", "book"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_TRUE(Has(r.Err, "cannot open the phone book GONE.BOO")) << r.Err;
}

TEST_F(TExchangeCommandsTest, TheDataFolderIsDirElseKalmirDirElseTheCurrentOne) {
  for (const char* folder : {"a", "b"}) {
    mkdir(folder, 0755);
    WriteSettingsNaming("KALMIR.BOO", folder);
    WriteBook({{"", ""}, {" ", ""}, {"1111111", folder}}, folder);
  }
  WriteBook({{"", ""}, {" ", ""}, {"1111111", "here"}});
  auto exported = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"export", "book"});
    return RunKalmir(args).Out;
  };
  unsetenv("KALMIR_DIR");
  EXPECT_EQ(exported({}), "number,comment\r\n1111111,here\r\n");
  setenv("KALMIR_DIR", "a", 1);
  EXPECT_EQ(exported({}), "number,comment\r\n1111111,a\r\n");
  EXPECT_EQ(exported({"--dir", "b"}), "number,comment\r\n1111111,b\r\n");
  unsetenv("KALMIR_DIR");
}

TEST_F(TExchangeCommandsTest, StatsAsFiguresAndAsAPicture) {
  WriteLog({MakeCallRecord("1234567", "1", "05. 3", " 9:05"),
            MakeCallRecord("1234567", "1", "06. 3", " 9:15"),
            MakeCallRecord("-------", "1", "00. 0", "10:00")});
  WriteBook({{"", ""}, {" ", ""}, {"1234567", S("Иванов"_cp)}});
  auto r = RunKalmir({"stats", "--format", "csv", "--top", "1"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "calls,all,3,\r\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "month,Mar,2,\r\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "hour,09,2,\r\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "identified,none,1,\r\n")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "top,1234567,2,Иванов\r\n")) << r.Out;
  EXPECT_FALSE(Has(r.Out, "top,-------")) << r.Out;

  r = RunKalmir({"stats", "--plot", "stats.svg"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
  // The call of no number made out counts among the calls, not as a number.
  EXPECT_TRUE(Has(ReadFileBytes("stats.svg"), "Звонков: 3, номеров: 1"));
  EXPECT_TRUE(Has(ReadFileBytes("stats.svg"), "с 05.03."));

  r = RunKalmir({"stats", "--plot", "again.svg", "--format", "json"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_TRUE(Has(r.Out, "\"calls\":3")) << r.Out;
  EXPECT_EQ(ReadFileBytes("again.svg"), ReadFileBytes("stats.svg"));
}

// A user outside the folder's group is told which group to join and how, whether the folder
// shuts them out or only its phone book does. Root may open anything: the commands run as a
// user of no account, in no group.
TEST_F(TExchangeCommandsTest, AUserOutsideTheFoldersGroupIsToldWhichGroupToJoin) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a user outside a group";
  constexpr gid_t kGroup = 64000;
  constexpr uid_t kOutsider = 64001;
  ASSERT_EQ(chmod(Dir.c_str(), 0755), 0);
  WriteFileBytes("in.csv", "5551234,a\n");
  for (const char* f : {"shared", "open"}) {
    mkdir(f, 0755);
    WriteSettingsNaming("KALMIR.BOO", f);
    WriteLog({}, f);
    WriteBook(kFreshBook, f);
    for (const char* name : {"", "/kalmir.cfg", "/KALMIR.OPS", "/KALMIR.BOO"}) {
      const std::string path = std::string(f) + name;
      ASSERT_EQ(chown(path.c_str(), 0, kGroup), 0);
      ASSERT_EQ(chmod(path.c_str(), *name ? 0664 : 0775), 0);
    }
  }
  ASSERT_EQ(chmod("shared", 02770), 0);
  const std::string join =
      "it is open to group 64000, which user 64001 is not in; run sudo "
      "usermod -aG 64000 64001, then log in again";
  const struct {
    std::vector<std::string> Args;
    std::string Said;
  } cases[] = {
      {{"export", "book", "--dir", "shared"}, "cannot use the data folder shared: "},
      {{"stats", "-q", "--dir", "shared"}, "cannot use the data folder shared: "},
      {{"import", "book", "in.csv", "--dir", "open"},
       "cannot open the phone book open/KALMIR.BOO (named in open/kalmir.cfg); "},
  };
  const auto outsider = [] {
    return setgroups(0, nullptr) == 0 && setresgid(kOutsider, kOutsider, kOutsider) == 0 &&
           setresuid(kOutsider, kOutsider, kOutsider) == 0;
  };
  for (const auto& c : cases) {
    const auto r = RunKalmir(c.Args, outsider);
    EXPECT_EQ(r.ExitCode, platform::kExitFileMissing) << c.Args[0] << "\n" << r.Err;
    EXPECT_TRUE(
        Has(r.Err, c.Said + (Has(c.Said, "phone book") ? "" : "Permission denied; ") + join))
        << r.Err;
  }
  // What the outsider may read, they read.
  EXPECT_EQ(RunKalmir({"export", "book", "--dir", "open"}, outsider).ExitCode, 0);
}

// -q leaves only the data and the errors: an import no summary, its refused lines on standard
// error; an export and the statistics their data, no note.
TEST_F(TExchangeCommandsTest, QuietKeepsTheDataAndTheErrorsOnly) {
  std::vector<std::pair<std::string, std::string>> over(kFreshBook);
  for (int i = 0; over.size() < 16381; ++i) over.push_back({std::to_string(2000000 + i), "x"});
  mkdir("big", 0755);
  WriteSettingsNaming("KALMIR.BOO", "big");
  WriteLog({MakeCallRecord("2000000", "1", "05. 3", " 9:05")}, "big");
  WriteBook(over, "big");
  WriteFileBytes("in.csv", "5551234,a\n+7 495 123-45-67,b\n5551234,c\n");
  const struct {
    std::vector<std::string> Args;
    std::string Out;  // a part of it, "" for nothing
    std::string Err;  // all of it
  } cases[] = {
      {{"import", "book", "in.csv", "-q"},
       "",
       "kalmir: in.csv: line 2: the number \"+7 495 123-45-67\" has 11 digits; the phone book "
       "holds at most 7\n"},
      {{"import", "book", "in.csv", "--quiet", "--dry-run"},
       "",
       "kalmir: in.csv: line 2: the number \"+7 495 123-45-67\" has 11 digits; the phone book "
       "holds at most 7\n"},
      {{"export", "book", "-q", "--dir", "big"}, "2000000,x", ""},
      {{"export", "calls", "-q", "--dir", "big"}, "1,2000000,1,05. 3, 9:05,x", ""},
      {{"stats", "-q", "--format", "csv", "--dir", "big"}, "top,2000000,1,x", ""},
  };
  for (const auto& c : cases) {
    const auto r = RunKalmir(c.Args);
    EXPECT_EQ(r.ExitCode, 0) << c.Args[0] << "\n" << r.Err;
    if (c.Out.empty()) {
      EXPECT_EQ(r.Out, "") << c.Args[0];
    } else {
      EXPECT_TRUE(Has(r.Out, c.Out)) << c.Args[0] << "\n" << r.Out.substr(0, 200);
    }
    EXPECT_EQ(r.Err, c.Err) << c.Args[0];
  }
  EXPECT_EQ(BookEntries(), FreshAnd({"5551234|a"}));
}

// A number the file holds more than once is listed at each later line, naming the line it
// repeats and what became of it.
TEST_F(TExchangeCommandsTest, RepeatsWithinTheFileAreListedLineByLine) {
  const std::string file =
      "number,comment\n5551234,Иванов\n7654321,old\n5551234,Иванов\n5551234,Петров\n"
      "7654321,new\n";
  const struct {
    const char* What;
    std::vector<std::string> Options;
    std::vector<std::string> Said;
    std::vector<std::string> Added;
  } cases[] = {
      {"first kept",
       {},
       {"2 added, 0 kept, 0 replaced, 0 refused, 3 repeated\n"
        "  line 4: \"5551234\" repeats line 2, with the same comment\n"
        "  line 5: \"5551234\" repeats line 2; the phone book keeps \"Иванов\"\n"
        "  line 6: \"7654321\" repeats line 3; the phone book keeps \"old\"\n",
        "Lines that repeat a number of an earlier line: 3;"},
       {"5551234|" + S("Иванов"_cp), "7654321|old"}},
      {"last taken",
       {"--replace"},
       {"  line 5: \"5551234\" repeats line 2; its comment replaces \"Иванов\"\n",
        "  line 6: \"7654321\" repeats line 3; its comment replaces \"old\"\n"},
       {"5551234|" + S("Петров"_cp), "7654321|new"}},
  };
  for (const auto& c : cases) {
    WriteBook(kFreshBook);
    WriteFileBytes("in.csv", file);
    std::vector<std::string> args{"import", "book", "in.csv"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const auto r = RunKalmir(args);
    EXPECT_EQ(r.ExitCode, 0) << c.What << "\n" << r.Err;
    for (const std::string& said : c.Said) EXPECT_TRUE(Has(r.Out, said)) << c.What << "\n" << r.Out;
    EXPECT_EQ(BookEntries(), FreshAnd(c.Added)) << c.What;
  }

  // A repeat that replaces a number the book held is a change: the book is written.
  WriteBook({{"", ""}, {" ", ""}, {"5551234", "old"}});
  WriteFileBytes("in.csv", "5551234,old\n5551234,new\n");
  const auto r = RunKalmir({"import", "book", "in.csv", "--replace"});
  EXPECT_TRUE(Has(r.Out, "0 added, 1 kept, 0 replaced, 0 refused, 1 repeated")) << r.Out;
  EXPECT_TRUE(Has(r.Out, "The phone book was written.")) << r.Out;
  EXPECT_EQ(BookEntries(), FreshAnd({"5551234|new"}));
}

// Each command's help names its own exit codes, 65 only where an input is refused whole.
TEST_F(TExchangeCommandsTest, EachHelpNamesItsOwnExitCodes) {
  const struct {
    std::vector<std::string> Args;
    bool DataError;
  } cases[] = {
      {{"export", "calls", "--help"}, false}, {{"export", "book", "--help"}, false},
      {{"import", "book", "--help"}, true},   {{"stats", "--help"}, false},
      {{"export", "--help"}, false},          {{"import", "--help"}, true},
  };
  for (const auto& c : cases) {
    const auto r = RunKalmir(c.Args);
    EXPECT_EQ(r.ExitCode, 0) << c.Args[0];
    EXPECT_TRUE(Has(r.Out, "Exit codes: 0 done")) << r.Out;
    EXPECT_TRUE(Has(r.Out, "64 bad command line")) << r.Out;
    EXPECT_EQ(Has(r.Out, "65 "), c.DataError) << r.Out;
    for (const char* other : {"69 ", "78 "}) EXPECT_FALSE(Has(r.Out, other)) << r.Out;
    EXPECT_TRUE(Has(r.Out, "-q,--quiet") || c.Args.size() == 2) << r.Out;
  }
}

}  // namespace
}  // namespace kalmir
