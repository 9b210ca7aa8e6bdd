#include "text/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace text {
namespace {

TEST(ResultTest, AStatusIsDoneUnlessAnErrorSaysWhyNot) {
  const TStatus done;
  EXPECT_TRUE(done);
  const TStatus failed = Failure("no such key");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Error().Message, "no such key");
  EXPECT_EQ(failed.Error().Line, 0);
}

TEST(ResultTest, AValueOrAnErrorWithItsLine) {
  struct Case {
    TResult<int> Result;
    bool Ok;
    std::string Text;  // of the error
  } cases[] = {
      {42, true, ""},
      {Failure("not a number"), false, "not a number"},
      {TFormatError{"unknown key", 7}, false, "line 7: unknown key"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.Result.Ok(), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(*c.Result, 42);
    } else {
      EXPECT_EQ(c.Result.Error().Text(), c.Text);
    }
  }
}

// A floor that needs more than a message gives its own error type; the value and the error
// are moved out, never copied, so either may own what cannot be copied.
TEST(ResultTest, AnErrorTypeOfItsOwnAndValuesMovedOut) {
  struct TKeyError {
    std::string Key;
    bool Untrusted = false;
  };
  TResult<std::unique_ptr<int>, TKeyError> value = std::make_unique<int>(5);
  ASSERT_TRUE(value);
  std::unique_ptr<int> taken = std::move(value).Value();
  EXPECT_EQ(*taken, 5);

  const TStatusOf<TKeyError> refused = TKeyError{"on_call", true};
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Error().Key, "on_call");
  EXPECT_TRUE(refused.Error().Untrusted);

  TStatusOf<std::vector<std::string>> all = std::vector<std::string>{"a:1: x", "a:2: y"};
  ASSERT_FALSE(all);
  EXPECT_EQ(std::move(all).Error().size(), 2u);
}

}  // namespace
}  // namespace text
