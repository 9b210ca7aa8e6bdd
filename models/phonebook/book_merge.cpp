/*
 * Adds, keeps, replaces or removes phone book entries one at a time, and counts each outcome in
 * one tally. A three-way merge is built on the same offers: a digest of the common starting state
 * tells which side changed a number. Its first pass offers what the other side added or changed,
 * its second takes out what that side removed. Both passes compare comment hashes with the digest,
 * so the digest must describe the state both books began from.
 */
#include "models/phonebook/book_merge.h"

#include <algorithm>

#include "tv/base/collection.h"

namespace kalmir {

namespace {

// The comment of phone in book, or nullptr when the book does not hold it.
const std::string* CommentOf(const TBookCollection& book, const std::string& phone) {
  int at = 0;
  return book.Search(phone, at) ? &book.EntryAt(at)->Comment : nullptr;
}

}  // namespace

TMergeOutcome TBookMerge::Offer(const std::string& phone, const std::string& comment, int line,
                                bool replace) {
  int at = 0;
  if (Book.Search(phone, at)) {
    const bool same = Book.EntryAt(at)->Comment == comment;
    // An equal comment counts as kept even when replacing, so Changed() stays false for a merge
    // that altered nothing.
    if (!replace || same) {
      ++Tally.Kept;
      if (!same) ++Tally.KeptOther;
      return TMergeOutcome::Kept;
    }
    Book.Replace(new TBookEntry(phone, comment));
    ++Tally.Replaced;
    return TMergeOutcome::Replaced;
  }
  // The room test comes first, so a full book allocates no entry. Replacing returned earlier and
  // needs no room.
  if (Book.Count() >= tv::TCollection::MaxCollectionSize ||
      !Book.Insert(new TBookEntry(phone, comment))) {
    ++Tally.Full;
    return TMergeOutcome::Full;
  }
  ++Tally.Added;
  AddedLines.emplace(phone, line);
  return TMergeOutcome::Added;
}

std::vector<int> TBookMerge::AddedOutOfSight(int leading) const {
  std::vector<int> lines;
  for (int i = 0; i < leading && i < Book.Count(); ++i) {
    const auto found = AddedLines.find(Book.EntryAt(i)->Phone);
    if (found != AddedLines.end()) lines.push_back(found->second);
  }
  return lines;
}

namespace {

// A number of the phone book's field (7 characters at most) with its length, in one key.
std::uint64_t PhoneKey(std::string_view phone) {
  std::uint64_t key = phone.size() & 0x07;
  for (std::size_t i = 0; i < phone.size() && i < 7; ++i)
    key |= std::uint64_t{static_cast<unsigned char>(phone[i])} << (8 * (i + 1));
  return key;
}

}  // namespace

TBookDigest::TBookDigest(const TBookCollection& book) {
  Items.reserve(static_cast<std::size_t>(book.Count()));
  for (int i = 0; i < book.Count(); ++i) {
    const TBookEntry& entry = *book.EntryAt(i);
    Items.push_back({PhoneKey(entry.Phone), HashOf(entry.Comment)});
  }
  // This is the order of the packed keys, not of the book: "21" (0x313202) comes before "12"
  // (0x323102). CommentHash needs it for its binary search.
  std::sort(Items.begin(), Items.end(),
            [](const TItem& a, const TItem& b) { return a.Phone < b.Phone; });
}

std::optional<std::uint64_t> TBookDigest::CommentHash(std::string_view phone) const {
  const std::uint64_t key = PhoneKey(phone);
  const auto at =
      std::lower_bound(Items.begin(), Items.end(), key,
                       [](const TItem& item, std::uint64_t k) { return item.Phone < k; });
  if (at == Items.end() || at->Phone != key) return std::nullopt;
  return at->Comment;
}

std::string TBookDigest::PhoneAt(std::size_t i) const {
  const std::uint64_t key = Items[i].Phone;
  std::string phone(static_cast<std::size_t>(key & 0x07), '\0');
  for (std::size_t k = 0; k < phone.size(); ++k)
    phone[k] = static_cast<char>((key >> (8 * (k + 1))) & 0xFF);
  return phone;
}

std::uint64_t TBookDigest::HashOf(std::string_view comment) {
  // FNV-1a: two comments of one number that hash alike by chance would read as unchanged.
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : comment) {
    // Without the cast, a signed char above 0x7F would extend its sign and flip the upper bits of
    // the hash too.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

TMergeCounts MergeChangedBook(TBookCollection& book, const TBookDigest& base,
                              const TBookCollection& theirs) {
  TBookMerge merge(book, false);
  for (int i = 0; i < theirs.Count(); ++i) {
    const TBookEntry& entry = *theirs.EntryAt(i);
    const std::optional<std::uint64_t> was = base.CommentHash(entry.Phone);
    if (was && *was == TBookDigest::HashOf(entry.Comment)) continue;
    const std::string* ours = CommentOf(book, entry.Phone);
    // Replacing is allowed only where our comment is still the base's. A number both sides added
    // has no base hash, so ours is kept.
    const bool oursAsBase = ours && was && TBookDigest::HashOf(*ours) == *was;
    merge.Offer(entry.Phone, entry.Comment, 0, oursAsBase);
  }
  for (std::size_t i = 0; i < base.Count(); ++i) {
    const std::string phone = base.PhoneAt(i);
    if (CommentOf(theirs, phone)) continue;
    int at = 0;
    // A number we already deleted, or whose comment we edited, is left as it is and not counted as
    // removed.
    if (!book.Search(phone, at) ||
        TBookDigest::HashOf(book.EntryAt(at)->Comment) != base.CommentHashAt(i))
      continue;
    book.AtDelete(at);
    merge.CountRemoved();
  }
  return merge.Counts();
}

}  // namespace kalmir
