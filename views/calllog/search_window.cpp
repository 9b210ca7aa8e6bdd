#include "views/calllog/search_window.h"

#include <string_view>
#include <utility>

#include "models/calllog/call_log_file.h"
#include "models/calllog/marked_list.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "views/calllog/book_comment.h"
#include "views/calllog/call_log_view.h"
#include "vocabulary/commands.h"

namespace kalmir {

TSearchWindow::TSearchWindow(const tv::TRect& bounds, std::string title, int number,
                             tv::TCollection* list)
    : tv::TWindow(bounds, std::move(title), number) {
  Flags &= static_cast<uint8_t>(~tv::wfClose);
  tv::TRect interior = GetExtent();
  interior.Grow(-1, -1);
  tv::TScrollBar* bar = StandardScrollBar(tv::sbVertical | tv::sbHandleKeyboard);
  Insert(new TSearchView(interior, nullptr, bar, list));
}

void TSearchWindow::HandleEvent(tv::TEvent& event) {
  tv::TWindow::HandleEvent(event);
  if ((event.What & tv::evBroadcast) && event.Command == cmFindFrontWindow) ClearEvent(event);
}

TSearchView::TSearchView(const tv::TRect& bounds, tv::TScrollBar* hScrollBar,
                         tv::TScrollBar* vScrollBar, tv::TCollection* list)
    : tv::TScroller(bounds, hScrollBar, vScrollBar), List(list) {
  GrowMode = tv::gfGrowHiX | tv::gfGrowHiY;
  SetLimit(kCallLogWidth, List->Count());
  BookView = tv::Message(tv::Desktop, tv::evBroadcast, cmFindBookView, nullptr);
}

void TSearchView::Draw() {
  const auto normal = static_cast<uint8_t>(GetColor(1));
  auto writeRow = [&](int y, std::string_view text) {
    TCallLogView::WriteTableRow(*this, y, text, normal, normal);
  };

  writeRow(0, TCallLogView::HeaderLine());
  writeRow(1, TCallLogView::SeparatorLine());
  for (int r = 2; r < Size.Y; ++r) {
    const int idx = Delta.Y + r;
    if (idx >= List->Count()) {
      writeRow(r, TCallLogView::EmptyRow());
      continue;
    }
    const TCallRecord rec = CallLogFile.ReadRecord(List->AtAs<TCallRef>(idx)->RecNo);
    // The call log row numbered by the match, without the blank after the comment.
    std::string text = TCallLogView::RowText(idx, rec, BookComment(BookView, rec.Number.View()));
    text.pop_back();
    writeRow(r, text);
  }
}

}  // namespace kalmir
