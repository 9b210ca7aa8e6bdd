#include "tv/base/collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tv {
namespace {

// Counts its own destruction, so the tests can see who destroyed what.
class TCounted : public TObject {
 public:
  TCounted(int value, int* destroyed) : Value(value), Destroyed(destroyed) {}
  ~TCounted() override { ++*Destroyed; }
  int Value;
  int* Destroyed;
};

std::vector<int> Values(const TCollection& c) {
  std::vector<int> out;
  c.ForEach([&](TObject* item) { out.push_back(static_cast<TCounted*>(item)->Value); });
  return out;
}

TEST(CollectionTest, OwnsItemsUntilDeletedFreedOrDestroyed) {
  int destroyed = 0;
  {
    TCollection c(4, 4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(c.Insert(new TCounted(i, &destroyed)));
    c.AtDelete(1);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Values(c), (std::vector<int>{0, 2, 3}));

    TObject* removed = c.AtRemove(0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(c.Count(), 2);
    delete removed;
    EXPECT_EQ(destroyed, 2);

    c.FreeAll();
    EXPECT_EQ(destroyed, 4);
    EXPECT_EQ(c.Count(), 0);
    c.Insert(new TCounted(9, &destroyed));
  }
  EXPECT_EQ(destroyed, 5);
}

TEST(CollectionTest, GrowsByDeltaAndDeltaZeroNeverGrows) {
  int destroyed = 0;
  TCollection growing(1, 3);
  std::vector<int> limits;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(growing.Insert(new TCounted(i, &destroyed)));
    limits.push_back(growing.Limit());
  }
  EXPECT_EQ(limits, (std::vector<int>{1, 4, 4, 4, 7, 7, 7, 10}));

  TCollection fixed(2, 0);
  EXPECT_TRUE(fixed.Insert(new TCounted(0, &destroyed)));
  EXPECT_TRUE(fixed.AtInsert(0, new TCounted(1, &destroyed)));
  EXPECT_FALSE(fixed.Insert(new TCounted(2, &destroyed)));
  EXPECT_FALSE(fixed.AtInsert(1, new TCounted(3, &destroyed)));
  EXPECT_EQ(destroyed, 2);  // both refused items, at once
  EXPECT_EQ(fixed.Limit(), 2);
  EXPECT_EQ(Values(fixed), (std::vector<int>{1, 0}));
}

TEST(CollectionTest, StopsAtMaxCollectionSize) {
  int destroyed = 0;
  TCollection c(TCollection::MaxCollectionSize - 2, 5);
  for (int i = 0; i < TCollection::MaxCollectionSize; ++i)
    ASSERT_TRUE(c.Insert(new TCounted(i, &destroyed))) << i;
  EXPECT_EQ(c.Limit(), TCollection::MaxCollectionSize);  // grown by less than a whole delta
  EXPECT_FALSE(c.Insert(new TCounted(-1, &destroyed)));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(c.Count(), 16380);

  TCollection huge(100000, 1);
  EXPECT_EQ(huge.Limit(), 16380);
}

TEST(CollectionTest, IndexOutOfRangeThrows) {
  int destroyed = 0;
  TCollection c(2, 2);
  c.Insert(new TCounted(0, &destroyed));
  EXPECT_THROW(c.At(1), std::out_of_range);
  EXPECT_THROW(c.At(-1), std::out_of_range);
  EXPECT_THROW(c.AtDelete(1), std::out_of_range);
  EXPECT_THROW(c.AtRemove(5), std::out_of_range);
  EXPECT_THROW(c.AtInsert(2, new TCounted(1, &destroyed)), std::out_of_range);
  EXPECT_EQ(destroyed, 1);  // the item of the failed AtInsert
  EXPECT_EQ(c.Count(), 1);
}

TEST(CollectionTest, FirstThatIndexOfAndForEachGoInIndexOrder) {
  int destroyed = 0;
  TCollection c(5, 0);
  for (int v : {7, 4, 9, 4, 1}) c.Insert(new TCounted(v, &destroyed));
  auto value = [](TObject* item) { return static_cast<TCounted*>(item)->Value; };

  TObject* four = c.FirstThat([&](TObject* item) { return value(item) == 4; });
  EXPECT_EQ(four, c.At(1));
  EXPECT_EQ(c.IndexOf(four), 1);
  EXPECT_EQ(c.IndexOf(c.At(3)), 3);
  EXPECT_EQ(c.FirstThat([&](TObject* item) { return value(item) > 100; }), nullptr);
  EXPECT_EQ(c.AtAs<TCounted>(2)->Value, 9);
  EXPECT_EQ(Values(c), (std::vector<int>{7, 4, 9, 4, 1}));

  TCounted stranger(0, &destroyed);
  EXPECT_EQ(c.IndexOf(&stranger), -1);
}

// Items with a string key, compared as unsigned bytes.
class TNamed : public TObject {
 public:
  TNamed(std::string key, int tag, int* destroyed)
      : Key(std::move(key)), Tag(tag), Destroyed(destroyed) {}
  ~TNamed() override { ++*Destroyed; }
  std::string Key;
  int Tag;
  int* Destroyed;
};

class TNamedCollection : public TSortedCollection {
 public:
  using TSortedCollection::TSortedCollection;
  const void* KeyOf(const TObject* item) const override {
    return &static_cast<const TNamed*>(item)->Key;
  }
  int Compare(const void* a, const void* b) const override {
    return static_cast<const std::string*>(a)->compare(*static_cast<const std::string*>(b));
  }
};

std::vector<std::string> Keys(const TCollection& c) {
  std::vector<std::string> out;
  c.ForEach([&](TObject* item) { out.push_back(static_cast<TNamed*>(item)->Key); });
  return out;
}

TEST(SortedCollectionTest, InsertsAtSortedPlace) {
  struct Case {
    std::vector<std::string> Inserted;
    std::vector<std::string> Order;
  };
  const Case cases[] = {
      {{}, {}},
      {{"5"}, {"5"}},
      {{"3", "1", "2"}, {"1", "2", "3"}},
      {{"9", "8", "7", "6"}, {"6", "7", "8", "9"}},
      {{"123", "12", "1234", "-12"}, {"-12", "12", "123", "1234"}},
      {{"12 ", "12"}, {"12", "12 "}},
  };
  for (const Case& c : cases) {
    int destroyed = 0;
    TNamedCollection coll(0, 5);
    for (const std::string& k : c.Inserted) coll.Insert(new TNamed(k, 0, &destroyed));
    EXPECT_EQ(Keys(coll), c.Order);
    EXPECT_EQ(destroyed, 0);
  }
}

TEST(SortedCollectionTest, SearchFindsOrGivesInsertIndex) {
  struct Case {
    std::vector<std::string> Items;  // already in order
    std::string Key;
    bool Found;
    int Index;
  };
  const Case cases[] = {
      {{}, "5", false, 0},
      // even count
      {{"2", "4", "6", "8"}, "1", false, 0},
      {{"2", "4", "6", "8"}, "2", true, 0},
      {{"2", "4", "6", "8"}, "5", false, 2},
      {{"2", "4", "6", "8"}, "6", true, 2},
      {{"2", "4", "6", "8"}, "8", true, 3},
      {{"2", "4", "6", "8"}, "9", false, 4},
      // odd count
      {{"2", "4", "6"}, "1", false, 0},
      {{"2", "4", "6"}, "4", true, 1},
      {{"2", "4", "6"}, "5", false, 2},
      {{"2", "4", "6"}, "6", true, 2},
      {{"2", "4", "6"}, "7", false, 3},
  };
  for (const Case& c : cases) {
    int destroyed = 0;
    TNamedCollection coll(4, 0);
    for (const std::string& k : c.Items) coll.Insert(new TNamed(k, 0, &destroyed));
    int index = -1;
    EXPECT_EQ(coll.Search(&c.Key, index), c.Found) << c.Key << " in " << c.Items.size();
    EXPECT_EQ(index, c.Index) << c.Key << " in " << c.Items.size();
  }
}

TEST(SortedCollectionTest, DuplicateIsRefusedAndDestroyedKeepingTheEarlier) {
  int destroyed = 0;
  TNamedCollection coll(3, 5);
  coll.Insert(new TNamed("2", 1, &destroyed));
  coll.Insert(new TNamed("1", 1, &destroyed));
  EXPECT_FALSE(coll.Insert(new TNamed("2", 2, &destroyed)));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Keys(coll), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(coll.AtAs<TNamed>(1)->Tag, 1);
  EXPECT_EQ(coll.IndexOf(coll.At(1)), 1);
}

TEST(SortedCollectionTest, DuplicatesAllowedKeepsBothInInsertionOrder) {
  int destroyed = 0;
  TNamedCollection coll(3, 5);
  coll.Duplicates = true;
  for (int tag : {1, 2, 3}) coll.Insert(new TNamed("5", tag, &destroyed));
  coll.Insert(new TNamed("1", 0, &destroyed));
  EXPECT_EQ(destroyed, 0);
  ASSERT_EQ(coll.Count(), 4);
  EXPECT_EQ(coll.AtAs<TNamed>(1)->Tag, 1);
  EXPECT_EQ(coll.AtAs<TNamed>(2)->Tag, 2);
  EXPECT_EQ(coll.AtAs<TNamed>(3)->Tag, 3);

  const std::string five = "5";
  int index = -1;
  EXPECT_TRUE(coll.Search(&five, index));
  EXPECT_EQ(index, 1);  // the first of the equal keys
  EXPECT_EQ(coll.IndexOf(coll.At(3)), 3);
}

TEST(SortedCollectionTest, FullSortedCollectionRefusesAndDestroys) {
  int destroyed = 0;
  TNamedCollection coll(1, 0);
  EXPECT_TRUE(coll.Insert(new TNamed("2", 0, &destroyed)));
  EXPECT_FALSE(coll.Insert(new TNamed("1", 0, &destroyed)));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Keys(coll), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace tv
