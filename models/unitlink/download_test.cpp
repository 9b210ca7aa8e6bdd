#include "models/unitlink/download.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/port_timer.h"
#include "models/unitlink/testing_fake_unit.h"
#include "models/unitlink/testing_image.h"
#include "platform/files/testing_support.h"
#include "platform/process/process_end.h"

namespace kalmir {
namespace {

using fixtures::CollectionOf;
using fixtures::ImageOf;
using fixtures::NumberedCall;
using fixtures::TFakeUnit;
using platform::fixtures::ReadFileBytes;
using platform::fixtures::WriteFileBytes;

constexpr uint16_t kData = 0x2F8;

// The log record of a call, as the decoder writes it.
TCallRecord RecordOf(const fixtures::TTestCall& call) {
  return DecodeEntry(*CollectionOf(ImageOf({call})), 0);
}

std::string BytesOf(const std::vector<TCallRecord>& records) {
  std::string bytes;
  for (const TCallRecord& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  return bytes;
}

class TDownloadTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    Settings.RememberFlags = kRememberUnidentified | kRememberPartial;
    StartLog({TCallRecord{}, TCallRecord{}});
    NewUnit();
  }
  void TearDown() override {
    SetPortIO(nullptr);
    InitPort(-1);
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }

  void StartLog(const std::vector<TCallRecord>& records) {
    CallLogFile.Close();
    LogBefore = BytesOf(records);
    WriteFileBytes("KALMIR.OPS", LogBefore);
    ASSERT_TRUE(OpenCallLog());
  }

  TFakeUnit& NewUnit(int portIndex = 1) {
    Unit = std::make_unique<TFakeUnit>();
    SetPortIO(Unit.get());
    InitPort(portIndex);
    Unit->Log.clear();
    return *Unit;
  }

  TDownloadOutcome Run() { return Download(Image, Busy, Sink); }

  // Interrupts on and the timer gate shut, whatever the way out.
  void ExpectLinkReleased() {
    EXPECT_TRUE(Unit->InterruptsEnabled);
    ASSERT_TRUE(Unit->Register(0x61).has_value());
    EXPECT_EQ(*Unit->Register(0x61) & 0x01, 0);
  }

  // An image whose bytes 0 .. 692 add up to 0x1FF: entry 0 a new call, entry 1 the call that
  // the log holds, and filler that is never decoded.
  static std::vector<uint8_t> ImageSummingTo0x1FF(uint8_t checkByte) {
    std::vector<uint8_t> bytes = ImageOf({NumberedCall(10), NumberedCall(11)});
    int rest = 0x1FF;
    for (int i = 0; i < 14; ++i) rest -= bytes[static_cast<std::size_t>(i)];
    for (int i = 14; i < 693; ++i) {
      const int b = std::clamp(rest, 0, 0x7F);
      bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(b);
      rest -= b;
    }
    EXPECT_EQ(rest, 0);
    bytes[693] = checkByte;
    return bytes;
  }

  std::unique_ptr<TFakeUnit> Unit;
  tv::TCollection Image{694, 0};
  bool Busy = false;
  testing::TAppendingSink Sink;
  std::string LogBefore;
};

TEST_F(TDownloadTest, NoiseBeforeTheAcknowledgementIsDroppedAndTheImageFollowsIt) {
  Unit->AnswerOn = 3;
  Unit->Noise = {0x12, 0xBE, 0x00, 0xFF};
  Unit->Image = ImageOf({NumberedCall(1)});
  EXPECT_EQ(Run(), TDownloadOutcome::Decoded);
  EXPECT_EQ(Sink.Told, 1);
  EXPECT_EQ(fixtures::BytesOf(Image), Unit->Image);
  EXPECT_EQ(Unit->Requests, 3 + 4);  // one request more for each noise byte read
  EXPECT_EQ(Unit->RequestsAfterAnswer, 0);
  ASSERT_EQ(CallLogFile.RecordCount(), 3);
  EXPECT_EQ(CallLogFile.ReadRecord(2).Number.Str(), NumberedCall(1).Number);
  EXPECT_FALSE(Busy);
  ExpectLinkReleased();
}

TEST_F(TDownloadTest, CheckByteDecidesWhetherTheImageIsDecoded) {
  const struct {
    uint8_t CheckByte;
    bool Accepted;
  } kCases[] = {{0xFF, true}, {0xFE, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.CheckByte));
    StartLog({TCallRecord{}, TCallRecord{}, RecordOf(NumberedCall(11))});
    NewUnit().Image = ImageSummingTo0x1FF(c.CheckByte);

    const int told = Sink.Told;
    EXPECT_EQ(Run(), c.Accepted ? TDownloadOutcome::Decoded : TDownloadOutcome::SumFailed);
    EXPECT_EQ(Sink.Told, told + (c.Accepted ? 1 : 0));
    EXPECT_EQ(fixtures::BytesOf(Image), Unit->Image);
    ExpectLinkReleased();
    if (c.Accepted) {
      ASSERT_EQ(CallLogFile.RecordCount(), 4);
      EXPECT_EQ(CallLogFile.ReadRecord(3).Number.Str(), NumberedCall(10).Number);
    } else {
      EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogBefore);
    }
  }
}

