#include "models/unitlink/image_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/testing_image.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;
using fixtures::CollectionOf;
using fixtures::EmptyCall;
using fixtures::ImageOf;
using fixtures::NumberedCall;
using fixtures::NumberedCalls;
using fixtures::TTestCall;

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
    out += buf;
  }
  return out;
}

std::string RawBytes(const TCallRecord& rec) {
  return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
}

// The call log as a test sees it: the decoder's own view of a call, a record of the file.
TCallRecord RecordOf(const TTestCall& call) {
  auto image = CollectionOf(ImageOf({call}));
  return DecodeEntry(*image, 0);
}

class TDecodeImageTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    Settings.RememberFlags = kRememberUnidentified | kRememberPartial;
  }
  void TearDown() override {
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }

  void OpenLog(const std::vector<TCallRecord>& records) {
    std::string bytes;
    for (const TCallRecord& rec : records) bytes += RawBytes(rec);
    WriteFileBytes("KALMIR.OPS", bytes);
    ASSERT_TRUE(OpenCallLog());
    Before = CallLogFile.RecordCount();
  }

  // Decodes an image of calls (entry 0 first) and returns the numbers appended, in order.
  // The sink is told once, whatever the image holds.
  std::vector<std::string> Decode(const std::vector<TTestCall>& calls) {
    auto image = CollectionOf(ImageOf(calls));
    bool busy = true;
    const int told = Sink.Told;
    DecodeImage(*image, busy, Sink);
    EXPECT_FALSE(busy);
    EXPECT_EQ(Sink.Told, told + 1);
    std::vector<std::string> appended;
    for (TCallRecNo r = Before; r < CallLogFile.RecordCount(); ++r)
      appended.push_back(CallLogFile.ReadRecord(r).Number.Str());
    return appended;
  }

  static std::vector<std::string> NumbersOf(const std::vector<int>& ks) {
    std::vector<std::string> numbers;
    for (int k : ks) numbers.push_back(NumberedCall(k).Number);
    return numbers;
  }

  TCallRecNo Before = 0;
  testing::TAppendingSink Sink;
};

TEST(NibbleCharTest, GivesTheUnitsDigitAlphabet) {
  std::string chars;
  for (int v = 0; v < 16; ++v) chars.push_back(NibbleChar(static_cast<uint8_t>(v)));
  EXPECT_EQ(chars, "0123456789- P_AH");
  EXPECT_EQ(NibbleChar(0xF3), '3');
}

TEST(ZeroPadTest, PadsOnlyASpaceBeforeOneDigit) {
  const struct {
    std::string In, Out;
  } kCases[] = {{" 0", "00"}, {" 5", "05"}, {" 9", "09"}, {"10", "10"}, {"  ", "  "},
                {" -", " -"}, {"5", "5"},   {" 10", " 10"}, {"", ""}};
  for (const auto& c : kCases) {
    std::string s = c.In;
    ZeroPad(s);
    EXPECT_EQ(s, c.Out) << "'" << c.In << "'";
  }
}

TEST(DecodeEntryTest, DateAndTimeBytesOfTheTwoExamples) {
  const struct {
    int Day, Month, Hour, Minute;
    std::string Date, Time;
  } kCases[] = {
      {5, 3, 9, 5, "05 30 35 2E 20 33", "05 20 39 3A 30 35"},
      {17, 11, 23, 40, "05 31 37 2E 31 31", "05 32 33 3A 34 30"},
  };
  for (const auto& c : kCases) {
    TTestCall call;
    call.Day = c.Day, call.Month = c.Month, call.Hour = c.Hour, call.Minute = c.Minute;
    const std::string raw = RawBytes(RecordOf(call));
    EXPECT_EQ(Hex(raw.substr(10, 6)), c.Date);
    EXPECT_EQ(Hex(raw.substr(16, 6)), c.Time);
  }
}

