#include "web/site/web_sessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalmir {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

TEST(WebSessionsTest, BoundedSlidingAndUnguessable) {
  TWebSessions sessions(3, 30min);
  const auto t0 = TClock::time_point() + 1h;
  std::vector<std::string> cookies;
  for (int i = 0; i < 5; ++i)
    cookies.push_back(sessions.Open("user" + std::to_string(i), t0 + i * 1s));
  EXPECT_EQ(sessions.Size(), 3u);
  for (const auto& cookie : cookies) {
    EXPECT_EQ(cookie.size(), 64u);
    EXPECT_EQ(cookie.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_NE(cookies[3], cookies[4]);
  // The two oldest went; the rest are there for their users.
  EXPECT_EQ(sessions.Find(cookies[0], t0 + 10s), nullptr);
  EXPECT_EQ(sessions.Find(cookies[1], t0 + 10s), nullptr);
  ASSERT_NE(sessions.Find(cookies[2], t0 + 10s), nullptr);
  EXPECT_EQ(sessions.Find(cookies[2], t0 + 10s)->User, "user2");
  // The right name with a wrong secret, or a changed case, is no session.
  std::string forged = cookies[3];
  forged[63] = forged[63] == '0' ? '1' : '0';
  EXPECT_EQ(sessions.Find(forged, t0 + 10s), nullptr);
  std::string upper = cookies[3];
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(sessions.Find(upper, t0 + 10s), nullptr);
  EXPECT_EQ(sessions.Find(cookies[3].substr(0, 32), t0 + 10s), nullptr);
  // Sliding: used within its lifetime it stays; left alone for it, it goes.
  EXPECT_NE(sessions.Find(cookies[2], t0 + 25min), nullptr);
  EXPECT_NE(sessions.Find(cookies[2], t0 + 50min), nullptr);
  EXPECT_EQ(sessions.Find(cookies[3], t0 + 50min), nullptr);
  sessions.Close(cookies[2]);
  EXPECT_EQ(sessions.Find(cookies[2], t0 + 50min), nullptr);
}

}  // namespace
}  // namespace kalmir
