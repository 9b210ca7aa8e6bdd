#include "tv/controls/message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tv/controls/testing_dialogs.h"

namespace tv {
namespace {

using namespace tv::literals;
using testing::TDialogFixture;

struct MessageBoxTest : ::testing::Test, TDialogFixture {
  // Desktop 80 x 23: the 40 x 9 box lands at desktop (20, 7), screen (20, 8).
  static constexpr int kLeft = 20;
  static constexpr int kTop = 8;
};

struct AnswerCase {
  const char* Name;
  uint16_t Options;
  std::function<void(TMemoryScreen&)> Inject;
  uint16_t Expected;
};

class Answers : public MessageBoxTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, AreTheCommandOfTheButton) {
  GetParam().Inject(Screen);
  EXPECT_EQ(Modal([&] { return MessageBox("Текст"_cp, GetParam().Options); }, nullptr,
                  [&] { Screen.InjectKey(kbAltX); }),
            GetParam().Expected);
  EXPECT_FALSE(Opened) << Screen.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Answers,
    ::testing::Values(AnswerCase{"EnterPressesOK", mfError | mfOKButton,
                                 [](auto& s) { s.InjectKey(kbEnter); }, cmOK},
                      AnswerCase{"EscCancelsWithoutACancelButton", mfError | mfOKButton,
                                 [](auto& s) { s.InjectKey(kbEsc); }, cmCancel},
                      AnswerCase{"EnterPressesTheFirstButton",
                                 mfInformation | mfYesButton | mfNoButton,
                                 [](auto& s) { s.InjectKey(kbEnter); }, cmYes},
                      AnswerCase{"AltN", mfInformation | mfYesButton | mfNoButton,
                                 [](auto& s) { s.InjectKey(kbAltN); }, cmNo},
                      AnswerCase{"PlainLetter", mfInformation | mfYesButton | mfNoButton,
                                 [](auto& s) { s.InjectText("y"); }, cmYes},
                      AnswerCase{"TabThenEnter", mfInformation | mfYesButton | mfNoButton,
                                 [](auto& s) {
                                   s.InjectKey(kbTab);
                                   s.InjectKey(kbEnter);
                                 },
                                 cmNo},
                      AnswerCase{"EscWithYesNo", mfInformation | mfYesButton | mfNoButton,
                                 [](auto& s) { s.InjectKey(kbEsc); }, cmCancel},
                      AnswerCase{"ClickOnCancel", mfWarning | mfOKCancel,
                                 // OK at 9..18 and Cancel at 21..30 of the box
                                 [](auto& s) { s.InjectClick(20 + 24, 8 + 6); }, cmCancel},
                      AnswerCase{"CloseIcon", mfConfirmation | mfYesNoCancel,
                                 [](auto& s) { s.InjectClick(20 + 3, 8); }, cmCancel}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TitleCase {
  uint16_t Kind;
  const char* Title;
};

class Titles : public MessageBoxTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, FollowTheKind) {
  std::string top;
  Modal([&] { return MessageBox("x", GetParam().Kind | mfOKButton); },
        [&] { top = Screen.Text(kLeft, kTop, 40); });
  const std::string title = std::string(" ") + GetParam().Title + " ";
  EXPECT_NE(top.find(title), std::string::npos) << top;
}

INSTANTIATE_TEST_SUITE_P(Cases, Titles,
                         ::testing::Values(TitleCase{mfWarning, "Warning"},
                                           TitleCase{mfError, "Error"},
                                           TitleCase{mfInformation, "Information"},
                                           TitleCase{mfConfirmation, "Confirm"}));

TEST_F(MessageBoxTest, CentresTheTextAndTheButtons) {
  std::vector<std::string> rows;
  Modal([&] { return MessageBox("Сохранить?"_cp, mfInformation | mfYesButton | mfNoButton); },
        [&] {
          for (int y = 0; y < 9; ++y) rows.push_back(Screen.Text(kLeft, kTop + y, 40));
        });
  ASSERT_EQ(rows.size(), 9u);
  // The text runs over columns 3..37 of the box, the buttons over 9..18 and 21..30.
  EXPECT_EQ(rows[2], "║" + std::string(14, ' ') + "Сохранить?" + std::string(14, ' ') + "║");
  EXPECT_EQ(rows[6],
            "║        "
            "   Yes   ▄  "
            "   No    ▄"
            "        ║");
  EXPECT_EQ(rows[8].substr(0, 3), "╚");
}

TEST_F(MessageBoxTest, InAGivenRectangleOnTheDesktop) {
  std::string top;
  std::string text;
  Modal(
      [&] {
        return MessageBoxRect(TRect(17, 8, 60, 15), "Поле \"Телефон\" должно быть заполнено"_cp,
                              mfError | mfOKButton);
      },
      [&] {
        top = Screen.Text(17, 9, 43);
        text = Screen.Text(20, 11, 38);
      });
  EXPECT_EQ(top.substr(0, 3), "╔");
  EXPECT_NE(top.find(" Error "), std::string::npos) << top;
  EXPECT_EQ(text, " Поле \"Телефон\" должно быть заполнено ");
}

TEST_F(MessageBoxTest, LongTextWraps) {
  std::vector<std::string> rows;
  Modal(
      [&] {
        return MessageBox(
            "Содержимое записной книжки было изменено. Сохранить изменения на диске?"_cp,
            mfInformation | mfYesButton | mfNoButton);
      },
      [&] {
        for (int y = 2; y < 6; ++y) rows.push_back(Screen.Text(kLeft + 3, kTop + y, 35));
      });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_NE(rows[0].find("Содержимое записной книжки было"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("изменено. Сохранить изменения на"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("диске?"), std::string::npos) << rows[2];
}

TEST(MessageBoxWithoutDesktop, AnswersCancel) {
  ASSERT_EQ(Desktop, nullptr);
  EXPECT_EQ(MessageBox("x", mfError | mfOKButton), cmCancel);
}

}  // namespace
}  // namespace tv
