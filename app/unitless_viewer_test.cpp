#include "app/unitless_viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/testing_app.h"
#include "models/settings/settings_file.h"
#include "platform/files/testing_support.h"
#include "tv/core/event.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir {
namespace {

class UnitlessViewerTest : public testing::TAppTest {};

// With auto-update on and a port in the settings, nothing of the port is touched at start-up
// nor by F4, whose box says why; kalmir.conf says whether the folder is one.
TEST_F(UnitlessViewerTest, TheProgramNeverTouchesAPortAndF4SaysNoUnitIsAttached) {
  TSettingsRec rec;
  const std::string fresh = FreshSettingsBytes();
  std::memcpy(&rec, fresh.data(), sizeof rec);
  rec.Options |= kOptionAutoUpdate;
  platform::fixtures::WriteFileBytes("kalmir.cfg",
                                     std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
  EXPECT_FALSE(FindUnitlessViewer());
  platform::fixtures::WriteFileBytes("kalmir.conf", "unit = serial\n");
  EXPECT_FALSE(FindUnitlessViewer());
  platform::fixtures::WriteFileBytes("kalmir.conf", "unit = nowhere\n");
  EXPECT_FALSE(FindUnitlessViewer());  // the owner's own reading says what is wrong
  platform::fixtures::WriteFileBytes("kalmir.conf", "line = dacha\nunit = none\n");
  std::unique_ptr<TUnitlessViewer> viewer = FindUnitlessViewer();
  ASSERT_TRUE(viewer);

  std::vector<std::string> trace;
  App = std::make_unique<TCallerApp>(
      [this] {
        auto s = std::make_unique<tv::TMemoryScreen>(80, 25);
        Screen = s.get();
        return s;
      },
      [&](std::string_view step) { trace.emplace_back(step); }, viewer.get());
  EXPECT_EQ(trace, (std::vector<std::string>{"OpenSettings", "Screen", "LoadSettings",
                                             "CreateWindows", "Viewer"}));
  EXPECT_EQ(Ports.Log, std::vector<std::string>{});

  const std::string text = "К этой папке АОН не подключён";
  const auto shown = [&] { return Screen->Dump().find(text) != std::string::npos; };
  Screen->InjectKey(tv::kbF4);
  EXPECT_EQ(RunSteps({[&] {
                        EXPECT_TRUE(shown()) << Screen->Dump();
                        Screen->InjectKey(tv::kbEnter);
                      },
                      [&] {
                        EXPECT_FALSE(shown()) << Screen->Dump();
                        Screen->InjectKey(tv::kbAltX);
                      }}),
            2u);
  EXPECT_EQ(Ports.Log, std::vector<std::string>{});
  App.reset();
  viewer.reset();
}

}  // namespace
}  // namespace kalmir
