#include "outlets/calls/call_texts.h"

#include <gtest/gtest.h>

#include "models/calllog/call_log_file.h"
#include "platform/files/testing_support.h"

namespace kalmir {
namespace {

using CallTextsTest = platform::fixtures::TTempDirTest;

std::string Bytes(const TCallRecord& call) {
  return std::string(reinterpret_cast<const char*>(&call), sizeof call);
}

// The feed's start-up log: the last calls of the file, oldest first, never the two leading
// placeholder records, each with its comment.
TEST_F(CallTextsTest, CallLogLinesAreTheLastCallsWithoutThePlaceholders) {
  std::string log(2 * sizeof(TCallRecord), '\0');
  for (const char* number : {"1000001", "1000002", "1000003"})
    log += Bytes(MakeCallRecord(number, "1", "24.12", "10:31"));
  platform::fixtures::WriteFileBytes(std::string(kCallLogFileName), log);
  auto comment = [](std::string_view number) {
    return number == "1000003" ? std::string("Office") : std::string();
  };
  const TLocalDate today{2025, 12, 25};

  std::vector<std::string> lines = CallLogLines(2, "-", comment, today);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "CIDLOG: *DATE*12242025*TIME*1031*LINE*-*NMBR*1000002*MESG*NONE*NAME*NO NAME*");
  EXPECT_EQ(lines[1],
            "CIDLOG: *DATE*12242025*TIME*1031*LINE*-*NMBR*1000003*MESG*NONE*NAME*Office*");

  EXPECT_EQ(CallLogLines(500, "-", comment, today).size(), 3u);
  platform::fixtures::WriteFileBytes(std::string(kCallLogFileName), log.substr(0, 44));
  EXPECT_TRUE(CallLogLines(500, "-", comment, today).empty());
}

// The outlets' JSON is the call's object with "late" as its last key; the flag travels along.
TEST(CallTextsLateTest, TheOutletsJsonEndsWithTheLateKey) {
  const TCallRecord call = MakeCallRecord("1234567", "1", "24.12", "10:31");
  const TLocalDate today{2025, 12, 25};
  for (const bool late : {false, true}) {
    const TOutletCall out = MakeOutletCall(call, "", "HOME", today, late);
    EXPECT_EQ(out.Json, std::string("{\"number\":\"1234567\",\"category\":\"1\",\"date\":"
                                    "\"24.12\",\"time\":\"10:31\",\"datetime\":\"2025-12-"
                                    "24T10:31\",\"name\":null,\"line\":\"HOME\",\"late\":") +
                            (late ? "true}" : "false}"));
    EXPECT_EQ(out.Late, late);
    EXPECT_TRUE(out.NcidLine.starts_with("CID: ")) << "the line is made all the same";
  }
  EXPECT_FALSE(MakeOutletCall(call, "", "HOME", today).Late);
}

// The hook's KALMIR_DATETIME is the JSON's "datetime": empty where that is null, while the
// stored date and time stay as they are.
TEST(CallTextsLateTest, TheDateTimeIsTheJsonsOne) {
  const TLocalDate today{2025, 12, 25};
  EXPECT_EQ(
      MakeOutletCall(MakeCallRecord("1234567", "1", "24.12", " 9:05"), "", "-", today).DateTime,
      "2025-12-24T09:05");
  const TOutletCall unset =
      MakeOutletCall(MakeCallRecord("1234567", "1", "00. 0", " 0:00"), "", "-", today);
  EXPECT_EQ(unset.DateTime, "");
  EXPECT_EQ(unset.Date, "00. 0");
}

}  // namespace
}  // namespace kalmir
