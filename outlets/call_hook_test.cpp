#include "outlets/call_hook.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "outlets/testing_outlets.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using platform::fixtures::FileExists;
using platform::fixtures::ReadFileBytes;
using testing::PumpUntil;

class CallHookTest : public platform::fixtures::TTempDirTest {
 protected:
  // Writes an executable shell script; the hook itself is run without a shell, the script's
  // own interpreter is its business.
  std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    const std::string path = Dir + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), mode);
    return path;
  }
  std::unique_ptr<TCallHook> MakeHook(TCallHookOptions options) {
    return std::make_unique<TCallHook>(
        Loop, options, [this](std::string_view line) { Logged.emplace_back(line); });
  }
  int LoggedCount(std::string_view part) const {
    int n = 0;
    for (const auto& line : Logged) n += line.find(part) != std::string::npos;
    return n;
  }
  THookCall Call(std::string name = "Петров") const {
    return {"1234567",
            "3",
            "24.12",
            "10:31",
            std::move(name),
            "HOME",
            "{\"number\":\"1234567\",\"name\":\"Петров\"}",
            false,
            "2025-12-24T10:31"};
  }

  platform::TEventLoop Loop;
  std::vector<std::string> Logged;
};

TEST_F(CallHookTest, TheHookGetsTheCallInItsEnvironmentAndTheJsonOnItsInputUnchanged) {
  const std::string hook =
      Script("hook", "printf '%s' \"$KALMIR_NAME\" > '" + Dir + "/name'\n" +
                         "printf '%s|%s|%s|%s|%s|%s' \"$KALMIR_NUMBER\" \"$KALMIR_CATEGORY\" "
                         "\"$KALMIR_DATE\" \"$KALMIR_TIME\" \"$KALMIR_LINE\" "
                         "\"$KALMIR_DATETIME\" > '" +
                         Dir + "/fields'\n" + "printf '%s %s' \"$0\" \"$#\" > '" + Dir +
                         "/argv'\n" + "cat > '" + Dir + "/stdin'\n" +
                         "echo 'first complaint' >&2\necho 'second complaint' >&2\nexit 3\n");
  auto runner = MakeHook({.Program = hook});
  // Everything a shell would act on, in the one field a caller's phone book controls.
  const std::string hostile = "O'Brien \"Bob\" $(touch " + Dir + "/pwned) `touch " + Dir +
                              "/pwned2`; rm -rf " + Dir + " && echo ${HOME} | tee x\nline two";
  THookCall call = Call(hostile);
  runner->Run(call);
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
  EXPECT_EQ(ReadFileBytes(Dir + "/name"), hostile);
  EXPECT_EQ(ReadFileBytes(Dir + "/fields"), "1234567|3|24.12|10:31|HOME|2025-12-24T10:31");
  EXPECT_EQ(ReadFileBytes(Dir + "/argv"), hook + " 0");
  EXPECT_EQ(ReadFileBytes(Dir + "/stdin"), call.Json);
  EXPECT_FALSE(FileExists(Dir + "/pwned"));
  EXPECT_FALSE(FileExists(Dir + "/pwned2"));
  ASSERT_EQ(Logged.size(), 3u);
  EXPECT_EQ(Logged[0], "on_call: " + hook + " exited with status 3 (call from 1234567)");
  EXPECT_EQ(Logged[1], "on_call: stderr: first complaint");
  EXPECT_EQ(Logged[2], "on_call: stderr: second complaint");
}

TEST_F(CallHookTest, AHookThatOutstaysItsTimeIsKilledWithWhatItStarted) {
  const std::string hook = Script("slow", "sleep 60 &\necho $! > '" + Dir + "/child'\nwait\n");
  auto runner = MakeHook({.Program = hook, .TimeLimit = 300ms});
  runner->Run(Call());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
  EXPECT_EQ(LoggedCount("was killed after the time limit of 300 ms (call from 1234567)"), 1);
  // The sleep it left in the background went with it (its process group got the signal).
  const std::string child = ReadFileBytes(Dir + "/child");
  ASSERT_FALSE(child.empty());
  const std::string stat = "/proc/" + std::to_string(std::stoi(child)) + "/stat";
  EXPECT_TRUE(PumpUntil(
      Loop,
      [&] {
        const std::string text = ReadFileBytes(stat);
        const auto close = text.rfind(')');
        return text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z");
      },
      5s))
      << "the background sleep still runs";
}

TEST_F(CallHookTest, AMissingOrNonExecutableHookIsReportedOnceUntilItCanRunAgain) {
  const std::string path = Dir + "/later";
  auto runner = MakeHook({.Program = path});
  for (int i = 0; i < 3; ++i) runner->Run(Call());
  EXPECT_EQ(Logged, std::vector<std::string>{
                        "on_call: cannot run " + path +
                        ": No such file or directory; calls go without the hook until it can be "
                        "run"});
  Script("later", "exit 0\n", 0644);
  Logged.clear();
  for (int i = 0; i < 3; ++i) runner->Run(Call());
  EXPECT_TRUE(Logged.empty());  // there now, still not executable: no news
  EXPECT_EQ(runner->Running(), 0u);
  chmod(path.c_str(), 0755);
  Logged.clear();
  runner->Run(Call());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
  EXPECT_EQ(Logged,
            (std::vector<std::string>{"on_call: " + path + " can be run again",
                                      "on_call: " + path + " finished (call from 1234567)"}));
}

