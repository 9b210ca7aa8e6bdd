// Support for the tests of the data commands: a data folder of a fresh installation in the
// test's own temporary folder (settings naming "KALMIR.BOO", a call log of its two leading
// records, a phone book of its two leading entries), ways to fill it, and the command line
// run as the program runs it, in a child process whose output and exit code come back.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange_commands.h"
#include "exchange/exchange_console.h"
#include "models/calllog/call_record.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/testing_book_file.h"
#include "models/settings/settings_file.h"
#include "platform/files/testing_support.h"

namespace kalmir::testing {

using platform::fixtures::ReadFileBytes;
using platform::fixtures::TChildResult;
using platform::fixtures::WriteFileBytes;

// The book of a fresh installation: numbers "" and " " with empty comments.
inline const std::vector<std::pair<std::string, std::string>> kFreshBook = {{"", ""}, {" ", ""}};

class TDataFolderTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    WriteSettingsNaming("KALMIR.BOO");
    WriteLog({});
    WriteBook(kFreshBook);
  }

  static void WriteSettingsNaming(std::string_view book_name, const std::string& folder = ".") {
    TSettingsRec rec{};
    AssignDefaultSettings(rec);
    rec.DefaultBookName[0] = static_cast<uint8_t>(book_name.size());
    for (std::size_t i = 0; i < book_name.size(); ++i)
      rec.DefaultBookName[1 + i] = static_cast<uint8_t>(book_name[i]);
    WriteFileBytes(folder + "/kalmir.cfg",
                   std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
  }

  // The log: its two empty leading records, then calls.
  static void WriteLog(const std::vector<TCallRecord>& calls, const std::string& folder = ".") {
    std::string bytes(2 * sizeof(TCallRecord), '\0');
    for (const TCallRecord& c : calls) bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
    WriteFileBytes(folder + "/KALMIR.OPS", bytes);
  }

  static void WriteBook(const std::vector<std::pair<std::string, std::string>>& entries,
                        const std::string& folder = ".") {
    std::string bytes;
    for (const auto& [phone, comment] : entries) bytes += Rec(phone, comment);
    WriteFileBytes(folder + "/KALMIR.BOO", bytes);
  }

  // "Phone|Comment" of every entry of the folder's book as the program reads it.
  static std::vector<std::string> BookEntries(const std::string& folder = ".") {
    TBookRead outcome;
    std::unique_ptr<TBookCollection> book(
        ReadBookFrom(BoundBookName(folder + "/KALMIR.BOO"), outcome));
    return book ? Entries(*book) : std::vector<std::string>{"(no book)"};
  }
};

// The data commands run from args (the words after "kalmir") in a child process, as the
// program's main runs them: a bad command line is exit 64. before, when given, runs first in
// the child (a lower file size limit, another user, a standard output nobody reads); a before
// that returns false ends the child with exit code 90.
inline TChildResult RunKalmir(std::vector<std::string> args,
                              const std::function<bool()>& before = {}) {
  return platform::fixtures::RunInChild([&args, &before] {
    if (before && !before()) _exit(90);
    CLI::App kalmir("test", "kalmir");
    kalmir.require_subcommand(1);
    std::function<int()> run;
    AddExchangeCommands(kalmir, run);
    std::vector<const char*> argv{"kalmir"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    int code = kExitUsage;
    try {
      kalmir.parse(static_cast<int>(argv.size()), argv.data());
      if (run) code = run();
    } catch (const CLI::ParseError& e) {
      code = kalmir.exit(e) == 0 ? 0 : kExitUsage;
    }
    std::fflush(nullptr);
    _exit(code);
  });
}

}  // namespace kalmir::testing
