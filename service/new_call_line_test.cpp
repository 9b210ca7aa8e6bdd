#include "service/new_call_line.h"

#include <gtest/gtest.h>

#include "tv/base/cp866.h"

namespace kalmir {
namespace {

TEST(NewCallLineTest, NumberNameDayMonthAndTimeInTwoDigits) {
  using namespace tv::literals;
  const TCallRecord call = MakeCallRecord("1234567", "1", "05. 3", " 9:05");
  EXPECT_EQ(NewCallLine(call, std::string("Иванов"_cp)), "new call 1234567 Иванов 05.03 09:05");
  EXPECT_EQ(NewCallLine(call, ""), "new call 1234567 05.03 09:05");
  EXPECT_EQ(NewCallLine(call, " "), "new call 1234567 05.03 09:05") << "a blank comment is no name";
  EXPECT_EQ(NewCallLine(call, std::string("Иванов"_cp), true),
            "new call 1234567 Иванов 05.03 09:05 (late)");
}

}  // namespace
}  // namespace kalmir
