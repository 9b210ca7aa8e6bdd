// The application's own commands in the running program: help, the About box, the shell
// message, fetching, and the routing of transfer and mask search to their windows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

#include "app/help_command.h"
#include "app/shell_message.h"
#include "app/testing_app.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/window.h"
#include "tv/help/help_file.h"
#include "tv/help/help_window.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

using namespace tv::literals;
using platform::fixtures::WriteFileBytes;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class AppCommandsTest : public testing::TAppTest {
 protected:
  // Runs the steps and quits.
  void Steps(std::vector<std::function<void()>> steps) {
    steps.push_back([this] { Screen->InjectKey(tv::kbAltX); });
    EXPECT_EQ(RunSteps(steps), steps.size()) << Screen->Dump();
  }
  static void WriteHelpFile() {
    std::map<uint16_t, tv::THelpTopic> topics;
    topics[hcCallLogView].AddParagraph(std::string("Тема списка звонков."_cp), true);
    topics[hcFileMenu].AddParagraph(std::string("Тема меню файлов."_cp), true);
    WriteFileBytes("KALMIR.HLP", tv::BuildHelpFile(topics));
  }
  int HelpWindows() const {
    int n = 0;
    for (tv::TView* v : App->Subviews) n += dynamic_cast<tv::THelpWindow*>(v) != nullptr;
    return n;
  }
};

TEST_F(AppCommandsTest, F1ShowsTheTopicOfTheFocusedViewAndEscClosesIt) {
  WriteHelpFile();
  Start();
  std::string shown;
  std::string after;
  Screen->InjectKey(tv::kbF1);
  Steps({[&] {
           shown = Screen->Dump();
           EXPECT_EQ(HelpWindows(), 1);
           Screen->InjectKey(tv::kbEsc);
         },
         [&] {
           after = Screen->Dump();
           EXPECT_EQ(HelpWindows(), 0);
         }});
  EXPECT_NE(shown.find("Тема списка звонков."), std::string::npos) << shown;
  EXPECT_EQ(after.find("Тема списка звонков."), std::string::npos) << after;
  EXPECT_FALSE(HelpActive);
}

TEST_F(AppCommandsTest, F1InTheHelpWindowOpensNoSecondOne) {
  WriteHelpFile();
  Start();
  int windows = -1;
  Screen->InjectKey(tv::kbF1);
  Steps({[&] { Screen->InjectKey(tv::kbF1); },
         [&] {
           windows = HelpWindows();
           Screen->InjectKey(tv::kbEsc);
         },
         [&] { EXPECT_EQ(HelpWindows(), 0); }});
  EXPECT_EQ(windows, 1);
}

TEST_F(AppCommandsTest, F1InAnOpenMenuShowsTheTopicOfTheHighlightedEntry) {
  WriteHelpFile();
  Start();
  std::string shown;
  Screen->InjectKey(tv::kbF10);
  Steps({[&] { Screen->InjectKey(tv::kbF1); },
         [&] {
           shown = Screen->Dump();
           Screen->InjectKey(tv::kbEsc);  // the help window
         },
         [&] { Screen->InjectKey(tv::kbEsc); }});  // the menu
  EXPECT_NE(shown.find("Тема меню файлов."), std::string::npos) << shown;
}

TEST_F(AppCommandsTest, AMissingHelpFileIsReportedOnEveryRequest) {
  Start();
  std::string first;
  std::string second;
  Screen->InjectKey(tv::kbF1);
  Steps({[&] {
           first = Screen->Dump();
           Screen->InjectKey(tv::kbEnter);
         },
         [&] {
           EXPECT_EQ(Count(Screen->Dump(), "Could not open help file."), 0u);
           Screen->InjectKey(tv::kbF1);
         },
         [&] {
           second = Screen->Dump();
           Screen->InjectKey(tv::kbEnter);
         }});
  EXPECT_EQ(Count(first, "Could not open help file."), 1u) << first;
  EXPECT_NE(first.find("Error"), std::string::npos) << first;
  EXPECT_EQ(Count(second, "Could not open help file."), 1u) << second;
  EXPECT_FALSE(HelpActive);
}

// A help file that is a FIFO with nobody writing to it: F1 says it cannot open it, at once,
// instead of waiting for a writer.
TEST_F(AppCommandsTest, AHelpFileThatIsNotAFileIsReportedAtOnce) {
  ASSERT_EQ(mkfifo("KALMIR.HLP", 0600), 0);
  Start();
  std::string shown;
  Screen->InjectKey(tv::kbF1);
  Steps({[&] {
    shown = Screen->Dump();
    Screen->InjectKey(tv::kbEnter);
  }});
  EXPECT_EQ(Count(shown, "Could not open help file."), 1u) << shown;
  EXPECT_FALSE(HelpActive);
}