TEST_F(CallHookTest, AHookThatNeverReadsItsInputCostsNothing) {
  const std::string hook = Script("deaf", "exit 0\n");
  auto runner = MakeHook({.Program = hook});
  THookCall call = Call();
  call.Json = std::string(4 * 1024 * 1024, 'j');  // far more than a socket buffer holds
  runner->Run(call);
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
  EXPECT_EQ(LoggedCount("finished"), 1);  // and this process is still alive: no SIGPIPE
}

TEST_F(CallHookTest, AtMostSoManyRunTheNextWaitAndBeyondThatACallGoesWithoutItsHook) {
  const std::string hook = Script("count", "sleep 0.2\necho x >> '" + Dir + "/runs'\n");
  auto runner = MakeHook({.Program = hook, .MaxRunning = 2, .MaxWaiting = 1});
  const int before = testing::OpenDescriptors();
  for (int i = 0; i < 4; ++i) runner->Run(Call());
  EXPECT_EQ(runner->Running(), 2u);
  EXPECT_EQ(runner->Waiting(), 1u);
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0 && runner->Waiting() == 0; }));
  EXPECT_EQ(LoggedCount("2 hooks running and 1 waiting; no hook for the call from 1234567"), 1);
  EXPECT_EQ(ReadFileBytes(Dir + "/runs"), "x\nx\nx\n");
  EXPECT_EQ(LoggedCount("finished"), 3);
  EXPECT_EQ(testing::OpenDescriptors(), before);
}

// A fetch hands all its calls over in one turn of the loop: those that find the queue full are
// one line, with their count and the first and the last number; the next turn's are another.
TEST_F(CallHookTest, CallsWithoutTheirHookAreOneLineForEachTurnThatHandedThemOver) {
  const std::string hook = Script("slow", "sleep 0.3\n");
  auto runner = MakeHook({.Program = hook, .MaxRunning = 1, .MaxWaiting = 2});
  auto numbered = [this](int k) {
    THookCall call = Call();
    call.Number = std::to_string(1000000 + k);
    return call;
  };
  for (int k = 1; k <= 8; ++k) runner->Run(numbered(k));
  EXPECT_TRUE(Logged.empty()) << "logged before the turn was over";
  Loop.RunOnce(0);
  EXPECT_EQ(Logged, std::vector<std::string>{"on_call: 1 hooks running and 2 waiting; no hook "
                                             "for 5 calls, from 1000004 to 1000008"});
  runner->Run(numbered(9));
  Loop.RunOnce(0);
  EXPECT_EQ(LoggedCount("no hook for the call from 1000009"), 1);
  EXPECT_EQ(Logged.size(), 2u);
}

// One full memory of the unit (99 calls) beyond the hooks running waits, twice over: with the
// default limits a fetch that brings all of it, and another, lose none.
TEST_F(CallHookTest, TheDefaultQueueHoldsTwoFullMemoriesOfTheUnit) {
  const std::string hook = Script("slow", "sleep 5\n");
  auto runner = MakeHook({.Program = hook});
  for (int i = 0; i < 8 + 2 * 99; ++i) runner->Run(Call());
  Loop.RunOnce(0);
  EXPECT_EQ(runner->Running(), 8u);
  EXPECT_EQ(runner->Waiting(), 2u * 99);
  EXPECT_EQ(LoggedCount("no hook"), 0);
}

// KALMIR_LATE says whether the call was made while nobody listened; an owner's own variable of
// that name never reaches the hook.
TEST_F(CallHookTest, KalmirLateIsOneForALateCallAndZeroOtherwise) {
  const std::string hook =
      Script("late", "printf '%s' \"$KALMIR_LATE\" > '" + Dir + "/late.out'\n");
  setenv("KALMIR_LATE", "owner", 1);
  for (const auto& [late, expected] : {std::pair{false, "0"}, std::pair{true, "1"}}) {
    auto runner = MakeHook({.Program = hook});
    THookCall call = Call();
    call.Late = late;
    runner->Run(call);
    ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
    EXPECT_EQ(ReadFileBytes(Dir + "/late.out"), expected) << "late " << late;
  }
  unsetenv("KALMIR_LATE");
}

TEST_F(CallHookTest, WithoutPidfdTheHookIsReapedThroughSigchld) {
  const std::string hook = Script("quick", "echo done >&2\nexit 0\n");
  auto runner = MakeHook({.Program = hook, .ForceSigchld = true});
  for (int i = 0; i < 3; ++i) runner->Run(Call());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
  EXPECT_EQ(LoggedCount("finished (call from 1234567)"), 3);
  EXPECT_EQ(LoggedCount("on_call: stderr: done"), 3);
}

TEST_F(CallHookTest, LongStandardErrorIsCutButReadToTheEnd) {
  // 100 KiB of errors: more than a pipe holds, so a reader that stopped would hang the hook.
  const std::string hook = Script("noisy", "head -c 102400 /dev/zero | tr '\\0' 'e' >&2\nexit 0\n");
  auto runner = MakeHook({.Program = hook, .StderrLimit = 10});
  runner->Run(Call());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return runner->Running() == 0; }));
  EXPECT_EQ(LoggedCount("finished"), 1);
  EXPECT_EQ(LoggedCount("on_call: stderr: eeeeeeeeee"), 1);
  EXPECT_EQ(LoggedCount("on_call: stderr: (102390 more bytes not shown)"), 1);
}

}  // namespace
}  // namespace kalmir
