// The menu tree's hot keys in the running program: a key acts as its command only while the
// command is enabled, and a command that no view of the window in front handles does nothing.
#include "app/menu_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/testing_app.h"
#include "models/calllog/call_record.h"
#include "models/calllog/marked_list.h"
#include "models/phonebook/book_file.h"
#include "platform/files/testing_support.h"
#include "tools/setup/setup_writer.h"

namespace kalmir {
namespace {

// The screen's characters and colours.
std::string Look(const tv::TMemoryScreen& s) {
  std::string look = s.Dump();
  for (int y = 0; y < s.Size().Y; ++y)
    for (int x = 0; x < s.Size().X; ++x) look += static_cast<char>(s.AttrAt(x, y));
  return look;
}

struct KeyCase {
  const char* Name;
  bool BookInFront;
  uint16_t Key;
  bool Acts;  // whether the key has any effect: on the screen, the marks or the phone book
};

class MenuHotKeys : public testing::TAppTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuHotKeys, ActOnlyWhereTheirCommandIsHandled) {
  std::string log = FreshCallLogBytes();
  // Enough calls that the cursor, which shows on the middle row, stands on one.
  for (int i = 0; i < 20; ++i) {
    const TCallRecord rec = MakeCallRecord(std::to_string(5000000 + i), "1", "05. 3", " 9:05");
    log.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  platform::fixtures::WriteFileBytes("KALMIR.OPS", log);
  Start();
  // The call log cursor on a call, so that a mark would have a call to fall on.
  Screen->InjectKey(tv::kbCtrlIns);
  if (GetParam().BookInFront) Screen->InjectKey(tv::kbAlt2);
  tv::RunUntilIdle(*App, *Screen);
  const std::string before = Look(*Screen);

  Screen->InjectKey(GetParam().Key);
  // A dialog that the key opened would wait for an answer: note it, then close it.
  std::string opened;
  Screen->OnStarved = [&] {
    App->Present();
    if (!opened.empty()) throw tv::TEventsExhausted();
    opened = Look(*Screen);
    Screen->InjectKey(tv::kbEsc);
  };
  tv::RunUntilIdle(*App, *Screen);
  Screen->OnStarved = [] { throw tv::TEventsExhausted(); };

  const std::string after = opened.empty() ? Look(*Screen) : opened;
  EXPECT_EQ(after != before || MarksPresent || BookModified, GetParam().Acts) << Screen->Dump();
  EXPECT_EQ(MarksPresent, GetParam().Key == tv::kbSpace && !GetParam().BookInFront);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuHotKeys,
    ::testing::Values(
        // cmMark with the phone book in front reaches its view, which has no use for it.
        KeyCase{"SpaceWithThePhoneBookInFront", true, tv::kbSpace, false},
        KeyCase{"SpaceWithTheCallLogInFrontMarks", false, tv::kbSpace, true},
        // The record commands rest while the call log is in front: the keys reach its view.
        KeyCase{"InsWithTheCallLogInFront", false, tv::kbIns, false},
        KeyCase{"DelWithTheCallLogInFront", false, tv::kbDel, false},
        KeyCase{"EnterWithTheCallLogInFront", false, tv::kbEnter, false},
        KeyCase{"InsWithThePhoneBookInFrontAsksForARecord", true, tv::kbIns, true},
        // No menu name has a highlighted letter: Alt-letters open nothing.
        KeyCase{"AltFOpensNoMenu", false, tv::kbAltF, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kalmir