TEST_F(AppCommandsTest, UpdateCallsFetchesUnlessADownloadIsBeingDecoded) {
  Start();
  std::string shown;
  Screen->InjectCommand(cmUpdateCalls);
  // No line behind the port: the fetch gives up at once with its message.
  Steps({[&] {
    shown = Screen->Dump();
    Screen->InjectKey(tv::kbEnter);
  }});
  EXPECT_NE(shown.find("Ошибка связи с АОНом"), std::string::npos) << shown;

  App->DownloadBusy = true;
  Screen->InjectCommand(cmUpdateCalls);
  Steps({[&] { shown = Screen->Dump(); }});
  EXPECT_EQ(shown.find("Ошибка связи с АОНом"), std::string::npos) << shown;
}

// Stands in for the phone book window: answers the broadcast that finds it and counts the
// transfers it is asked for.
class TTransferTarget : public tv::TWindow {
 public:
  TTransferTarget() : tv::TWindow(tv::TRect(30, 5, 60, 15), "Target", tv::wnNoNumber) {}
  void HandleEvent(tv::TEvent& event) override {
    tv::TWindow::HandleEvent(event);
    if (event.What == tv::evBroadcast && event.Command == cmFindBook) ClearEvent(event);
    if (event.What == tv::evMessage && event.Command == cmDoTransfer) {
      ++Transfers;
      ClearEvent(event);
    }
  }
  int Transfers = 0;
};

TEST_F(AppCommandsTest, TransferIsSentToTheWindowThatAnswersForThePhoneBook) {
  Start();
  auto* target = new TTransferTarget;
  tv::Desktop->Insert(target);
  Screen->InjectCommand(cmTransfer);
  Steps({});
  EXPECT_EQ(target->Transfers, 1);
}

TEST_F(AppCommandsTest, AboutShowsTheVersionAndARightPressClosesIt) {
  Start();
  std::vector<std::string> rows;
  Screen->InjectCommand(cmAbout);
  Steps({[&] {
           for (int y = 6; y <= 18; ++y) rows.push_back(Screen->Text(22, y, 35));
           Screen->InjectClick(5, 20, tv::mbRightButton);  // outside the box
         },
         [&] { EXPECT_EQ(Screen->Dump().find("KALMIR 1.02"), std::string::npos); }});
  const std::vector<std::string> expected = {
      "╔═[■]══════ Обо мне... ═══════════╗", "║                                 ║",
      "║           KALMIR 1.02           ║", "║                                 ║",
      "║  Программа определителя номера  ║", "║                                 ║",
      "║       для работы с АОНом        ║", "║                                 ║",
      "║        Версия для Linux         ║", "║                                 ║",
      "║              OK    ▄            ║", "║            ▀▀▀▀▀▀▀▀▀            ║",
      "╚═════════════════════════════════╝",
  };
  EXPECT_EQ(rows, expected) << Screen->Dump();
}

TEST(ShellMessage, IsABox44ColumnsWideOnAnEightyColumnScreen) {
  const std::vector<std::string> m = ShellMessage();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "\xC9" + std::string(42, '\xCD') + "\xBB" + std::string(36, ' '));
  EXPECT_EQ(m[1], "\xBA" + std::string("Введите команду EXIT для возврата в KALMIR"_cp) + "\xBA" +
                      std::string(36, ' '));
  EXPECT_EQ(m[2], "\xC8" + std::string(42, '\xCD') + "\xBC");
  EXPECT_EQ(m[0].size(), 80u);
  EXPECT_EQ(m[1].size(), 80u);
  EXPECT_EQ(m[2].size(), 44u);
}

TEST_F(AppCommandsTest, TheShellIsPrecededByTheBoxInTheTerminalsCharacterSet) {
  const auto r = platform::fixtures::RunInChild([&] {
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("SHELL", "/bin/true", 1);
    Start();
    Screen->InjectCommand(tv::cmDosShell);
    Screen->InjectKey(tv::kbAltX);
    App->Run();
    App.reset();
    std::fflush(nullptr);
    std::_Exit(0);
  });
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string expected = "╔" +
                               [] {
                                 std::string s;
                                 for (int i = 0; i < 42; ++i) s += "═";
                                 return s;
                               }() +
                               "╗" + std::string(36, ' ') +
                               "║Введите команду EXIT для возврата в KALMIR║";
  EXPECT_EQ(r.Out.substr(0, expected.size()), expected) << r.Out;
  EXPECT_NE(r.Out.find("╝"), std::string::npos) << r.Out;
  EXPECT_EQ(r.Out.find('\n'), std::string::npos) << r.Out;  // no line ends of its own
}

}  // namespace
}  // namespace kalmir
