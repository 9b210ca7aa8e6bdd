// The program on terminals of every size: whatever sizes the terminal goes through, back at
// 80 x 25 it shows exactly what a fresh start shows; below 80 x 25 it shows one notice with
// the size it has and the size it needs, sets the keys and the mouse aside and goes on with
// its idle pass.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/testing_app.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "models/phonebook/book_record.h"
#include "platform/files/testing_support.h"
#include "tools/setup/setup_writer.h"
#include "tv/core/screen.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;

// Every cell of the screen: text and colour alike.
std::vector<tv::TCell> Cells(const tv::TMemoryScreen& screen) {
  std::vector<tv::TCell> cells;
  for (int y = 0; y < screen.Size().Y; ++y)
    for (int x = 0; x < screen.Size().X; ++x) cells.push_back(screen.CellAt(x, y));
  return cells;
}

class ScreenSizeTest : public testing::TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    // Enough calls and entries that every row of both lists shows something.
    std::string log = FreshCallLogBytes();
    for (int k = 2; k < 60; ++k) {
      const TCallRecord rec = MakeCallRecord(std::to_string(5000000 + k), "1", "05. 3", " 9:05");
      log.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    WriteFileBytes("KALMIR.OPS", log);
    std::string book = FreshBookBytes();
    for (int k = 2; k < 40; ++k) {
      TBookRec rec;
      rec.Phone.Assign(std::to_string(5000000 + k));
      rec.Comment.Assign("c" + std::to_string(k));
      book.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    WriteFileBytes("KALMIR.BOO", book);
  }
  // A start at 80 x 25 with the given window in front; what it shows.
  std::vector<tv::TCell> FreshStart(uint16_t frontKey) {
    Start();
    Screen->InjectKey(frontKey);
    tv::RunUntilIdle(*App, *Screen);
    return Cells(*Screen);
  }
};

struct TSizesCase {
  const char* Name;
  uint16_t FrontKey;  // Alt-1: the call log in front, Alt-2: the phone book
  std::vector<std::pair<int, int>> Sizes;
};

void PrintTo(const TSizesCase& c, std::ostream* os) { *os << c.Name; }

class ScreenSizes : public ScreenSizeTest, public ::testing::WithParamInterface<TSizesCase> {};

TEST_P(ScreenSizes, BackAt80x25TheScreenIsThatOfAFreshStart) {
  const TSizesCase& c = GetParam();
  const std::vector<tv::TCell> fresh = FreshStart(c.FrontKey);
  App.reset();
  Start();
  Screen->InjectKey(c.FrontKey);
  tv::RunUntilIdle(*App, *Screen);
  for (const auto& [w, h] : c.Sizes) {
    Screen->Resize(w, h);
    tv::RunUntilIdle(*App, *Screen);
  }
  Screen->Resize(80, 25);
  tv::RunUntilIdle(*App, *Screen);
  EXPECT_TRUE(Cells(*Screen) == fresh) << Screen->Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ScreenSizes,
    ::testing::Values(
        TSizesCase{"Narrower", tv::kbAlt1, {{40, 25}}},
        TSizesCase{"NarrowerWithTheBookInFront", tv::kbAlt2, {{40, 25}}},
        TSizesCase{"Larger", tv::kbAlt1, {{120, 50}}},
        TSizesCase{"LargerWithTheBookInFront", tv::kbAlt2, {{133, 47}}},
        TSizesCase{"ByOnes", tv::kbAlt1, {{81, 26}, {79, 24}, {81, 25}, {80, 26}}},
        TSizesCase{"UpAndDownInOddSteps", tv::kbAlt2, {{97, 31}, {200, 60}, {83, 29}, {131, 27}}},
        TSizesCase{"WiderButShorter", tv::kbAlt1, {{160, 20}, {100, 40}, {20, 80}}},
        TSizesCase{"Tiny", tv::kbAlt1, {{1, 1}, {10, 3}, {300, 100}, {2, 90}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScreenSizeTest, BelowTheSizeItNeedsOneNoticeSaysWhatItHasAndNeeds) {
  Start();
  std::string notice;
  std::vector<std::string> rows;
  const std::vector<std::function<void()>> steps = {
      [&] { Screen->Resize(60, 20); },
      [&] {
        notice = Screen->Dump();
        for (int y = 0; y < 20; ++y) rows.push_back(Screen->RowText(y));
        // Unseen, a key would act on what the user cannot see: it is set aside.
        Screen->InjectKey(tv::kbAltX);
      },
      [&] {
        Screen->Resize(80, 25);
      },
      [&] { Screen->InjectKey(tv::kbAltX); }};
  EXPECT_EQ(RunSteps(steps), steps.size()) << Screen->Dump();
  // A row of 60 with text in its middle, the odd column to the right.
  auto centred = [](const std::string& text) {
    int chars = 0;
    for (unsigned char ch : text) chars += (ch & 0xC0) != 0x80;
    return std::string(static_cast<std::size_t>((60 - chars) / 2), ' ') + text +
           std::string(static_cast<std::size_t>(60 - chars - (60 - chars) / 2), ' ');
  };
  EXPECT_EQ(rows[8], centred("Окно терминала 60x20 слишком мало:"));
  EXPECT_EQ(rows[9], centred("KALMIR нужно не меньше 80x25."));
  EXPECT_EQ(rows[10], centred("Увеличьте окно."));
  for (int y : {0, 7, 11, 19})
    EXPECT_EQ(rows[static_cast<std::size_t>(y)], std::string(60, ' ')) << y;
  EXPECT_EQ(notice.find("Приходящие звонки"), std::string::npos) << notice;
}

}  // namespace
}  // namespace kalmir
