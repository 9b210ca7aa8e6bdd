#include "vocabulary/list_cursors.h"

#include <gtest/gtest.h>

namespace kalmir {
namespace {

TEST(ListCursorsTest, BothListsStartWithTheirCursorsHidden) {
  EXPECT_FALSE(CursorShown);
  EXPECT_FALSE(BookCursorShown);
}

}  // namespace
}  // namespace kalmir
