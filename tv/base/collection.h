// Collections of owned objects, addressed by index 0 .. Count() - 1.
//
// Ownership: a collection owns every item it holds and destroys it when the item is deleted
// (AtDelete), when the collection is emptied (FreeAll) and when the collection itself is
// destroyed. An item handed to Insert or AtInsert belongs to the collection from that moment,
// even when it is refused: a refused item is destroyed at once, so a caller never has to
// clean up after a failed insert. AtRemove is the one way to take an item back out alive.
//
// Capacity: a collection starts with room for Limit() items and, when full, grows by Delta()
// at a time, never beyond MaxCollectionSize. A delta of 0 fixes the capacity: such a
// collection holds at most its initial limit and refuses the rest.
//
// An index outside the collection is a programming error and throws std::out_of_range.
#pragma once

#include <stdexcept>
#include <vector>

#include "tv/base/object.h"

namespace tv {

class TCollection : public TObject {
 public:
  // The largest number of items any collection holds.
  static constexpr int MaxCollectionSize = 16380;

  TCollection(int aLimit, int aDelta);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return static_cast<int>(Items.size()); }
  int Limit() const { return LimitValue; }
  int Delta() const { return DeltaValue; }

  TObject* At(int index) const;
  // The item at index as the type the caller stored there.
  template <class T>
  T* AtAs(int index) const {
    return static_cast<T*>(At(index));
  }

  // Appends item. False when the collection is full; the item is then destroyed.
  virtual bool Insert(TObject* item);
  // Inserts item before index (0 .. Count()); same ownership rule as Insert. An index out of
  // range destroys the item and throws.
  bool AtInsert(int index, TObject* item);
  // Removes the item at index and destroys it.
  void AtDelete(int index);
  // Removes the item at index and hands it back to the caller, who then owns it.
  TObject* AtRemove(int index);
  // Destroys every item; the capacity stays.
  void FreeAll();

  // The index of item (by identity), or -1.
  virtual int IndexOf(const TObject* item) const;

  // The first item, in ascending index order, for which pred(item) is true, or nullptr.
  // pred must not change the collection.
  template <class F>
  TObject* FirstThat(F pred) const {
    for (TObject* item : Items)
      if (pred(item)) return item;
    return nullptr;
  }
  // Calls fn(item) for every item in ascending index order; fn must not change the
  // collection.
  template <class F>
  void ForEach(F fn) const {
    for (TObject* item : Items) fn(item);
  }

  // Sets the capacity, kept between Count() and MaxCollectionSize.
  void SetLimit(int aLimit);

 protected:
  // True when one more item fits, growing the capacity by Delta() if needed.
  bool MakeRoom();

 private:
  std::vector<TObject*> Items;
  int LimitValue = 0;
  int DeltaValue = 0;
};

// A collection kept in the order of its items' keys. Derived classes say what an item's key
// is (KeyOf) and how two keys compare (Compare); Insert then puts each item at its place.
// Without Duplicates, at most one item per key: a second one is refused and destroyed, and
// the item already there stays.
class TSortedCollection : public TCollection {
 public:
  using TCollection::TCollection;

  // The item's sort key; by default the item itself.
  virtual const void* KeyOf(const TObject* item) const;
  // Less than 0, 0 or greater than 0 as key1 sorts before, equal to or after key2.
  virtual int Compare(const void* key1, const void* key2) const = 0;

  // Bisection over the keys. True and the index of an item with an equal key (the first of
  // them when duplicates are allowed), or false and the index where such an item would go.
  virtual bool Search(const void* key, int& index) const;

  // Inserts at the sorted place; with Duplicates an item goes after the items of equal key,
  // so equal items keep their insertion order. False, and the item destroyed, when its key
  // is already present without Duplicates, or when the collection is full.
  bool Insert(TObject* item) override;

  // The index of item, found by its key: the one among equal keys that is item itself, or -1.
  int IndexOf(const TObject* item) const override;

  bool Duplicates = false;
};

}  // namespace tv
