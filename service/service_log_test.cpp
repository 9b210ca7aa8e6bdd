#include "service/service_log.h"

#include <gtest/gtest.h>

namespace kalmir {
namespace {

TEST(ServiceLogTest, OneLinePerEventInEachStyle) {
  using TStyle = TServiceLog::TStyle;
  EXPECT_EQ(TServiceLog::Format("new call 1234567", 6, TStyle::Plain), "new call 1234567\n");
  EXPECT_EQ(TServiceLog::Format("port gone", 3, TStyle::Journal), "<3>port gone\n");
  // A comment holding a line end or an escape sequence cannot make a second line or colour.
  EXPECT_EQ(TServiceLog::Format("new call 1 a\nb\x1b[31m", 6, TStyle::Plain),
            "new call 1 a?b?[31m\n");
  const std::string onTerminal = TServiceLog::Format("port gone", 3, TStyle::Terminal);
  EXPECT_NE(onTerminal.find("\x1b[31mport gone\x1b[0m\n"), std::string::npos) << onTerminal;
}

}  // namespace
}  // namespace kalmir
