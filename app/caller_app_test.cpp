#include "app/caller_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/testing_app.h"
#include "platform/testing_support.h"
#include "tv/memory_screen.h"

namespace kalmir {
namespace {

class CallerAppTest : public testing::TAppTest {};

TEST_F(CallerAppTest, StartUpRunsItsStepsInOrder) {
  std::vector<std::string> trace;
  auto app = MakeApp([&](std::string_view step) { trace.emplace_back(step); });
  EXPECT_EQ(trace, (std::vector<std::string>{"OpenSettings", "Screen", "LoadSettings",
                                              "CreateWindows", "InitPort"}));
}

TEST_F(CallerAppTest, WithoutAutoUpdateStartUpOnlyProgramsThePortAndLooksForAStaleByte) {
  auto app = MakeApp();
  // COM2: the five register writes, then one line status read; no request to the unit.
  EXPECT_EQ(Ports.Log, (std::vector<std::string>{"out 763=131", "out 760=6", "out 761=0",
                                                  "out 763=3", "out 761=0", "in 765"}));
}

TEST_F(CallerAppTest, MissingSettingsFileStopsBeforeTheScreenIsTaken) {
  ::unlink("kalmir.cfg");
  bool screenMade = false;
  const auto r = platform::fixtures::RunInChild([&] {
    TCallerApp app([&] {
      screenMade = true;
      return std::make_unique<tv::TMemoryScreen>(80, 25);
    });
    std::_Exit(screenMade ? 3 : 4);
  });
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE((r.Out + r.Err).find("Не могу открыть файл kalmir.cfg"), std::string::npos)
      << r.Out << r.Err;
}

TEST_F(CallerAppTest, PaletteIsTheColourPaletteWithACyanDesktop) {
  auto app = MakeApp();
  const tv::TPalette p = app->GetPalette();
  ASSERT_EQ(p.size(), 135u);
  EXPECT_EQ(static_cast<uint8_t>(p[0]), 0x30);
  EXPECT_EQ(p.substr(1, 3), "\x70\x78\x74");
  EXPECT_EQ(p.substr(127, 8), "\x37\x3F\x3A\x13\x13\x30\x3E\x1E");
  tv::RunUntilIdle(*app, *Screen);
  EXPECT_EQ(Screen->AttrAt(10, 23), 0x30);  // the desktop, below both windows and their shadows
}

TEST_F(CallerAppTest, MenuBarAndStatusLineShowTheMenusKeysAndHints) {
  auto app = MakeApp();
  tv::RunUntilIdle(*app, *Screen);
  EXPECT_EQ(Screen->Text(0, 0, 50), "  Файл   АОН   Редактирование  Окно  Настройки    ");
  EXPECT_EQ(Screen->Text(0, 24, 21), " F1 Помощь  F10 Меню ");
  EXPECT_EQ(Screen->RowText(24).find("│"), std::string::npos);  // no context, no hint

  std::string whileOpen;
  Screen->InjectKey(tv::kbF10);
  Screen->OnStarved = [&] {
    app->Present();
    whileOpen = Screen->RowText(24);
    Screen->InjectKey(tv::kbEsc);
    Screen->OnStarved = [] { throw tv::TEventsExhausted(); };
  };
  tv::RunUntilIdle(*app, *Screen);
  EXPECT_NE(whileOpen.find("│ Меню для работы с файлами."), std::string::npos) << whileOpen;
}

TEST_F(CallerAppTest, EscAndAltXQuit) {
  for (uint16_t key : {tv::kbEsc, tv::kbAltX}) {
    auto app = MakeApp();
    Screen->InjectKey(key);
    app->Run();  // returns only when the application ended its modal state
  }
}

}  // namespace
}  // namespace kalmir
