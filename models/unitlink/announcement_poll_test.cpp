#include "models/unitlink/announcement_poll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/unitlink/port_timer.h"
#include "models/unitlink/testing_fake_port_io.h"
#include "models/unitlink/testing_speaker.h"

namespace kalmir {
namespace {

class TPollUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPortIO(&Io);
    InitPort(1);
    Io.Log.clear();
  }
  void TearDown() override {
    SetPortIO(nullptr);
    InitPort(-1);
  }

  // Runs one poll with a byte waiting (or none); the downloads it started.
  int Poll(int byte, bool downloadResult) {
    Io.Queue(0x2FD, static_cast<uint8_t>(byte >= 0 ? 0x61 : 0x60));
    if (byte >= 0) Io.Queue(0x2F8, static_cast<uint8_t>(byte));
    int downloads = 0;
    PollUnit(Announcements, [&] {
      ++downloads;
      return downloadResult;
    });
    return downloads;
  }

  TFakePortIO Io;
  TAnnouncements Announcements;
  fixtures::TSpeakerLog Speaker;
};

TEST_F(TPollUnitTest, AnnouncementStartsOneDownloadAndASuccessfulOneBeeps) {
  std::string oneBeep;
  for (int i = 0; i < 10; ++i) oneBeep += "S800 D50 N S1000 D50 N ";
  for (bool result : {true, false}) {
    Speaker.Text.clear();
    EXPECT_EQ(Poll(0xBE, result), 1);
    EXPECT_EQ(Speaker.Text, result ? oneBeep : "");
  }
}

TEST_F(TPollUnitTest, AnyOtherByteIsReadAndDropped) {
  for (int byte : {0x00, 0xEB, 0xBF, 0x3E, 0xFF}) {
    Io.Log.clear();
    EXPECT_EQ(Poll(byte, true), 0) << byte;
    EXPECT_EQ(Io.Log, (std::vector<TPortAccess>{InAccess(0x2FD, 0x61),
                                                InAccess(0x2F8, static_cast<uint8_t>(byte))}));
  }
  EXPECT_EQ(Speaker.Text, "");
}

TEST_F(TPollUnitTest, NothingWaitingMeansNothingRead) {
  EXPECT_EQ(Poll(-1, true), 0);
  EXPECT_EQ(Io.Log, (std::vector<TPortAccess>{InAccess(0x2FD, 0x60)}));
}

TEST_F(TPollUnitTest, BeforeThePortIsSetUpNoAddressIsTouched) {
  InitPort(-1);
  Io.Log.clear();
  Io.SetDefault(0x2FD, 0x61);
  Io.SetDefault(0x2F8, 0xBE);
  int downloads = 0;
  PollUnit(Announcements, [&] { return ++downloads, true; });
  EXPECT_EQ(downloads, 0);
  EXPECT_TRUE(Io.Log.empty());
}

TEST_F(TPollUnitTest, AnnouncementsDuringADownloadAreHeldAndServedOnceAfter) {
  Announcements.DownloadOpen = true;
  EXPECT_EQ(Poll(0xBE, true), 0);
  EXPECT_EQ(Poll(0x42, true), 0);
  EXPECT_EQ(Poll(0xBE, true), 0);
  EXPECT_TRUE(Announcements.Held);
  EXPECT_EQ(Speaker.Text, "");

  Announcements.DownloadOpen = false;
  // The first poll after serves them, with nothing waiting at the port; one download for all.
  EXPECT_EQ(Poll(-1, true), 1);
  EXPECT_FALSE(Announcements.Held);
  EXPECT_EQ(Poll(-1, true), 0);
}

TEST_F(TPollUnitTest, AHeldAnnouncementAndANewOneMakeOneDownload) {
  Announcements.Held = true;
  EXPECT_EQ(Poll(0xBE, true), 1);
  EXPECT_EQ(Poll(-1, true), 0);
}

TEST_F(TPollUnitTest, TheDownloadOpenMarkLastsAsLongAsItsGuard) {
  {
    TDownloadOpen open(Announcements);
    EXPECT_TRUE(Announcements.DownloadOpen);
    EXPECT_EQ(Poll(0xBE, true), 0);
  }
  EXPECT_FALSE(Announcements.DownloadOpen);
  EXPECT_EQ(Poll(-1, true), 1);
}

TEST_F(TPollUnitTest, ALostLineIsSetUpAgainBeforeTheLook) {
  // Gone, and never had: only the lost one is looked for.
  for (bool lost : {false, true}) {
    SCOPED_TRACE(lost);
    Io.Device = false;
    Io.Why = {};
    Io.Why.Kind = platform::TPortProblemKind::NoDevice;
    Io.Why.LineLost = lost;
    Io.Log.clear();
    Poll(-1, true);
    const auto writes = Io.Writes();
    if (lost) {
      EXPECT_EQ(writes, (std::vector<TPortAccess>{OutAccess(0x2FB, 0x83), OutAccess(0x2F8, 0x06),
                                                  OutAccess(0x2F9, 0x00), OutAccess(0x2FB, 0x03),
                                                  OutAccess(0x2F9, 0x00)}));
    } else {
      EXPECT_TRUE(writes.empty());
    }
  }
}

}  // namespace
}  // namespace kalmir
