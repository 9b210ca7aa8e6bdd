#include "tv/base/collection.h"

#include <algorithm>
#include <string>

namespace tv {

namespace {

[[noreturn]] void BadIndex(int index, int count) {
  throw std::out_of_range("collection index " + std::to_string(index) + " outside 0.." +
                          std::to_string(count));
}

}  // namespace

TCollection::TCollection(int aLimit, int aDelta)
    : DeltaValue(std::clamp(aDelta, 0, MaxCollectionSize)) {
  SetLimit(aLimit);
}

TCollection::~TCollection() { FreeAll(); }

TObject* TCollection::At(int index) const {
  if (index < 0 || index >= Count()) BadIndex(index, Count());
  return Items[static_cast<size_t>(index)];
}

bool TCollection::MakeRoom() {
  if (Count() < LimitValue) return true;
  if (DeltaValue == 0 || LimitValue >= MaxCollectionSize) return false;
  SetLimit(LimitValue + DeltaValue);
  return Count() < LimitValue;
}

bool TCollection::Insert(TObject* item) { return AtInsert(Count(), item); }

bool TCollection::AtInsert(int index, TObject* item) {
  if (index < 0 || index > Count()) {
    delete item;
    BadIndex(index, Count());
  }
  if (!MakeRoom()) {
    delete item;
    return false;
  }
  Items.insert(Items.begin() + index, item);
  return true;
}

void TCollection::AtDelete(int index) { delete AtRemove(index); }

TObject* TCollection::AtRemove(int index) {
  TObject* item = At(index);
  Items.erase(Items.begin() + index);
  return item;
}

void TCollection::FreeAll() {
  // Emptied before the destructors run, so an item's destructor never sees itself inside.
  std::vector<TObject*> doomed;
  doomed.swap(Items);
  Items.reserve(static_cast<size_t>(LimitValue));
  for (TObject* item : doomed) delete item;
}

int TCollection::IndexOf(const TObject* item) const {
  auto it = std::find(Items.begin(), Items.end(), item);
  return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
}

void TCollection::SetLimit(int aLimit) {
  LimitValue = std::clamp(aLimit, Count(), MaxCollectionSize);
  Items.reserve(static_cast<size_t>(LimitValue));
}

const void* TSortedCollection::KeyOf(const TObject* item) const { return item; }

bool TSortedCollection::Search(const void* key, int& index) const {
  // Lower bound: the first item whose key is not before key.
  int lo = 0;
  int hi = Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Compare(KeyOf(At(mid)), key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = lo;
  return lo < Count() && Compare(KeyOf(At(lo)), key) == 0;
}

bool TSortedCollection::Insert(TObject* item) {
  const void* key = KeyOf(item);
  int index = 0;
  if (Search(key, index)) {
    if (!Duplicates) {
      delete item;
      return false;
    }
    while (index < Count() && Compare(KeyOf(At(index)), key) == 0) ++index;
  }
  return AtInsert(index, item);
}

int TSortedCollection::IndexOf(const TObject* item) const {
  const void* key = KeyOf(item);
  int index = 0;
  if (!Search(key, index)) return -1;
  for (; index < Count() && Compare(KeyOf(At(index)), key) == 0; ++index)
    if (At(index) == item) return index;
  return -1;
}

}  // namespace tv
