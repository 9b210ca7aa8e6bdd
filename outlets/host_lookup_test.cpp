#include "outlets/host_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace kalmir {
namespace {

// Runs loop until answer comes or two seconds pass.
void RunUntil(platform::TEventLoop& loop, const std::optional<THostAddresses>& answer) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!answer && std::chrono::steady_clock::now() < end) loop.RunOnce(50);
}

TEST(HostLookupTest, AnAddressIsItsOwnAnswerAtOnce) {
  platform::TEventLoop loop;
  THostLookup lookup(loop);
  for (const char* address : {"127.0.0.1", "::1"}) {
    std::optional<THostAddresses> answer;
    lookup.Start(address, 1883, [&](THostAddresses found) { answer = std::move(found); });
    ASSERT_TRUE(answer) << address;
    EXPECT_EQ(answer->Addresses, std::vector<std::string>{address});
    EXPECT_EQ(answer->Error, "");
  }
}

// The name comes back on the loop, not inside Start, and a cancelled lookup never answers,
// though its thread runs to its end.
TEST(HostLookupTest, ANameIsAnsweredOnTheLoopAndACancelledOneNever) {
  platform::TEventLoop loop;
  THostLookup lookup(loop);
  std::optional<THostAddresses> answer;
  lookup.Start("localhost", 1883, [&](THostAddresses found) { answer = std::move(found); });
  EXPECT_FALSE(answer);
  RunUntil(loop, answer);
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->Addresses.empty()) << answer->Error;
  EXPECT_TRUE(answer->Addresses[0] == "127.0.0.1" || answer->Addresses[0] == "::1")
      << answer->Addresses[0];

  std::optional<THostAddresses> cancelled;
  lookup.Start("localhost", 1883, [&](THostAddresses found) { cancelled = std::move(found); });
  lookup.Cancel();
  RunUntil(loop, cancelled);
  EXPECT_FALSE(cancelled);
}

}  // namespace
}  // namespace kalmir
