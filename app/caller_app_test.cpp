#include "app/caller_app.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/testing_app.h"
#include "models/settings/settings_file.h"
#include "platform/files/testing_support.h"
#include "tools/setup/setup_writer.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/window.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

using namespace tv::literals;

class CallerAppTest : public testing::TAppTest {};

TEST_F(CallerAppTest, StartUpRunsItsStepsInOrder) {
  std::vector<std::string> trace;
  auto app = MakeApp([&](std::string_view step) { trace.emplace_back(step); });
  EXPECT_EQ(trace, (std::vector<std::string>{"OpenSettings", "Screen", "LoadSettings",
                                              "CreateWindows", "InitPort"}));
}

// Saves killed half-way leave their temporary files beside the settings and the phone book;
// the next start removes them, but not one that a save under way holds, nor a user's file.
TEST_F(CallerAppTest, StartUpRemovesTheTemporaryFilesOfKilledSaves) {
  using platform::fixtures::FileExists;
  using platform::fixtures::WriteFileBytes;
  WriteSettingsNamingBook("book/MINE.BOO");
  ASSERT_EQ(mkdir("book", 0755), 0);
  WriteFileBytes("book/MINE.BOO", FreshBookBytes());
  WriteFileBytes(".kalmir.cfg.a1B2c3.kalmir-tmp", "cut short");
  WriteFileBytes("book/.MINE.BOO.x9Y8z7.kalmir-tmp", "cut short");
  WriteFileBytes("book/.MINE.BOO.Held00.kalmir-tmp", "being written");
  WriteFileBytes("MINE.BOO.x9Y8z7", "the user's");
  const int held = open("book/.MINE.BOO.Held00.kalmir-tmp", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto r = platform::fixtures::RunInChild([this] {
    auto app = MakeApp();
    std::_Exit(0);
  });
  close(held);
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_FALSE(FileExists(".kalmir.cfg.a1B2c3.kalmir-tmp"));
  EXPECT_FALSE(FileExists("book/.MINE.BOO.x9Y8z7.kalmir-tmp"));
  EXPECT_TRUE(FileExists("book/.MINE.BOO.Held00.kalmir-tmp"));
  EXPECT_TRUE(FileExists("MINE.BOO.x9Y8z7"));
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
    setenv("LC_ALL", "C.UTF-8", 1);  // the message is checked as UTF-8, whatever the locale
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

// The two windows follow the desktop's height with fixed margins: the phone book window
// 20 columns in from the left, 7 from the right and a row in from the top and bottom, the
// call log window the desktop's width and 3 rows short of its bottom.
class CallerAppScreenHeight : public CallerAppTest, public ::testing::WithParamInterface<int> {};

TEST_P(CallerAppScreenHeight, WindowsTakeTheirBoundsFromTheDesktop) {
  const int rows = GetParam();
  tv::TMemoryScreen* screen = nullptr;
  TCallerApp app([&] {
    auto s = std::make_unique<tv::TMemoryScreen>(80, rows);
    screen = s.get();
    return s;
  });
  const int h = rows - 2;  // the menu bar and the status line take a row each
  ASSERT_EQ(tv::Desktop->Size, tv::TPoint(80, h));
  EXPECT_EQ(app.BookWindow->GetBounds(), tv::TRect(20, 1, 73, h - 1));
  EXPECT_EQ(app.CallLogWindow->GetBounds(), tv::TRect(0, 0, 80, h - 3));
  EXPECT_EQ(app.CallLogWindow->Title, std::string("Приходящие звонки"_cp));
  EXPECT_EQ(app.CallLogWindow->Number, 1);
  EXPECT_TRUE(app.CallLogWindow->GetState(tv::sfSelected));
  EXPECT_FALSE(app.BookWindow->GetState(tv::sfSelected));

  screen->InjectKey(tv::kbAlt2);
  tv::RunUntilIdle(app, *screen);
  EXPECT_TRUE(app.BookWindow->GetState(tv::sfSelected));
  screen->InjectKey(tv::kbAlt1);
  tv::RunUntilIdle(app, *screen);
  EXPECT_TRUE(app.CallLogWindow->GetState(tv::sfSelected));
}

INSTANTIATE_TEST_SUITE_P(Rows, CallerAppScreenHeight, ::testing::Values(25, 43, 50),
                         [](const auto& info) { return std::to_string(info.param) + "Lines"; });

TEST_F(CallerAppTest, WithAutoUpdateAndNoUnitStartUpReportsTheFetchAndGoesOn) {
  TSettingsRec rec;
  const std::string fresh = FreshSettingsBytes();
  std::memcpy(&rec, fresh.data(), sizeof rec);
  rec.Options |= kOptionAutoUpdate;
  platform::fixtures::WriteFileBytes(
      "kalmir.cfg", std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
  std::vector<std::string> trace;
  std::string during;
  tv::TMemoryScreen* screen = nullptr;
  TCallerApp app(
      [&] {
        auto s = std::make_unique<tv::TMemoryScreen>(80, 25);
        screen = s.get();
        screen->StarveLimit = 3;
        // The fetch waits in its message box, inside the start-up: answer it once.
        screen->OnStarved = [&] {
          during = screen->Dump();
          screen->InjectKey(tv::kbEnter);
          screen->OnStarved = [] { throw tv::TEventsExhausted(); };
        };
        return s;
      },
      [&](std::string_view step) { trace.emplace_back(step); });
  EXPECT_EQ(trace.back(), "Download");
  EXPECT_NE(during.find("Ошибка связи с АОНом"), std::string::npos) << during;

  // The program is usable afterwards, with the box gone.
  screen->InjectKey(tv::kbAlt2);
  tv::RunUntilIdle(app, *screen);
  EXPECT_TRUE(app.BookWindow->GetState(tv::sfSelected));
  EXPECT_EQ(screen->Dump().find("Ошибка связи с АОНом"), std::string::npos) << screen->Dump();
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