TEST_F(TDownloadTest, SilentUnitTimesOutAtExactlyTheFortyThousandthTick) {
  const struct {
    std::vector<uint16_t> Pattern;  // the samples, over and over
    long Samples;                   // taken up to the time-out
  } kCases[] = {
      {{9999}, 40000},
      {{10000, 9999}, 80000},
      {{0xFFFF, 10000, 0}, 120000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Samples);
    StartLog({TCallRecord{}, TCallRecord{}});
    TFakeUnit& unit = NewUnit();
    unit.AnswerOn = 0;
    unit.Sample = [&](long i) { return c.Pattern[static_cast<std::size_t>(i) % c.Pattern.size()]; };
    Image.Insert(new TByteItem(0x42));  // left over from an earlier download

    EXPECT_EQ(Run(), TDownloadOutcome::LinkFailed);
    EXPECT_EQ(unit.Samples, c.Samples);
    // Every pass but the last offers the request.
    EXPECT_EQ(unit.Requests, c.Samples - 1);
    EXPECT_EQ(Image.Count(), 0);
    EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogBefore);
    ExpectLinkReleased();
  }
}

TEST_F(TDownloadTest, SilenceInsideTheImageIsBoundedByAboutASecondOfTimerRuns) {
  const struct {
    int StopAfter, PauseBefore, PauseRuns;
    bool Received;
  } kCases[] = {
      {300, -1, 0, false},                 // stops half-way for good
      {-1, 200, kImageGapRuns - 1, true},  // a pause just short of the bound
      {-1, 200, kImageGapRuns, false},     // a pause that reaches it
      {-1, 0, kImageGapRuns, false},       // nothing after the acknowledgement
      {-1, 693, kImageGapRuns - 1, true},  // a late check byte
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(
        ::testing::PrintToString(std::vector<int>{c.StopAfter, c.PauseBefore, c.PauseRuns}));
    StartLog({TCallRecord{}, TCallRecord{}});
    TFakeUnit& unit = NewUnit();
    unit.Image = ImageOf({NumberedCall(5)});
    unit.StopAfter = c.StopAfter;
    unit.PauseBefore = c.PauseBefore;
    unit.PauseRuns = c.PauseRuns;

    EXPECT_EQ(Run(), c.Received ? TDownloadOutcome::Decoded : TDownloadOutcome::LinkFailed);
    ExpectLinkReleased();
    if (c.Received) {
      EXPECT_EQ(Image.Count(), 694);
    } else {
      EXPECT_EQ(Image.Count(), 0);  // half an image is no image
      EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogBefore);
    }
  }
}

TEST_F(TDownloadTest, TheWholeImageIsBoundedByAboutThreeSecondsOfTimerRuns) {
  // Pauses each shorter than the gap allowed, and how many of them.
  const struct {
    int Runs, Bytes;
    bool Received;
  } kCases[] = {
      {1, kImageSize, false},        // a very slow unit
      {kImageGapRuns - 1, 2, true},  // two long pauses
      {kImageGapRuns - 1, kImageRuns / (kImageGapRuns - 1) + 1, false},
      {10, kImageRuns / 10 - 1, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.Runs, c.Bytes}));
    StartLog({TCallRecord{}, TCallRecord{}});
    TFakeUnit& unit = NewUnit();
    unit.Image = ImageOf({NumberedCall(5)});
    unit.PauseRunsBefore = [&c](int byte) { return byte >= 1 && byte <= c.Bytes ? c.Runs : 0; };

    EXPECT_EQ(Run(), c.Received ? TDownloadOutcome::Decoded : TDownloadOutcome::LinkFailed);
    ExpectLinkReleased();
    if (!c.Received) {
      EXPECT_EQ(Image.Count(), 0);
      EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogBefore);
    }
  }
}

