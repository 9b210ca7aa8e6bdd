// The application's idle pass in the running program: the commands follow the window in
// front, and a byte waiting at the port is looked at, 0xBE starting a download and, when it
// succeeds, the beep.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/testing_app.h"
#include "models/calllog/call_log_file.h"
#include "models/unitlink/testing_speaker.h"
#include "platform/files/file_write.h"
#include "tv/core/desktop.h"
#include "tv/core/view.h"
#include "tv/core/window.h"
#include "vocabulary/commands.h"

namespace kalmir {
namespace {

// COM2 with a unit behind it that answers every request made while it has nothing more to
// send with the acknowledgement and an image of one call. The timer stands still, so nothing
// times out, unless the unit is silent: it answers nothing then, and every look at the timer
// is a tick, so that the handshake soon gives up.
class TAnsweringPorts : public platform::TPortIO {
 public:
  TAnsweringPorts() {
    // Entry 0: "4957000", category 1, day 9, month 6, 14:30; the rest empty.
    const uint8_t call[7] = {0x94, 0x75, 0x00, 0x10, 30, 0x01 | 14 << 3, 0x06 | 1 << 4};
    for (uint8_t b : call) Image.push_back(b);
    for (int e = 1; e < 99; ++e)
      for (uint8_t b : {0xBB, 0xBB, 0xBB, 0xBB, 0x00, 0x00, 0x00}) Image.push_back(b);
    uint8_t sum = 0;
    for (uint8_t b : Image) sum = static_cast<uint8_t>(sum + b);
    Image.push_back(sum);
  }
  uint8_t In(uint16_t port) override {
    if (port == 0x2FD) return static_cast<uint8_t>(0x20 | (Rx.empty() ? 0 : 0x01));
    if (port == 0x2F8) {
      if (Rx.empty()) return 0;
      const uint8_t b = Rx.front();
      Rx.pop_front();
      return b;
    }
    if (port == 0x61) return Port61;
    if (port == 0x42) return Silent ? 0 : 0xFF;
    return 0xFF;
  }
  void Out(uint16_t port, uint8_t value) override {
    if (port == 0x61) Port61 = value;
    if (port == 0x2F8 && value == 0x00 && Rx.empty() && !Silent) {
      ++Requests;
      if (OnRequest) OnRequest();
      Rx.push_back(0xEB);
      Rx.insert(Rx.end(), Image.begin(), Image.end());
    }
  }
  void Cli() override {}
  void Sti() override {}
  bool HasDevice() const override { return true; }

