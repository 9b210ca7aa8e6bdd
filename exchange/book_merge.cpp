#include "exchange/book_merge.h"

#include "tv/base/collection.h"

namespace kalmir {

TMergeOutcome TBookMerge::Offer(const TImportedEntry& entry) {
  int at = 0;
  if (Book.Search(entry.Phone, at)) {
    const bool same = Book.EntryAt(at)->Comment == entry.Comment;
    if (const auto earlier = FileLines.find(entry.Phone); earlier != FileLines.end()) {
      Repeat.Earlier = earlier->second;
      Repeat.Comment = Book.EntryAt(at)->Comment;
      ++Tally.Repeated;
      if (same) {
        Repeat.Done = TMergeRepeat::Same;
      } else if (!Replace) {
        Repeat.Done = TMergeRepeat::Kept;
      } else {
        Repeat.Done = TMergeRepeat::Replaced;
        Book.Replace(new TBookEntry(entry.Phone, entry.Comment));
        ++Tally.RepeatsReplaced;
      }
      return TMergeOutcome::Repeated;
    }
    FileLines.emplace(entry.Phone, entry.Line);
    if (!Replace || same) {
      ++Tally.Kept;
      if (!same) ++Tally.KeptOther;
      return TMergeOutcome::Kept;
    }
    Book.Replace(new TBookEntry(entry.Phone, entry.Comment));
    ++Tally.Replaced;
    return TMergeOutcome::Replaced;
  }
  if (Book.Count() >= tv::TCollection::MaxCollectionSize ||
      !Book.Insert(new TBookEntry(entry.Phone, entry.Comment))) {
    ++Tally.Full;
    return TMergeOutcome::Full;
  }
  ++Tally.Added;
  AddedLines.emplace(entry.Phone, entry.Line);
  FileLines.emplace(entry.Phone, entry.Line);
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

}  // namespace kalmir
