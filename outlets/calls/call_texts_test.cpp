#include "outlets/calls/call_texts.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "models/calllog/call_log_file.h"
#include "outlets/call_hook.h"
#include "outlets/ncid_server.h"
#include "outlets/outlet_call.h"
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

  std::vector<std::string> lines = CallLogLines("KALMIR.OPS", 2, "-", comment, today);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "CIDLOG: *DATE*12242025*TIME*1031*LINE*-*NMBR*1000002*MESG*NONE*NAME*NO NAME*");
  EXPECT_EQ(lines[1],
            "CIDLOG: *DATE*12242025*TIME*1031*LINE*-*NMBR*1000003*MESG*NONE*NAME*Office*");

  EXPECT_EQ(CallLogLines("KALMIR.OPS", 500, "-", comment, today).size(), 3u);
  platform::fixtures::WriteFileBytes(std::string(kCallLogFileName), log.substr(0, 44));
  EXPECT_TRUE(CallLogLines("KALMIR.OPS", 500, "-", comment, today).empty());
}

// The stamp in a call's id stays while the log grows and changes with a log made afresh.
TEST_F(CallTextsTest, TheLogStampLastsAsLongAsTheLog) {
  const std::string log(kCallLogFileName);
  EXPECT_EQ(CallLogStamp(log), 0u) << "no log, no stamp";
  platform::fixtures::WriteFileBytes(log, std::string(44, '\0'));
  const std::uint64_t first = CallLogStamp(log);
  EXPECT_NE(first, 0u);
  {
    std::FILE* f = std::fopen(log.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(Bytes(MakeCallRecord("1234567", "1", "24.12", "10:31")).c_str(), f);
    std::fclose(f);
  }
  EXPECT_EQ(CallLogStamp(log), first);
  // Kept open, the old file keeps its inode from being reused by the new one.
  std::FILE* old = std::fopen(log.c_str(), "rb");
  ASSERT_EQ(std::remove(log.c_str()), 0);
  platform::fixtures::WriteFileBytes(log, std::string(44, '\0'));
  EXPECT_NE(CallLogStamp(log), first);
  std::fclose(old);
}

// The outlets' value of a call of the feed, as each outlet writes it.
TOutletCall Told(const TCallRecord& record, TLocalDate today, bool late = false,
                 std::string comment = "") {
  TOutletCall call = OutletCallOf(TFedCall{record, 7, std::move(comment), late}, today, 42);
  call.Line = "HOME";  // as TOutlets writes in the configured label
  return call;
}

// The outlets' JSON is the call's object with "late" and the call's id as its last keys; the
// flag travels along.
TEST(CallTextsLateTest, TheOutletsJsonEndsWithTheLateKey) {
  const TCallRecord call = MakeCallRecord("1234567", "1", "24.12", "10:31");
  const TLocalDate today{2025, 12, 25};
  for (const bool late : {false, true}) {
    const TOutletCall out = Told(call, today, late);
    EXPECT_EQ(OutletCallJson(out),
              std::string("{\"number\":\"1234567\",\"category\":\"1\",\"date\":"
                          "\"24.12\",\"time\":\"10:31\",\"datetime\":\"2025-12-"
                          "24T10:31\",\"name\":null,\"line\":\"HOME\",\"late\":") +
                  (late ? "true" : "false") + ",\"id\":\"HOME:42:7\"}");
    EXPECT_EQ(out.Late, late);
    EXPECT_EQ(HookCallOf(out).Late, late);
    EXPECT_EQ(HookCallOf(out).Json, OutletCallJson(out));
    EXPECT_EQ(NcidCallLine(out),
              "CID: *DATE*12242025*TIME*1031*LINE*HOME*NMBR*1234567*MESG*NONE*NAME*NO NAME*")
        << "the line is made all the same";
  }
  EXPECT_FALSE(Told(call, today).Late);
  TOutletCall dash = Told(call, today);
  dash.Line = "-";
  EXPECT_NE(OutletCallJson(dash).find(",\"id\":\"-:42:7\"}"), std::string::npos);
  dash.Record = -1;
  EXPECT_EQ(OutletCallJson(dash).find("\"id\""), std::string::npos) << "no record, no id";
}

// The comment is the name of every payload, in UTF-8; a blank one is none.
TEST(CallTextsLateTest, TheCommentIsTheNameOfEveryPayload) {
  const TCallRecord call = MakeCallRecord("1234567", "1", "24.12", "10:31");
  const TLocalDate today{2025, 12, 25};
  const std::string ivanov = "\x88\xa2\xa0\xad\xae\xa2";  // "Иванов" in cp866
  const TOutletCall named = Told(call, today, false, ivanov);
  EXPECT_EQ(HookCallOf(named).Name, "Иванов");
  EXPECT_NE(OutletCallJson(named).find("\"name\":\"Иванов\""), std::string::npos);
  EXPECT_NE(NcidCallLine(named).find("*NAME*Иванов*"), std::string::npos);
  const TOutletCall blank = Told(call, today, false, " ");
  EXPECT_EQ(HookCallOf(blank).Name, "");
  EXPECT_NE(OutletCallJson(blank).find("\"name\":null"), std::string::npos);
  EXPECT_NE(NcidCallLine(blank).find("*NAME*NO NAME*"), std::string::npos);
}

// The hook's KALMIR_DATETIME is the JSON's "datetime": empty where that is null, while the
// stored date and time stay as they are.
TEST(CallTextsLateTest, TheDateTimeIsTheJsonsOne) {
  const TLocalDate today{2025, 12, 25};
  EXPECT_EQ(HookCallOf(Told(MakeCallRecord("1234567", "1", "24.12", " 9:05"), today)).DateTime,
            "2025-12-24T09:05");
  const THookCall unset = HookCallOf(Told(MakeCallRecord("1234567", "1", "00. 0", " 0:00"), today));
  EXPECT_EQ(unset.DateTime, "");
  EXPECT_EQ(unset.Date, "00. 0");
}

}  // namespace
}  // namespace kalmir