  std::deque<uint8_t> Rx;
  std::vector<uint8_t> Image;
  std::function<void()> OnRequest;
  int Requests = 0;  // those answered, one per download
  bool Silent = false;
  uint8_t Port61 = 0;
};

std::string OneBeep() {
  std::string beep;
  for (int i = 0; i < 10; ++i) beep += "S800 D50 N S1000 D50 N ";
  return beep;
}

class IdleAppTest : public testing::TAppTest {
 protected:
  void Steps(std::vector<std::function<void()>> steps) {
    steps.push_back([this] { Screen->InjectKey(tv::kbAltX); });
    EXPECT_EQ(RunSteps(steps), steps.size()) << Screen->Dump();
  }
  static bool On(uint16_t command) { return tv::TView::CommandEnabled(command); }
  bool Shown(const std::string& text) const {
    return Screen->Dump().find(text) != std::string::npos;
  }
  // The message boxes on the screen (each has its title in its frame).
  int Boxes() const {
    const std::string shown = Screen->Dump();
    int n = 0;
    for (std::size_t at = 0; (at = shown.find("═ Error ═", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

TEST_F(IdleAppTest, CommandsFollowTheWindowInFront) {
  Start();
  Steps({[&] {
           // The call log window is in front at start.
           EXPECT_TRUE(On(cmMaskSearch));
           EXPECT_TRUE(On(cmShowCursor));
           EXPECT_FALSE(On(cmTransfer));
           EXPECT_FALSE(On(cmNewRecord));
           EXPECT_FALSE(On(cmDeleteRecord));
           EXPECT_FALSE(On(cmEditRecord));
           Screen->InjectKey(tv::kbAlt2);
         },
         [&] {
           EXPECT_FALSE(On(cmMaskSearch));
           EXPECT_TRUE(On(cmNewRecord));
           EXPECT_TRUE(On(cmMark));
           // The phone book cursor is hidden: delete and edit stay as the call log left them.
           EXPECT_FALSE(On(cmDeleteRecord));
           EXPECT_FALSE(On(cmEditRecord));
           Screen->InjectKey(tv::kbAlt1);
         },
         [&] {
           EXPECT_TRUE(On(cmMaskSearch));
           EXPECT_FALSE(On(cmNewRecord));
         }});
}

TEST_F(IdleAppTest, AnnouncementFetchesOnceAndBeepsOtherBytesAreDropped) {
  TAnsweringPorts unit;
  SetPortIO(&unit);
  Start();
  fixtures::TSpeakerLog speaker;
  const std::string oneBeep = OneBeep();
  const TCallRecNo before = CallLogFile.RecordCount();
  Steps({[&] { unit.Rx.push_back(0x42); },
         [&] {
           EXPECT_TRUE(unit.Rx.empty());
           EXPECT_EQ(unit.Requests, 0);
           EXPECT_EQ(speaker.Text, "");
           unit.Rx.push_back(0xBE);
         },
         [&] {
           EXPECT_EQ(unit.Requests, 1);
           EXPECT_EQ(speaker.Text, oneBeep);
           ASSERT_EQ(CallLogFile.RecordCount(), before + 1);
           EXPECT_EQ(CallLogFile.ReadRecord(before).Number.Str(), "4957000");
           EXPECT_EQ(CallLogFile.ReadRecord(before).Date.Str(), "09. 6");
           EXPECT_EQ(CallLogFile.ReadRecord(before).Time.Str(), "14:30");
         }});
}

// On a terminal too small for the windows the idle pass goes on: an announced call is fetched
// and logged, and shows once the terminal is large enough again.
TEST_F(IdleAppTest, OnATooSmallScreenCallsAreStillFetched) {
  TAnsweringPorts unit;
  SetPortIO(&unit);
  Start();
  fixtures::TSpeakerLog speaker;
  const TCallRecNo before = CallLogFile.RecordCount();
  std::string small;
  Steps({[&] { Screen->Resize(50, 12); },
         [&] {
           EXPECT_TRUE(Shown("50x12"));
           unit.Rx.push_back(0xBE);
         },
         [&] {
           small = Screen->Dump();
           EXPECT_EQ(unit.Requests, 1);
           EXPECT_EQ(speaker.Text, OneBeep());
           EXPECT_EQ(CallLogFile.RecordCount(), before + 1);
           Screen->Resize(80, 25);
         },
         [&] { EXPECT_TRUE(Shown("4957000")) << Screen->Dump(); }});
  EXPECT_EQ(small.find("4957000"), std::string::npos) << small;
}

TEST_F(IdleAppTest, AnnouncementIsFetchedWhateverTheAutoUpdateOption) {
  for (bool autoUpdate : {false, true}) {
    SCOPED_TRACE(autoUpdate);
    App.reset();
    TSettingsRec settings;
    const std::string fresh = FreshSettingsBytes();
    std::memcpy(&settings, fresh.data(), sizeof settings);
    settings.Options = autoUpdate ? kOptionAutoUpdate : 0;
    platform::fixtures::WriteFileBytes(
        "kalmir.cfg", std::string(reinterpret_cast<const char*>(&settings), sizeof settings));
    TAnsweringPorts unit;
    SetPortIO(&unit);
    Start();
    const int atStart = autoUpdate ? 1 : 0;
    EXPECT_EQ(unit.Requests, atStart);
    fixtures::TSpeakerLog speaker;
    Steps({[&] { unit.Rx.push_back(0xBE); },
           [&] {
             EXPECT_EQ(unit.Requests, atStart + 1);
             EXPECT_EQ(speaker.Text, OneBeep());
           }});
    App.reset();
    SetPortIO(&Ports);
  }
}

TEST_F(IdleAppTest, AnnouncementWhileADialogIsOpenIsFetchedAtOnceWithItsBoxOverTheDialog) {
  TAnsweringPorts unit;
  unit.Image.back() = static_cast<uint8_t>(unit.Image.back() + 1);  // the check byte is wrong
  SetPortIO(&unit);
  Start();
  fixtures::TSpeakerLog speaker;
  const TCallRecNo before = CallLogFile.RecordCount();
  Screen->InjectCommand(cmAbout);
  Steps({[&] {
           ASSERT_TRUE(Shown("Обо мне..."));
           unit.Rx.push_back(0xBE);
         },
         [&] {
           // Still inside the About box: fetched, refused, and the box stands over it.
           EXPECT_EQ(unit.Requests, 1);
           EXPECT_TRUE(Shown("Ошибка контрольной суммы")) << Screen->Dump();
           EXPECT_TRUE(Shown("Обо мне...")) << Screen->Dump();
           Screen->InjectKey(tv::kbEnter);
         },
         [&] {
           EXPECT_FALSE(Shown("Ошибка контрольной суммы"));
           EXPECT_TRUE(Shown("Обо мне..."));
           EXPECT_EQ(speaker.Text, "");
           EXPECT_EQ(CallLogFile.RecordCount(), before);
           Screen->InjectKey(tv::kbEsc);
         }});
}

// An unattended screen keeps logging: the box of a failed fetch is no download, so the
// unit's announcements while it stands are fetched at once from its idle pass. A call appears
// behind the box and beeps; a failure then opens no second box; the box stays until Enter.
TEST_F(IdleAppTest, AnnouncementsWhileAFailureBoxIsUpAreFetchedAtOnceBehindIt) {
  TAnsweringPorts unit;
  unit.Silent = true;
  SetPortIO(&unit);
  Start();
  fixtures::TSpeakerLog speaker;
  const TCallRecNo before = CallLogFile.RecordCount();
  Screen->InjectKey(tv::kbF4);
  Steps({[&] {
           ASSERT_TRUE(Shown("Ошибка связи с АОНом")) << Screen->Dump();
           EXPECT_EQ(Boxes(), 1);
           unit.Silent = false;
           unit.Rx.push_back(0xBE);
         },
         [&] {
           EXPECT_EQ(unit.Requests, 1);
           ASSERT_EQ(CallLogFile.RecordCount(), before + 1);
           EXPECT_EQ(CallLogFile.ReadRecord(before).Number.Str(), "4957000");
           EXPECT_TRUE(Shown("4957000")) << Screen->Dump();
           EXPECT_EQ(speaker.Text, OneBeep());
           EXPECT_TRUE(Shown("Ошибка связи с АОНом"));
           EXPECT_EQ(Boxes(), 1);
           // Failures while it stands: a silent unit, then a wrong check byte.
           unit.Silent = true;
           unit.Rx.push_back(0xBE);
         },
         [&] {
           EXPECT_TRUE(Shown("Ошибка связи с АОНом"));
           EXPECT_EQ(Boxes(), 1) << Screen->Dump();
           unit.Silent = false;
           unit.Image.back() = static_cast<uint8_t>(unit.Image.back() + 1);
           unit.Rx.push_back(0xBE);
         },
         [&] {
           EXPECT_EQ(unit.Requests, 2);
           EXPECT_TRUE(Shown("Ошибка связи с АОНом"));
           EXPECT_FALSE(Shown("Ошибка контрольной суммы"));
           EXPECT_EQ(Boxes(), 1) << Screen->Dump();
           EXPECT_FALSE(App->Announcements.Held);
           Screen->InjectKey(tv::kbEnter);
         },
         [&] {
           EXPECT_EQ(Boxes(), 0) << Screen->Dump();
           EXPECT_EQ(unit.Requests, 2);
           EXPECT_EQ(CallLogFile.RecordCount(), before + 1);
           EXPECT_EQ(speaker.Text, OneBeep());
         }});
}

// A full disk while a failure box stands: the calls that could not be written are told, in
// the one box, in place of the older message.
TEST_F(IdleAppTest, AFailedAppendWhileAFailureBoxIsUpTakesItsPlace) {
  TAnsweringPorts unit;
  unit.Silent = true;
  SetPortIO(&unit);
  Start();
  const TCallRecNo before = CallLogFile.RecordCount();
  struct TRestoreWrites {
    ~TRestoreWrites() { platform::PWriteCall = &pwrite; }
  } restore;
  Screen->InjectKey(tv::kbF4);
  Steps({[&] {
           ASSERT_TRUE(Shown("Ошибка связи с АОНом")) << Screen->Dump();
           platform::PWriteCall = [](int, const void*, std::size_t, off_t) -> ssize_t {
             errno = ENOSPC;
             return -1;
           };
           unit.Silent = false;
           unit.Rx.push_back(0xBE);
         },
         [&] {
           EXPECT_EQ(unit.Requests, 1);
           EXPECT_EQ(CallLogFile.RecordCount(), before);
           EXPECT_FALSE(Shown("Ошибка связи с АОНом")) << Screen->Dump();
           EXPECT_TRUE(Shown("нет места на диске")) << Screen->Dump();
           EXPECT_EQ(Boxes(), 1);
           // Again: the same message, which stays as it is.
           unit.Rx.push_back(0xBE);
         },
         [&] {
           EXPECT_EQ(unit.Requests, 2);
           EXPECT_TRUE(Shown("нет места на диске"));
           EXPECT_EQ(Boxes(), 1) << Screen->Dump();
           Screen->InjectKey(tv::kbEnter);
         },
         [&] {
           EXPECT_EQ(Boxes(), 0) << Screen->Dump();
           EXPECT_EQ(CallLogFile.RecordCount(), before);
         }});
}

TEST_F(IdleAppTest, AKeyTypedDuringADownloadWaitsUntilItsBoxIsClosed) {
  TAnsweringPorts unit;
  unit.Image.back() = static_cast<uint8_t>(unit.Image.back() + 1);
  SetPortIO(&unit);
  Start();
  unit.OnRequest = [&] { Screen->InjectKey(tv::kbAlt2); };
  auto front = [] { return tv::Message(tv::Desktop, tv::evBroadcast, cmFindFrontWindow, nullptr); };
  Steps({[&] { unit.Rx.push_back(0xBE); },
         [&] {
           ASSERT_TRUE(Shown("Ошибка контрольной суммы"));
           EXPECT_EQ(front(), static_cast<tv::TView*>(App->CallLogWindow));
           Screen->InjectKey(tv::kbEnter);
         },
         [&] {
           EXPECT_FALSE(Shown("Ошибка контрольной суммы"));
           EXPECT_EQ(front(), static_cast<tv::TView*>(App->BookWindow));
         }});
}

}  // namespace
}  // namespace kalmir

namespace kalmir {
namespace {

// A lone Esc typed during a fetch that fails is the Esc key only after the terminal's escape
// delay; it is held all the same, so the box stays until the user closes it, and the Esc then
// reaches the program, which quits.
TEST_F(IdleAppTest, ALoneEscTypedDuringAFailedFetchWaitsUntilItsBoxIsClosed) {
  TAnsweringPorts unit;
  unit.Image.back() = static_cast<uint8_t>(unit.Image.back() + 1);
  SetPortIO(&unit);
  Start();
  unit.OnRequest = [&] { Screen->InjectLoneEsc(); };
  bool boxStood = false;
  auto announce = [&] { unit.Rx.push_back(0xBE); };
  auto close = [&] {
    boxStood = Shown("Ошибка контрольной суммы");
    Screen->InjectKey(tv::kbEnter);
  };
  const std::vector<std::function<void()>> steps = {announce, close};
  EXPECT_EQ(RunSteps(steps), steps.size());
  EXPECT_TRUE(boxStood) << Screen->Dump();
  EXPECT_TRUE(Screen->QueueEmpty());
}

}  // namespace
}  // namespace kalmir
