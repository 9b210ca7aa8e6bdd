// Quitting with the save prompt, and saving on F2, in the running program.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(QuitAndSaveTest, F2RewritesTheBookEvenWhenNothingChanged) {
  Start();
  ASSERT_FALSE(BookModified);
  Screen->InjectKey(tv::kbF2);
  RunSteps({[&] { Screen->InjectKey(tv::kbAltX); }});
  EXPECT_EQ(ReadFileBytes("KALMIR.BOO"), FreshBookBytes());
}

}  // namespace
}  // namespace kalmir
