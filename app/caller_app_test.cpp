#include "app/caller_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "platform/pc_io.h"
#include "platform/testing_support.h"
#include "settings/settings_file.h"
#include "tools/setup/setup_writer.h"
#include "tv/cp866.h"
#include "tv/memory_screen.h"
#include "unitlink/port_timer.h"

namespace kalmir {
namespace {

using namespace tv::literals;

// Records port accesses; no byte is ever waiting.
class TRecordingPorts : public platform::TPortIO {
 public:
  uint8_t In(uint16_t port) override {
    Log.push_back("in " + std::to_string(port));
    return 0;
  }
  void Out(uint16_t port, uint8_t value) override {
    Log.push_back("out " + std::to_string(port) + "=" + std::to_string(value));
  }
  void Cli() override {}
  void Sti() override {}
  bool HasDevice() const override { return false; }
  int WakeFd() const override { return -1; }
  std::vector<std::string> Log;
};

class CallerAppTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    platform::fixtures::WriteFileBytes("kalmir.cfg", FreshSettingsBytes());
    platform::fixtures::WriteFileBytes("KALMIR.OPS", FreshCallLogBytes());
    platform::fixtures::WriteFileBytes("KALMIR.BOO", FreshBookBytes());
    SetPortIO(&Ports);
  }
  void TearDown() override {
    SetPortIO(nullptr);
    TTempDirTest::TearDown();
  }
  std::unique_ptr<TCallerApp> Start(std::vector<std::string>* trace = nullptr) {
    return std::make_unique<TCallerApp>(
        [this] {
          auto s = std::make_unique<tv::TMemoryScreen>(80, 25);
          Screen = s.get();
          return s;
        },
        [trace](std::string_view step) {
          if (trace) trace->emplace_back(step);
        });
  }
  TRecordingPorts Ports;
  tv::TMemoryScreen* Screen = nullptr;
};

TEST_F(CallerAppTest, StartUpRunsItsStepsInOrder) {
  std::vector<std::string> trace;
  auto app = Start(&trace);
  EXPECT_EQ(trace, (std::vector<std::string>{"OpenSettings", "Screen", "LoadSettings",
                                              "CreateWindows", "InitPort"}));
}

TEST_F(CallerAppTest, WithoutAutoUpdateStartUpOnlyProgramsThePortAndLooksForAStaleByte) {
  auto app = Start();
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
  auto app = Start();
  const tv::TPalette p = app->GetPalette();
  ASSERT_EQ(p.size(), 135u);
  EXPECT_EQ(static_cast<uint8_t>(p[0]), 0x30);
  EXPECT_EQ(p.substr(1, 3), "\x70\x78\x74");
  EXPECT_EQ(p.substr(127, 8), "\x37\x3F\x3A\x13\x13\x30\x3E\x1E");
  tv::RunUntilIdle(*app, *Screen);
  EXPECT_EQ(Screen->AttrAt(10, 23), 0x30);  // the desktop, below both windows and their shadows
}

TEST_F(CallerAppTest, MenuBarAndStatusLineShowTheMenusKeysAndHints) {
  auto app = Start();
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
    auto app = Start();
    Screen->InjectKey(key);
    app->Run();  // returns only when the application ended its modal state
  }
}

}  // namespace
}  // namespace kalmir
