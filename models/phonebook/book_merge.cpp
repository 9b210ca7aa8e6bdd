#include "models/phonebook/book_merge.h"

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
    if (!replace || same) {
      ++Tally.Kept;
      if (!same) ++Tally.KeptOther;
      return TMergeOutcome::Kept;
    }
    Book.Replace(new TBookEntry(phone, comment));
    ++Tally.Replaced;
    return TMergeOutcome::Replaced;
  }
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

TMergeCounts MergeChangedBook(TBookCollection& book, const TBookCollection& base,
                              const TBookCollection& theirs) {
  TBookMerge merge(book, false);
  for (int i = 0; i < theirs.Count(); ++i) {
    const TBookEntry& entry = *theirs.EntryAt(i);
    const std::string* was = CommentOf(base, entry.Phone);
    if (was && *was == entry.Comment) continue;
    const std::string* ours = CommentOf(book, entry.Phone);
    const bool oursAsBase = ours && was && *ours == *was;
    merge.Offer(entry.Phone, entry.Comment, 0, oursAsBase);
  }
  for (int i = 0; i < base.Count(); ++i) {
    const TBookEntry& entry = *base.EntryAt(i);
    if (CommentOf(theirs, entry.Phone)) continue;
    int at = 0;
    if (!book.Search(entry.Phone, at) || book.EntryAt(at)->Comment != entry.Comment) continue;
    book.AtDelete(at);
    merge.CountRemoved();
  }
  return merge.Counts();
}

}  // namespace kalmir
