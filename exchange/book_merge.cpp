#include "exchange/book_merge.h"

namespace kalmir {

TImportOutcome TImportMerge::Offer(const TImportedEntry& entry) {
  int at = 0;
  if (const auto earlier = FileLines.find(entry.Phone);
      earlier != FileLines.end() && Book.Search(entry.Phone, at)) {
    Repeat.Earlier = earlier->second;
    Repeat.Comment = Book.EntryAt(at)->Comment;
    ++RepeatCount;
    if (Repeat.Comment == entry.Comment) {
      Repeat.Done = TMergeRepeat::Same;
    } else if (!Replace) {
      Repeat.Done = TMergeRepeat::Kept;
    } else {
      Repeat.Done = TMergeRepeat::Replaced;
      Book.Replace(new TBookEntry(entry.Phone, entry.Comment));
      ++RepeatsReplaced;
    }
    return TImportOutcome::Repeated;
  }
  switch (Merge.Offer(entry)) {
    case TMergeOutcome::Full:
      return TImportOutcome::Full;
    case TMergeOutcome::Added:
      FileLines.emplace(entry.Phone, entry.Line);
      return TImportOutcome::Added;
    case TMergeOutcome::Kept:
      FileLines.emplace(entry.Phone, entry.Line);
      return TImportOutcome::Kept;
    case TMergeOutcome::Replaced:
      FileLines.emplace(entry.Phone, entry.Line);
      return TImportOutcome::Replaced;
  }
  return TImportOutcome::Full;
}

}  // namespace kalmir
