#include "tv/base/cp866.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

using namespace tv::literals;

// The framework's literals are the ground floor's: one table behind both.
TEST(Cp866Test, TheFrameworksLiteralsAreTheTextFloors) {
  EXPECT_EQ("Записная книжка"_cp, text::Cp866FromUtf8("Записная книжка"));
  EXPECT_EQ("╔═╗"_cp, "\xC9\xCD\xBB");
}

}  // namespace
}  // namespace tv