TEST_F(TDownloadTest, AnEndAskedForStopsTheDownloadWithNothingTakenOrTold) {
  // In the handshake of a silent unit, and in the middle of the image.
  for (int afterBytes : {-1, 100}) {
    SCOPED_TRACE(afterBytes);
    StartLog({TCallRecord{}, TCallRecord{}});
    TFakeUnit& unit = NewUnit();
    unit.Image = ImageOf({NumberedCall(5)});
    unit.AnswerOn = afterBytes < 0 ? 0 : 1;
    unit.StopAfter = afterBytes;
    platform::CatchEndSignals();
    unit.OnIn = [&unit, afterBytes](uint16_t) {
      if ((afterBytes < 0 ? unit.Samples >= 50 : unit.ImageBytesRead >= afterBytes) &&
          platform::EndSignal() == 0)
        platform::RequestEnd(SIGTERM);
    };
    const int told = Sink.Told;
    EXPECT_EQ(Run(), TDownloadOutcome::Interrupted);
    platform::ReleaseEndSignals();
    EXPECT_LT(unit.Samples, 1000);
    EXPECT_EQ(Image.Count(), 0);
    EXPECT_EQ(Sink.Told, told);
    EXPECT_EQ(ReadFileBytes("KALMIR.OPS"), LogBefore);
    ExpectLinkReleased();
  }
}

TEST_F(TDownloadTest, ANewCallWithAClockNoUnitShowsAsksForTheImageOnceMore) {
  // hours, minutes, day, month of the one new call; the others in the image are empty. The
  // unit sends the same image again, so an odd clock is taken as it comes after one repeat.
  const struct {
    int Hours, Minutes, Day, Month;
    int Fetches;
    std::string Time, Date;
  } kCases[] = {
      {23, 59, 31, 12, 1, "23:59", "31.12"},
      {0, 0, 0, 0, 1, " 0:00", "00. 0"},  // a unit whose clock was never set
      {24, 0, 1, 1, 2, "24:00", "01. 1"},
      {30, 8, 14, 1, 2, "30:08", "14. 1"},
      {12, 60, 1, 1, 2, "12:60", "01. 1"},
      {12, 63, 1, 1, 2, "12:63", "01. 1"},
      {12, 0, 14, 13, 2, "12:00", "14.13"},
      {12, 0, 1, 15, 2, "12:00", "01.15"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.Hours, c.Minutes, c.Day, c.Month}));
    StartLog({TCallRecord{}, TCallRecord{}});
    TFakeUnit& unit = NewUnit();
    fixtures::TTestCall call = NumberedCall(5);
    call.Hour = c.Hours;
    call.Minute = c.Minutes;
    call.Day = c.Day;
    call.Month = c.Month;
    unit.Image = ImageOf({call});
    unit.Repeats = {unit.Image, unit.Image};

    EXPECT_EQ(Run(), TDownloadOutcome::Decoded);
    EXPECT_EQ(unit.Answers, c.Fetches);
    EXPECT_EQ(unit.RequestsAfterAnswer, 0);
    EXPECT_FALSE(Busy);
    ASSERT_EQ(CallLogFile.RecordCount(), 3);
    EXPECT_EQ(CallLogFile.ReadRecord(2).Time.Str(), c.Time);
    EXPECT_EQ(CallLogFile.ReadRecord(2).Date.Str(), c.Date);
    ExpectLinkReleased();
  }
}

