#include "models/calllog/marked_list.h"

#include <gtest/gtest.h>

namespace kalmir {
namespace {

TEST(MarkedListTest, StartsWithNoMarksAndIsMadeOnce) {
  EXPECT_FALSE(MarksPresent);
  CreateMarkedList();
  ASSERT_NE(MarkedList, nullptr);
  EXPECT_EQ(MarkedList->Count(), 0);
  EXPECT_EQ(MarkedList->Limit(), 1);
  EXPECT_EQ(MarkedList->Delta(), 3);
  tv::TCollection* first = MarkedList;
  MarkedList->Insert(new TCallRef(40000, "8125551"));
  CreateMarkedList();
  EXPECT_EQ(MarkedList, first);
  ASSERT_EQ(MarkedList->Count(), 1);
  EXPECT_EQ(MarkedList->AtAs<TCallRef>(0)->RecNo, 40000);
  MarkedList->FreeAll();
}

}  // namespace
}  // namespace kalmir
