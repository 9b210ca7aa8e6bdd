#include "models/calllog/mask_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/match_mask.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using platform::fixtures::WriteFileBytes;

// Numbers of every shape a file may hold, drawn from few characters so that masks find many:
// 0 to 7 characters of "5", "0", "-" and " ", and now and then a length byte beyond the field.
std::string MixedLogBytes(int records, std::uint32_t seed) {
  std::string bytes;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
  };
  for (int k = 0; k < records; ++k) {
    std::string number;
    const unsigned length = next() % 8;
    for (unsigned i = 0; i < length; ++i) number += "50- "[next() % 4];
    TCallRecord rec = MakeCallRecord(number, "1", "01. 1", " 0:00");
    std::string raw(reinterpret_cast<const char*>(&rec), sizeof rec);
    if (next() % 16 == 0) raw[0] = static_cast<char>(0xFF);
    bytes += raw;
  }
  return bytes;
}

const char* const kMasks[] = {"-------", "5",       "0",   "-",      "55",
                              "5-5-5-5", "0000000", "-0-", "5050505"};

// The search as a record at a time reads it: the count, then one positioned read per call.
struct TFound {
  TMaskScanCount Count;
  std::vector<TCallRecNo> Listed;
};

TFound RecordAtATime(std::string_view mask, std::size_t room) {
  TFound found;
  const TCallRecNo count = CallLogFile.RecordCount();
  for (TCallRecNo recNo = 2; recNo < count; ++recNo) {
    if (!MatchMask(CallLogFile.ReadRecord(recNo).Number.View(), mask)) continue;
    ++found.Count.Fitting;
    if (found.Listed.size() < room) {
      found.Listed.push_back(recNo);
      ++found.Count.Listed;
    }
  }
  return found;
}

// The block scan into a list with room for room calls; list must never be asked again once
// it has refused.
TFound InBlocks(std::string_view mask, std::size_t room, std::size_t block) {
  TFound found;
  bool refused = false;
  found.Count = ScanByMask(
      mask,
      [&](TCallRecNo recNo) {
        EXPECT_FALSE(refused) << "asked again after it refused";
        if (found.Listed.size() == room) return !(refused = true);
        found.Listed.push_back(recNo);
        return true;
      },
      block);
  return found;
}

class TMaskScanTest : public platform::fixtures::TTempDirTest {
 protected:
  void TearDown() override {
    CallLogFile.Close();
    TTempDirTest::TearDown();
  }
  void OpenLog(const std::string& bytes) {
    CallLogFile.Close();
    WriteFileBytes("KALMIR.OPS", bytes);
    ASSERT_TRUE(OpenCallLog());
  }
};

TEST_F(TMaskScanTest, BlocksFindWhatTheRecordAtATimeSearchFinds) {
  constexpr std::size_t kRoomy = 1u << 30;
  struct TCase {
    int Records;
    int TrailingBytes;  // of a partial record after the whole ones
    std::size_t Block;
    std::size_t Room;  // of the list
  } const cases[] = {
      {0, 0, kMaskScanBlock, kRoomy},
      {0, 5, kMaskScanBlock, kRoomy},
      {1, 0, kMaskScanBlock, kRoomy},
      {2, 21, kMaskScanBlock, kRoomy},
      {3, 0, 1, kRoomy},
      {3, 11, kMaskScanBlock, kRoomy},
      {40, 0, 1, kRoomy},
      {40, 7, 3, kRoomy},
      {40, 0, 38, kRoomy},
      {40, 0, 39, kRoomy},
      {2 + kMaskScanBlock - 1, 0, kMaskScanBlock, kRoomy},
      {2 + kMaskScanBlock, 0, kMaskScanBlock, kRoomy},
      {2 + kMaskScanBlock + 1, 21, kMaskScanBlock, kRoomy},
      {3 * kMaskScanBlock, 1, kMaskScanBlock, kRoomy},
      // A list that fills up: the rest is counted, the same way at any block size.
      {40, 0, 3, 0},
      {40, 0, 3, 5},
      {3 * kMaskScanBlock, 0, kMaskScanBlock, 100},
      {3 * kMaskScanBlock, 0, 7, 2000},
  };
  for (const TCase& c : cases) {
    OpenLog(MixedLogBytes(c.Records, static_cast<std::uint32_t>(c.Records)) +
            std::string(static_cast<std::size_t>(c.TrailingBytes), '5'));
    for (const char* mask : kMasks) {
      const TFound want = RecordAtATime(mask, c.Room);
      const TFound got = InBlocks(mask, c.Room, c.Block);
      const std::string what = std::to_string(c.Records) + " records, " +
                               std::to_string(c.TrailingBytes) + " bytes more, block " +
                               std::to_string(c.Block) + ", room " + std::to_string(c.Room) +
                               ", mask " + mask;
      EXPECT_EQ(got.Listed, want.Listed) << what;
      EXPECT_EQ(got.Count.Fitting, want.Count.Fitting) << what;
      EXPECT_EQ(got.Count.Listed, want.Count.Listed) << what;
    }
  }
}

TEST_F(TMaskScanTest, AFullListLeavesOutTheLaterCallsAndCountsThem) {
  std::string bytes = MixedLogBytes(2, 1);
  for (int k = 0; k < 30; ++k) {
    const TCallRecord rec = MakeCallRecord(k % 3 ? "5000000" : "6000000", "1", "01. 1", " 0:00");
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  OpenLog(bytes);
  const TFound found = InBlocks("5", 4, 8);
  EXPECT_EQ(found.Listed, (std::vector<TCallRecNo>{3, 4, 6, 7}));
  EXPECT_EQ(found.Count.Listed, 4);
  EXPECT_EQ(found.Count.Fitting, 20);
}

TEST_F(TMaskScanTest, EachScanSeesTheLogAsItIsWhenItStarts) {
  const TCallRecord fits = MakeCallRecord("5555555", "1", "01. 1", " 0:00");
  OpenLog(MixedLogBytes(10, 3) + std::string(reinterpret_cast<const char*>(&fits), sizeof fits));
  const TMaskScanCount before = InBlocks("5555555", 100, 4).Count;
  ASSERT_GT(before.Fitting, 0);

  // Calls appended while the scan runs are not among its findings...
  const TMaskScanCount during = ScanByMask(
      "5555555",
      [&](TCallRecNo) {
        CallLogFile.AppendRecord(fits);
        return true;
      },
      4);
  EXPECT_EQ(during.Fitting, before.Fitting);
  // ...but the next scan finds them, and those appended before it.
  CallLogFile.AppendRecord(fits);
  const TFound after = InBlocks("5555555", 100, 4);
  EXPECT_EQ(after.Count.Fitting, before.Fitting + during.Fitting + 1);
  EXPECT_EQ(after.Listed, RecordAtATime("5555555", 100).Listed);
  EXPECT_EQ(after.Listed.back(), CallLogFile.RecordCount() - 1);
}

}  // namespace
}  // namespace kalmir