TEST_F(TDownloadTest, AnOddClockIsTakenOnlyFromTwoImagesAlikeInARow) {
  // The images of the fetches in turn, by name:
  //   A   a new call at 25:10 (number 1), and an older call the log holds (number 9);
  //   B   a call arrived meanwhile (number 2), then A's;
  //   N   A with noise: the odd call's minute differs (sum fixed up);
  //   C   A without its odd call: the line made it up, and the real call is number 3;
  //   S   A with a wrong check byte.
  fixtures::TTestCall odd = NumberedCall(1);
  odd.Hour = 25;
  odd.Minute = 10;
  fixtures::TTestCall noisy = odd;
  noisy.Minute = 61;
  const std::vector<uint8_t> a = ImageOf({odd, NumberedCall(9)});
  const std::vector<uint8_t> b = ImageOf({NumberedCall(2), odd, NumberedCall(9)});
  const std::vector<uint8_t> n = ImageOf({noisy, NumberedCall(9)});
  const std::vector<uint8_t> cl = ImageOf({NumberedCall(3), NumberedCall(9)});
  std::vector<uint8_t> sumWrong = a;
  sumWrong[kImageCheckByte] ^= 0x01;
  const struct {
    const char* Name;
    std::vector<std::vector<uint8_t>> Images;
    TDownloadOutcome Outcome;
    std::vector<int> Appended;  // NumberedCall numbers, oldest first
  } kCases[] = {
      {"A A", {a, a}, TDownloadOutcome::Decoded, {1}},
      {"A B B", {a, b, b}, TDownloadOutcome::Decoded, {1, 2}},
      {"A N N", {a, n, n}, TDownloadOutcome::Decoded, {1}},
      {"A C", {a, cl}, TDownloadOutcome::Decoded, {3}},
      {"A B N", {a, b, n}, TDownloadOutcome::SumFailed, {}},
      {"A N A", {a, n, a}, TDownloadOutcome::SumFailed, {}},  // alike, but not in a row
      {"A S", {a, sumWrong}, TDownloadOutcome::SumFailed, {}},
      {"A B C", {a, b, cl}, TDownloadOutcome::Decoded, {3}},  // the last one judged as ever
      {"A", {a}, TDownloadOutcome::LinkFailed, {}},           // the repeat goes unanswered
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    StartLog({TCallRecord{}, TCallRecord{}, RecordOf(NumberedCall(9))});
    TFakeUnit& unit = NewUnit();
    unit.Image = c.Images.front();
    unit.Repeats.assign(c.Images.begin() + 1, c.Images.end());
    unit.Repeats.push_back(c.Images.back());  // one more, never asked for
    if (c.Outcome == TDownloadOutcome::LinkFailed) unit.Repeats.clear();
    const int told = Sink.Told;

    EXPECT_EQ(Run(), c.Outcome);
    EXPECT_EQ(unit.Answers, static_cast<int>(c.Images.size()));
    EXPECT_EQ(Sink.Told, told + (c.Outcome == TDownloadOutcome::Decoded ? 1 : 0));
    EXPECT_FALSE(Busy);
    ExpectLinkReleased();
    std::vector<std::string> appended, expected;
    for (TCallRecNo r = 3; r < CallLogFile.RecordCount(); ++r)
      appended.push_back(CallLogFile.ReadRecord(r).Number.Str());
    for (int k : c.Appended) expected.push_back(NumberedCall(k).Number);
    EXPECT_EQ(appended, expected);
    if (c.Outcome == TDownloadOutcome::LinkFailed)
      EXPECT_EQ(Image.Count(), 0);
    else
      EXPECT_EQ(fixtures::BytesOf(Image), c.Images.back());  // the last image is kept
  }
}

TEST_F(TDownloadTest, AnOddEntryTheUnitHoldsHoldsBackNoLaterCall) {
  // The unit keeps an entry at hour 25 and stores two real calls after it; each call is
  // fetched as it comes, and the odd one, once in the log, is not asked about again.
  const struct {
    std::string Number;
    int Day, Month, Hour, Minute;
    int Fetches;
  } kCalls[] = {
      {"4953333", 5, 3, 25, 10, 2},
      {"4954444", 6, 3, 10, 10, 1},
      {"4955555", 7, 3, 11, 20, 1},
  };
  std::vector<fixtures::TTestCall> memory;
  for (const auto& k : kCalls) {
    SCOPED_TRACE(k.Number);
    fixtures::TTestCall call;
    call.Number = k.Number;
    call.Day = k.Day, call.Month = k.Month, call.Hour = k.Hour, call.Minute = k.Minute;
    memory.insert(memory.begin(), call);
    TFakeUnit& unit = NewUnit();
    unit.Image = ImageOf(memory);
    unit.Repeats = {unit.Image, unit.Image};
    EXPECT_EQ(Run(), TDownloadOutcome::Decoded);
    EXPECT_EQ(unit.Answers, k.Fetches);
  }
  ASSERT_EQ(CallLogFile.RecordCount(), 5);
  const char* kExpected[][3] = {
      {"4953333", "05. 3", "25:10"}, {"4954444", "06. 3", "10:10"}, {"4955555", "07. 3", "11:20"}};
  for (int i = 0; i < 3; ++i) {
    const TCallRecord rec = CallLogFile.ReadRecord(2 + i);
    EXPECT_EQ(rec.Number.Str(), kExpected[i][0]);
    EXPECT_EQ(rec.Date.Str(), kExpected[i][1]);
    EXPECT_EQ(rec.Time.Str(), kExpected[i][2]);
  }
}

