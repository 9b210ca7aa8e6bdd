#include "tv/controls/static_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tv/controls/testing_dialogs.h"

namespace tv {
namespace {

using namespace tv::literals;

struct LayoutCase {
  const char* Name;
  std::string Text;
  int Width;
  std::vector<std::string> Rows;
};

class StaticTextLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StaticTextLayout, BreaksCentresAndWraps) {
  EXPECT_EQ(TStaticText::Layout(GetParam().Text, GetParam().Width), GetParam().Rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaticTextLayout,
    ::testing::Values(LayoutCase{"OneLine", "abc", 10, {"abc"}},
                      LayoutCase{"Centred",
                                 "\x03"
                                 "abc",
                                 9,
                                 {"   abc"}},
                      LayoutCase{"LineBreak", "one\rtwo", 10, {"one", "two"}},
                      LayoutCase{"EmptyLinesCount",
                                 "\r\x03"
                                 "ab\r",
                                 6,
                                 {"", "  ab", ""}},
                      LayoutCase{"OnlyLinesWithTheMarkAreCentred",
                                 "\x03"
                                 "ab\rcd",
                                 6,
                                 {"  ab", "cd"}},
                      LayoutCase{
                          "WrapsAtTheLastBlankThatFits", "aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
                      LayoutCase{"BlanksAtTheBreakVanish", "aaa   bbb", 4, {"aaa", "bbb"}},
                      LayoutCase{"ALongWordIsCut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
                      LayoutCase{"WrappedRowsAreCentredEach",
                                 "\x03"
                                 "aaa bbb ccc",
                                 8,
                                 {"aaa bbb", "  ccc"}},
                      LayoutCase{"ThreeIsOnlyAMarkAtTheStart",
                                 "a\x03"
                                 "b",
                                 5,
                                 {"a\x03"
                                  "b"}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct StaticTextTest : ::testing::Test, testing::TDialogFixture {};

TEST_F(StaticTextTest, TheAboutBoxText) {
  auto* d = new TDialog(TRect(0, 0, 35, 13), "Обо мне..."_cp);
  d->Options |= ofCentered;
  auto* text = new TStaticText(TRect(1, 1, 34, 9),
                               "\r\x03KALMIR 1.02\r\r\x03Первая строка\r\r\x03Вторая\r\r"
                               "\x03Третья"_cp);
  d->Insert(text);
  d->Insert(new TButton(TRect(12, 10, 22, 12), "O~K", cmOK, bfDefault));
  std::vector<std::string> rows;
  uint8_t attr = 0;
  Exec(d, [&] {
    for (int y = 0; y < 8; ++y) rows.push_back(Row(text, y));
    attr = Attr(text, 0, 0);
  });
  ASSERT_EQ(rows.size(), 8u);
  const std::string blank(33, ' ');
  EXPECT_EQ(rows[0], blank);
  EXPECT_EQ(rows[1], std::string(11, ' ') + "KALMIR 1.02" + std::string(11, ' '));
  EXPECT_EQ(rows[2], blank);
  EXPECT_EQ(rows[3], std::string(10, ' ') + "Первая строка" + std::string(10, ' '));
  EXPECT_EQ(rows[5], std::string(13, ' ') + "Вторая" + std::string(14, ' '));
  EXPECT_EQ(rows[7], std::string(13, ' ') + "Третья" + std::string(14, ' '));
  EXPECT_EQ(attr, testing::PaletteAttr(37));
  delete d;
}

}  // namespace
}  // namespace tv
