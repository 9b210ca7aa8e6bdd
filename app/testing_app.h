// Test support for the application: the whole program on an 80 x 25 in-memory screen, in a
// temporary folder holding the files of a fresh installation, with a recording I/O space in
// place of the PC's ports. A test injects events and runs the real event loop through a
// script of steps: each step runs when the loop has used up the events injected so far (the
// screen then shows what the user sees) and may look at the screen and inject more.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/caller_app.h"
#include "models/phonebook/book_file.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/port_timer.h"
#include "platform/files/testing_support.h"
#include "platform/serial/pc_io.h"
#include "tools/setup/setup_writer.h"
#include "tv/core/view.h"
#include "tv/memory_screen/memory_screen.h"

namespace kalmir::testing {

// Records every port access; no byte is ever waiting and there is no line behind the port.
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

  // How many times the UART at base was programmed since the log was last cleared: the
  // first write of InitPort opens its divisor latch.
  int Programmed(uint16_t base) const {
    const std::string first = "out " + std::to_string(base + 3) + "=131";
    return static_cast<int>(std::count(Log.begin(), Log.end(), first));
  }

  std::vector<std::string> Log;
};

class TAppTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    tv::TView::GetCommands(SavedCommands);
    tv::TView::SetCommands(tv::TView::InitialCommandSet());
    platform::fixtures::WriteFileBytes("kalmir.cfg", FreshSettingsBytes());
    platform::fixtures::WriteFileBytes("KALMIR.OPS", FreshCallLogBytes());
    platform::fixtures::WriteFileBytes("KALMIR.BOO", FreshBookBytes());
    BookModified = false;
    SetPortIO(&Ports);
  }
  void TearDown() override {
    App.reset();
    SetPortIO(nullptr);
    BookModified = false;
    tv::TView::SetCommands(SavedCommands);
    TTempDirTest::TearDown();
  }

  // Fresh settings that name the phone book file name (a relative name is in the folder).
  static void WriteSettingsNamingBook(const std::string& name) {
    std::string settings = FreshSettingsBytes();
    settings[6] = static_cast<char>(name.size());
    settings.replace(7, name.size(), name);
    platform::fixtures::WriteFileBytes("kalmir.cfg", settings);
  }

  // Makes the program, which runs its start-up on Screen, reporting the steps to trace; the
  // caller owns it, and Ports.Log keeps the accesses of the start-up.
  std::unique_ptr<TCallerApp> MakeApp(TCallerApp::TTrace trace = {}) {
    auto app = std::make_unique<TCallerApp>(
        [this] {
          auto s = std::make_unique<tv::TMemoryScreen>(80, 25);
          Screen = s.get();
          if (!StartSteps.empty()) {
            s->StarveLimit = 3;
            s->OnStarved = [this, next = std::size_t{0}]() mutable {
              tv::Application->Present();
              if (next >= StartSteps.size()) throw tv::TEventsExhausted();
              StartSteps[next++]();
            };
          }
          return s;
        },
        std::move(trace));
    Screen->StarveLimit = 2000;
    Screen->OnStarved = [] { throw tv::TEventsExhausted(); };
    return app;
  }

  // Starts the program as App; the port accesses of the start-up are forgotten.
  TCallerApp& Start() {
    App = MakeApp();
    Ports.Log.clear();
    return *App;
  }

  // Steps for the start-up's own message boxes, as RunSteps runs them: each when the
  // constructor waits for the user again. Without them a box at start-up fails the test.
  std::vector<std::function<void()>> StartSteps;

  // Runs the event loop until the program quits. Each step runs once the loop waits for
  // input again; when the steps are used up and the loop still waits, the test fails.
  // Returns the number of steps that ran.
  std::size_t RunSteps(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    Screen->StarveLimit = 3;
    Screen->OnStarved = [&] {
      App->Present();
      if (next >= steps.size()) throw tv::TEventsExhausted();
      steps[next++]();
    };
    App->Run();
    Screen->OnStarved = [] { throw tv::TEventsExhausted(); };
    return next;
  }

  TRecordingPorts Ports;
  std::unique_ptr<TCallerApp> App;
  tv::TMemoryScreen* Screen = nullptr;
  tv::TCommandSet SavedCommands;
};

}  // namespace kalmir::testing