TEST_F(TDownloadTest, NoiseThatPassesTheSumNeverLogsAnImpossibleCall) {
  // Images a noisy line may bring, each with a check byte that matches: wholly random ones,
  // and the unit's real memory with a few bytes hit. Every fetch brings a fresh one, as noise
  // does; whatever gets through must be calls a unit can show.
  std::mt19937 random(20270103);
  const std::vector<fixtures::TTestCall> real = fixtures::NumberedCalls(40);
  const std::vector<uint8_t> memory = ImageOf(real);
  auto noisy = [&] {
    std::vector<uint8_t> bytes = memory;
    if (random() % 2 == 0) {
      for (int i = 0; i < kImageCheckByte; ++i)
        bytes[static_cast<std::size_t>(i)] = random() & 0xFF;
    } else {
      const int hits = 1 + static_cast<int>(random() % 8);
      for (int h = 0; h < hits; ++h) bytes[random() % kImageCheckByte] = random() & 0xFF;
    }
    uint8_t sum = 0;
    for (int i = 0; i < kImageCheckByte; ++i)
      sum = static_cast<uint8_t>(sum + bytes[static_cast<std::size_t>(i)]);
    bytes[kImageCheckByte] = sum;
    return bytes;
  };
  int decoded = 0, refused = 0, appended = 0;
  for (int run = 0; run < 2000; ++run) {
    // The log holds the real calls up to a random one, or none of them.
    std::vector<TCallRecord> log = {TCallRecord{}, TCallRecord{}};
    for (int k = static_cast<int>(random() % 50); k < 40; ++k)
      log.push_back(RecordOf(real[static_cast<std::size_t>(k)]));
    StartLog(log);
    TFakeUnit& unit = NewUnit();
    std::vector<std::vector<uint8_t>> images = {noisy()};
    while (images.size() < kMostFetches) {
      std::vector<uint8_t> next = noisy();
      if (next != images.back()) images.push_back(std::move(next));
    }
    unit.Image = images[0];
    unit.Repeats.assign(images.begin() + 1, images.end());

    const TCallRecNo before = CallLogFile.RecordCount();
    const TDownloadOutcome outcome = Run();
    ASSERT_TRUE(outcome == TDownloadOutcome::Decoded || outcome == TDownloadOutcome::SumFailed)
        << "run " << run;
    (outcome == TDownloadOutcome::Decoded ? decoded : refused)++;
    for (TCallRecNo r = before; r < CallLogFile.RecordCount(); ++r) {
      ++appended;
      const TCallRecord rec = CallLogFile.ReadRecord(r);
      ASSERT_TRUE(fixtures::RecordClockPossible(rec))
          << "run " << run << ": " << rec.Number.Str() << " " << rec.Date.Str() << " "
          << rec.Time.Str();
    }
  }
  // The noise was of both kinds: some images went through, some did not.
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(appended, 0);
}

TEST_F(TDownloadTest, ACallTheSettingsLeaveOutOrOneAlreadyLoggedIsNotLookedAt) {
  // Only calls about to be appended give the image away: an impossible clock on a call that is
  // left out, or on an old one the log holds, changes nothing.
  fixtures::TTestCall leftOut = NumberedCall(6);
  leftOut.Hour = 30;
  leftOut.Number = "-------";
  fixtures::TTestCall old = NumberedCall(8);
  old.Minute = 61;
  Settings.RememberFlags = 0;
  StartLog({TCallRecord{}, TCallRecord{}, RecordOf(NumberedCall(7))});
  TFakeUnit& unit = NewUnit();
  unit.Image = ImageOf({NumberedCall(5), leftOut, NumberedCall(7), old});
  EXPECT_EQ(Run(), TDownloadOutcome::Decoded);
  EXPECT_EQ(unit.Answers, 1);  // nothing to ask the unit again about
  ASSERT_EQ(CallLogFile.RecordCount(), 4);
  EXPECT_EQ(CallLogFile.ReadRecord(3).Number.Str(), NumberedCall(5).Number);
}