TEST(DecodeEntryTest, NumberDigitsComeLowNibbleFirstAndCategoryFromTheHighNibbleOfB3) {
  // b0..b3 = 0x21 0x43 0x65 0xE7: digits 1..7, category value 14.
  std::vector<uint8_t> bytes(694, 0);
  const uint8_t entry[7] = {0x21, 0x43, 0x65, 0xE7, 0xFF, 0xFF, 0xFF};
  for (int i = 0; i < 7; ++i) bytes[7 + i] = entry[i];
  auto image = CollectionOf(bytes);
  const TCallRecord rec = DecodeEntry(*image, 1);
  EXPECT_EQ(rec.Number.Str(), "1234567");
  EXPECT_EQ(rec.Category.Str(), "A");
  // Unused bits are ignored; out-of-range values are written as they come.
  EXPECT_EQ(rec.Time.Str(), "31:63");
  EXPECT_EQ(rec.Date.Str(), "31.15");
  const std::string raw = RawBytes(rec);
  EXPECT_EQ(Hex(raw.substr(0, 1) + raw.substr(8, 1) + raw.substr(10, 1) + raw.substr(16, 1)),
            "07 01 05 05");
}

TEST(DecodeEntryTest, ZeroValuesArePaddedByTheirOwnRule) {
  TTestCall call;
  call.Day = 0, call.Month = 0, call.Hour = 0, call.Minute = 0;
  const TCallRecord rec = RecordOf(call);
  EXPECT_EQ(rec.Date.Str(), "00. 0");
  EXPECT_EQ(rec.Time.Str(), " 0:00");
}

TEST(SkipEntryTest, RememberFlagsDecideOnUnidentifiedAndPartlyIdentifiedNumbers) {
  const std::string kNumbers[] = {"-------", "12-45-7", "1234567", "-      ", "P_AH 09"};
  const struct {
    uint16_t Flags;
    bool Skip[5];
  } kCases[] = {
      {0, {true, true, false, true, false}},
      {1, {false, true, false, true, false}},
      {2, {true, false, false, false, false}},
      {3, {false, false, false, false, false}},
  };
  for (const auto& c : kCases) {
    Settings.RememberFlags = c.Flags;
    for (int i = 0; i < 5; ++i) {
      TTestCall call;
      call.Number = kNumbers[i];
      EXPECT_EQ(SkipEntry(RecordOf(call)), c.Skip[i])
          << "flags " << c.Flags << " number '" << kNumbers[i] << "'";
    }
  }
}

TEST_F(TDecodeImageTest, EmptyLogTakesNinetyEightEntriesOldestFirst) {
  OpenLog({});
  std::vector<int> expected;
  for (int k = 97; k >= 0; --k) expected.push_back(k);
  EXPECT_EQ(Decode(NumberedCalls(99)), NumbersOf(expected));
}

TEST_F(TDecodeImageTest, LogHoldingNoneOfTheCallsTakesAllOfThem) {
  OpenLog({TCallRecord{}, TCallRecord{}, RecordOf(NumberedCall(500))});
  std::vector<int> expected;
  for (int k = 98; k >= 0; --k) expected.push_back(k);
  EXPECT_EQ(Decode(NumberedCalls(99)), NumbersOf(expected));
}

TEST_F(TDecodeImageTest, EntriesNewerThanTheFirstKnownOneAreAppended) {
  const struct {
    int Known;  // the entry already in the log
    std::vector<int> Appended;
  } kCases[] = {{0, {}}, {1, {0}}, {3, {2, 1, 0}}};
  for (const auto& c : kCases) {
    OpenLog({TCallRecord{}, TCallRecord{}, RecordOf(NumberedCall(c.Known)),
             RecordOf(NumberedCall(700))});
    EXPECT_EQ(Decode(NumberedCalls(99)), NumbersOf(c.Appended)) << "known " << c.Known;
    CallLogFile.Close();
  }
}

