// Quitting with the save prompt, and saving on F2, in the running program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/testing_app.h"
#include "models/phonebook/book_file.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

// The prompt as the box wraps it.
const std::string kPrompt[] = {"Содержимое записной книжки было",
                               "изменено. Сохранить изменения на", "диске?"};

// A fresh phone book followed by a partial record, which loading leaves out: a save gives a
// shorter file, so the tests can tell whether it happened.
std::string BookWithATail() { return FreshBookBytes() + "tail!"; }

class QuitAndSaveTest : public testing::TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    WriteFileBytes("KALMIR.BOO", BookWithATail());
  }
};

TEST_F(QuitAndSaveTest, EscWithAnUnchangedBookQuitsAtOnce) {
  Start();
  Screen->InjectKey(tv::kbEsc);
  EXPECT_EQ(RunSteps({}), 0u) << Screen->Dump();
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), BookWithATail());
}

struct AnswerCase {
  const char* Name;
  uint16_t QuitKey;
  std::function<void(tv::TMemoryScreen&)> Answer;
  bool Saves;
};

class QuitPrompt : public QuitAndSaveTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuitPrompt, AsksOnceAndQuitsWhateverTheAnswer) {
  Start();
  BookModified = true;
  std::string shown;
  Screen->InjectKey(GetParam().QuitKey);
  EXPECT_EQ(RunSteps({[&] {
              shown = Screen->Dump();
              GetParam().Answer(*Screen);
            }}),
            1u)
      << Screen->Dump();
  for (const std::string& line : kPrompt) EXPECT_NE(shown.find(line), std::string::npos) << shown;
  EXPECT_NE(shown.find("Information"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Yes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("No"), std::string::npos) << shown;
  if (GetParam().Saves) {
    EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes());
    EXPECT_FALSE(BookModified);
  } else {
    EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), BookWithATail());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuitPrompt,
    ::testing::Values(
        AnswerCase{"EscThenYes", tv::kbEsc, [](auto& s) { s.InjectKey(tv::kbEnter); }, true},
        AnswerCase{"AltXThenYesByLetter", tv::kbAltX, [](auto& s) { s.InjectKey(tv::kbAltY); },
                   true},
        AnswerCase{"No", tv::kbEsc, [](auto& s) { s.InjectKey(tv::kbAltN); }, false},
        AnswerCase{"EscInTheBox", tv::kbEsc, [](auto& s) { s.InjectKey(tv::kbEsc); }, false},
        AnswerCase{"CloseIcon", tv::kbEsc, [](auto& s) { s.InjectClick(23, 8); }, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Inside an open menu or a dialog, Esc is theirs: it closes them and the program goes on.
class EscInside : public QuitAndSaveTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(EscInside, ClosesOnlyWhatIsOpen) {
  Start();
  BookModified = true;
  std::string open;
  std::string closed;
  Screen->InjectCommand(GetParam());
  const std::size_t ran = RunSteps({[&] {
                                      open = Screen->Dump();
                                      Screen->InjectKey(tv::kbEsc);
                                    },
                                    [&] {
                                      closed = Screen->Dump();
                                      BookModified = false;
                                      Screen->InjectKey(tv::kbEsc);
                                    }});
  EXPECT_EQ(ran, 2u) << Screen->Dump();
  EXPECT_NE(open, closed);
  EXPECT_EQ(closed.find("Information"), std::string::npos) << closed;
}

INSTANTIATE_TEST_SUITE_P(Views, EscInside, ::testing::Values(tv::cmMenu, uint16_t{cmAbout}),
                         [](const auto& info) {
                           return std::string(info.param == tv::cmMenu ? "Menu" : "AboutBox");
                         });

// A Yes whose save fails keeps the program running with its edits: the user can put things
// right and save, or quit and answer No.
TEST_F(QuitAndSaveTest, ASaveThatFailsOnQuitKeepsTheProgramAndItsEdits) {
  WriteSettingsNamingBook("sub/KALMIR.BOO");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFileBytes("sub/KALMIR.BOO", BookWithATail());
  Start();
  BookModified = true;
  // Whoever runs the test, even root, cannot save into a folder that is gone.
  ASSERT_EQ(rename("sub", "away"), 0);
  std::string failed, stayed;
  bool modifiedAfterFailure = false;
  Screen->InjectKey(tv::kbEsc);
  const std::size_t ran = RunSteps({[&] { Screen->InjectKey(tv::kbAltY); },
                                    [&] {
                                      failed = Screen->Dump();
                                      Screen->InjectKey(tv::kbEnter);
                                    },
                                    [&] {
                                      stayed = Screen->Dump();
                                      modifiedAfterFailure = BookModified;
                                      rename("away", "sub");
                                      Screen->InjectKey(tv::kbEsc);
                                    },
                                    [&] { Screen->InjectKey(tv::kbAltY); }});
  EXPECT_EQ(ran, 4u) << Screen->Dump();
  EXPECT_NE(failed.find("Не могу открыть файл sub/KALMIR.BOO"), std::string::npos) << failed;
  EXPECT_NE(stayed.find("Приходящие звонки"), std::string::npos) << stayed;
  EXPECT_EQ(stayed.find("Information"), std::string::npos) << stayed;
  EXPECT_TRUE(modifiedAfterFailure);
  // The second Yes saved, and quit.
  EXPECT_EQ(ReadFileBytes("sub/KALMIR.BOO"), FreshBookBytes());
  EXPECT_FALSE(BookModified);
}

TEST_F(QuitAndSaveTest, F2RewritesTheBookEvenWhenNothingChanged) {
  Start();
  ASSERT_FALSE(BookModified);
  Screen->InjectKey(tv::kbF2);
  RunSteps({[&] { Screen->InjectKey(tv::kbAltX); }});
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes());
}

}  // namespace
}  // namespace kalmir