TEST_F(TDownloadTest, WithoutALineTheDownloadEndsAtOnceAfterOneLookForIt) {
  // With a UART set up, it is set up again once, in case the device is back; without one
  // nothing at all is touched. No request either way.
  const struct {
    bool Device;
    int PortIndex;
  } kCases[] = {{false, 1}, {true, 4}, {true, -1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.PortIndex);
    TFakeUnit& unit = NewUnit(c.PortIndex);
    unit.Device = c.Device;
    unit.Image = ImageOf({NumberedCall(5)});

    EXPECT_EQ(Run(), TDownloadOutcome::LinkFailed);
    if (c.PortIndex == 1)
      EXPECT_EQ(unit.Log, (std::vector<TPortAccess>{OutAccess(0x2FB, 0x83), OutAccess(0x2F8, 0x06),
                                                    OutAccess(0x2F9, 0x00), OutAccess(0x2FB, 0x03),
                                                    OutAccess(0x2F9, 0x00)}));
    else
      EXPECT_TRUE(unit.Log.empty());
    ExpectLinkReleased();
  }
}

TEST_F(TDownloadTest, ALineThatCameBackIsSetUpAgainAndUsed) {
  TFakeUnit& unit = NewUnit();
  unit.Device = false;
  unit.Image = ImageOf({NumberedCall(5)});
  // The device opens again when the UART's line control is written without the latch bit.
  unit.OnOut = [&unit](uint16_t port, uint8_t value) {
    if (port == 0x2FB && value == 0x03) unit.Device = true;
  };
  EXPECT_EQ(Run(), TDownloadOutcome::Decoded);
  ASSERT_EQ(CallLogFile.RecordCount(), 3);
  EXPECT_EQ(CallLogFile.ReadRecord(2).Number.Str(), NumberedCall(5).Number);
}

TEST_F(TDownloadTest, LineThatGoesAwayEndsTheDownloadAtOnce) {
  // In the handshake, and in the middle of the image.
  for (int afterBytes : {-1, 100}) {
    SCOPED_TRACE(afterBytes);
    TFakeUnit& unit = NewUnit();
    unit.Image = ImageOf({NumberedCall(5)});
    unit.AnswerOn = afterBytes < 0 ? 0 : 1;
    unit.StopAfter = afterBytes;
    unit.OnIn = [&unit, afterBytes](uint16_t) {
      if (afterBytes < 0 ? unit.Samples >= 50 : unit.ImageBytesRead >= afterBytes)
        unit.Device = false;
    };
    EXPECT_EQ(Run(), TDownloadOutcome::LinkFailed);
    // Waiting the time-out out would take hundreds of thousands of samples, and the silence
    // in the image thousands.
    EXPECT_LT(unit.Samples, 200);
    EXPECT_EQ(Image.Count(), 0);
    ExpectLinkReleased();
  }
}

TEST_F(TDownloadTest, InterruptsAreMaskedAndTheGateOpenFromHandshakeToTheLastByte) {
  Unit->Image = ImageOf({NumberedCall(5)});
  ASSERT_EQ(Run(), TDownloadOutcome::Decoded);
  const auto& log = Unit->Log;
  auto first = [&](auto pred) { return std::find_if(log.begin(), log.end(), pred) - log.begin(); };
  auto last = [&](auto pred) {
    return log.rend() - std::find_if(log.rbegin(), log.rend(), pred) - 1;
  };
  const auto cli = first([](const TPortAccess& a) { return a.Kind == TPortAccess::Cli; });
  const auto sti = first([](const TPortAccess& a) { return a.Kind == TPortAccess::Sti; });
  const auto gateOpen = first([](const TPortAccess& a) { return a == OutAccess(0x61, 0x01); });
  const auto gateShut = first([](const TPortAccess& a) { return a == OutAccess(0x61, 0x00); });
  const auto firstRequest = first([](const TPortAccess& a) { return a == OutAccess(kData, 0x00); });
  const auto lastRead =
      last([](const TPortAccess& a) { return a.Kind == TPortAccess::In && a.Port == kData; });
  EXPECT_LT(cli, gateOpen);
  EXPECT_LT(gateOpen, firstRequest);
  EXPECT_LT(lastRead, sti);
  EXPECT_LT(lastRead, gateShut);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const TPortAccess& a) { return a.Kind == TPortAccess::Cli; }),
            1);
  EXPECT_EQ(log[static_cast<std::size_t>(gateOpen) - 4], OutAccess(0x43, 0xB6));
}

}  // namespace
}  // namespace kalmir