TEST_F(TDecodeImageTest, CategoryTakesNoPartInRecognisingACall) {
  TTestCall logged = NumberedCall(2);
  logged.Category = '9';
  OpenLog({RecordOf(logged)});
  EXPECT_EQ(Decode(NumberedCalls(5)), NumbersOf({1, 0}));
}

TEST_F(TDecodeImageTest, OnlyTheLastNinetyNineRecordsAreLookedAt) {
  std::vector<int> all;
  for (int k = 98; k >= 0; --k) all.push_back(k);
  // Entry 1 is in the log with `after` records behind it.
  const struct {
    int After;
    std::vector<int> Appended;
  } kCases[] = {{98, {0}}, {99, all}};
  for (const auto& c : kCases) {
    std::vector<TCallRecord> log = {RecordOf(NumberedCall(1))};
    for (int i = 0; i < c.After; ++i) log.push_back(RecordOf(NumberedCall(1000 + i)));
    OpenLog(log);
    EXPECT_EQ(CallLogged(RecordOf(NumberedCall(1))), c.After < 99) << "after " << c.After;
    EXPECT_EQ(Decode(NumberedCalls(99)), NumbersOf(c.Appended)) << "after " << c.After;
    CallLogFile.Close();
  }
}

TEST_F(TDecodeImageTest, SettingsLeaveOutNumbersAsTheySay) {
  const struct {
    uint16_t Flags;
    std::vector<std::string> Appended;
  } kCases[] = {
      {0, {"1234567"}},
      {1, {"-------", "1234567"}},
      {2, {"12-45-7", "1234567"}},
      {3, {"-------", "12-45-7", "1234567"}},
  };
  for (const auto& c : kCases) {
    Settings.RememberFlags = c.Flags;
    OpenLog({TCallRecord{}, TCallRecord{}, RecordOf(NumberedCall(3))});
    std::vector<TTestCall> calls(4);
    calls[0].Number = "1234567";
    calls[1].Number = "12-45-7";
    calls[2].Number = "-------";
    calls[3] = NumberedCall(3);
    EXPECT_EQ(Decode(calls), c.Appended) << "flags " << c.Flags;
    CallLogFile.Close();
  }
}

TEST_F(TDecodeImageTest, SevenSpacesAreNeverAppended) {
  for (uint16_t flags : {0, 3}) {
    Settings.RememberFlags = flags;
    OpenLog({TCallRecord{}});
    std::vector<TTestCall> calls = {NumberedCall(0), EmptyCall(), NumberedCall(2)};
    calls[1].Day = 9;  // an empty number with a date is still empty
    EXPECT_EQ(Decode(calls), NumbersOf({2, 0})) << "flags " << flags;
    CallLogFile.Close();
  }
}

TEST_F(TDecodeImageTest, SkippedEntriesStillMarkWhereTheKnownCallsBegin) {
  Settings.RememberFlags = 3;
  TTestCall unknown;
  unknown.Number = "-------";
  OpenLog({TCallRecord{}, RecordOf(unknown)});
  Settings.RememberFlags = 0;
  EXPECT_EQ(Decode({NumberedCall(0), unknown, NumberedCall(2)}), NumbersOf({0}));
}

TEST_F(TDecodeImageTest, AppendedRecordsAreWholeCallRecords) {
  OpenLog({TCallRecord{}, TCallRecord{}});
  TTestCall call;
  call.Number = "4951234";
  call.Category = '7';
  call.Day = 5, call.Month = 3, call.Hour = 9, call.Minute = 5;
  auto image = CollectionOf(ImageOf({call}));
  // Entry 0 is the only entry that is not empty; the log holds none of them.
  bool busy = true;
  DecodeImage(*image, busy, Sink);
  ASSERT_EQ(CallLogFile.RecordCount(), 3);
  EXPECT_EQ(RawBytes(CallLogFile.ReadRecord(2)),
            RawBytes(MakeCallRecord("4951234", "7", "05. 3", " 9:05")));
}

}  // namespace
}  // namespace kalmir
