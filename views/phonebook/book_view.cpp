#include "views/phonebook/book_view.h"

#include <algorithm>
#include <string_view>

#include "models/phonebook/book_file.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"
#include "views/phonebook/book_full.h"
#include "views/phonebook/book_load_save.h"
#include "views/phonebook/record_dialog.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"
#include "vocabulary/program_windows.h"

namespace kalmir {

using namespace tv::literals;

namespace {

constexpr std::string_view kTitleRow = " Телефон │              Примечание"_cp;
constexpr std::string_view kRuleRow = "─────────┼─────────────────────────────────────────"_cp;
constexpr std::string_view kEmptyRow = "         │                                         "_cp;

// The view whose book the call log may read. A view that has gone is never handed out,
// whatever pointer the call log still holds.
TBookView* LiveView = nullptr;

const TBookCollection* BookOfLiveView(tv::TView* view) {
  return LiveView != nullptr && view == LiveView ? LiveView->Book : nullptr;
}

}  // namespace

TBookView::TBookView(const tv::TRect& bounds, tv::TScrollBar* hScrollBar,
                     tv::TScrollBar* vScrollBar, TBookFile& file)
    : tv::TScroller(bounds, hScrollBar, vScrollBar) {
  GrowMode = tv::gfGrowHiX | tv::gfGrowHiY;
  Book = LoadBook(file);
  UpdateLimit();
  LiveView = this;
  BookOfView = &BookOfLiveView;
}

TBookView::~TBookView() {
  if (LiveView == this) LiveView = nullptr;
  delete Book;
}

void TBookView::UpdateLimit() { SetLimit(kBookLimitX, Book->Count()); }

tv::TView* TBookView::AnnounceChange() {
  return tv::Message(tv::Desktop, tv::evBroadcast, cmRefreshCallLog, nullptr);
}

std::string TBookView::CursorPhone() const {
  return BookCursorShown && Current < Book->Count() ? Book->EntryAt(Current)->Phone : std::string();
}

void TBookView::FollowChange(const std::string& phone) {
  const int row = Current - Delta.Y;
  if (BookCursorShown) {
    int at = 0;
    Book->Search(phone, at);
    // The first two entries are never shown; a book of no more has no entry for the cursor.
    Current = std::min(std::max(at, 2), Book->Count() - 1);
    if (Current < 2) {
      Current = 0;
      BookCursorShown = false;
    }
  }
  UpdateLimit();
  if (BookCursorShown && VScrollBar)
    VScrollBar->SetValue(std::clamp(Current - row, 0, std::max(Book->Count() - Size.Y, 0)));
  DrawView();
  AnnounceChange();
}

void TBookView::TakeBook(TBookCollection* book) {
  const std::string phone = CursorPhone();
  delete Book;
  Book = book;
  FollowChange(phone);
}

std::string TBookView::RowText(int index) const {
  std::string text = " ";
  text += Book->GetField(index, TBookCollection::kPhoneField);
  text += " ";
  text += "│"_cp;
  text += " ";
  text += Book->GetField(index, TBookCollection::kCommentField);
  text += " ";
  return text;
}

void TBookView::Draw() {
  const int count = Book->Count();
  if (Current + 1 > count) BookCursorShown = false;
  const uint8_t normal = MapColor(1);
  // The part of a row string that the view shows.
  auto visible = [this](std::string_view s) {
    const auto from = static_cast<std::size_t>(Delta.X);
    return from < s.size() ? s.substr(from, static_cast<std::size_t>(Size.X)) : std::string_view();
  };
  auto writeRow = [&](int y, std::string_view s, uint8_t attr) {
    tv::TDrawBuffer b;
    b.MoveChar(0, ' ', attr, Size.X);
    b.MoveStr(0, visible(s), attr);
    WriteLine(0, y, Size.X, 1, b);
  };

  writeRow(0, kTitleRow, normal);
  writeRow(1, kRuleRow, normal);
  for (int r = 2; r < Size.Y; ++r) {
    const int i = Delta.Y + r;
    if (i >= count) {
      writeRow(r, kEmptyRow, normal);
      continue;
    }
    std::string text = RowText(i);
    uint8_t attr = normal;
    if (i == Current && BookCursorShown) {
      if (text.size() < static_cast<std::size_t>(Size.X))
        text.resize(static_cast<std::size_t>(Size.X), ' ');
      attr = kCursorAttr;
    }
    writeRow(r, text, attr);
  }
}

void TBookView::ShowCursor(tv::TEvent& event) {
  if (BookCursorShown || Book->Count() <= 0) return;
  BookCursorShown = true;
  // The entry on the first list row; with two entries or fewer there is none, and the next
  // drawing hides the cursor again.
  Current = Delta.Y + 2;
  DrawView();
  ClearEvent(event);
}

void TBookView::HideCursor(tv::TEvent& event) {
  if (!BookCursorShown) return;
  BookCursorShown = false;
  ClearEvent(event);
  DrawView();
}

bool TBookView::CursorOnEntry() {
  if (BookCursorShown && Current + 1 > Book->Count()) BookCursorShown = false;
  return BookCursorShown;
}

void TBookView::HandleEvent(tv::TEvent& event) {
  if (event.What == tv::evCommand) {
    if (event.Command == cmShowCursor)
      ShowCursor(event);
    else if (event.Command == cmUnmarkAll)
      HideCursor(event);
  } else if (event.What == tv::evKeyDown) {
    HandleKey(event);
  }

  tv::TScroller::HandleEvent(event);

  if (event.What == tv::evBroadcast && event.Command == cmFindBookView) {
    ClearEvent(event);
  } else if (event.What == tv::evCommand) {
    switch (event.Command) {
      case cmNewRecord:
        NewRecord();
        ClearEvent(event);
        break;
      case cmDeleteRecord:
        if (CursorOnEntry()) {
          DeleteRecord();
          ClearEvent(event);
        }
        break;
      case cmEditRecord:
        if (CursorOnEntry()) {
          EditRecord();
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  } else if (event.What == tv::evMouseDown) {
    HandleMouse(event);
  }
}

// Keys the cursor does not use up travel on to the scroll bar, which then scrolls the list
// by the same amount, so that cursor and rows move together.
void TBookView::HandleKey(tv::TEvent& event) {
  switch (event.KeyCode) {
    case tv::kbCtrlIns:
      ShowCursor(event);
      return;
    case tv::kbCtrlDel:
      HideCursor(event);
      return;
    default:
      break;
  }
  if (!BookCursorShown) return;
  const int count = Book->Count();
  const int page = Size.Y - 1;
  switch (event.KeyCode) {
    case tv::kbUp:
      if (Current > 2) {
        --Current;
        DrawView();
        if (Delta.Y + 1 < Current) ClearEvent(event);
      }
      break;
    case tv::kbDown:
      if (Current < count - 1) {
        ++Current;
        DrawView();
        if (Current < Delta.Y + Size.Y) ClearEvent(event);
      }
      break;
    case tv::kbPgDn:
      Current = Current < count - 2 - Size.Y ? Current + page : count - 1;
      DrawView();
      break;
    case tv::kbPgUp:
      Current = Current - page >= 2 ? Current - page : 2;
      DrawView();
      break;
    case tv::kbCtrlPgDn:
      Current = count - 1;
      DrawView();
      break;
    case tv::kbCtrlPgUp:
      Current = 2;
      DrawView();
      break;
    default:
      break;
  }
}

void TBookView::HandleMouse(tv::TEvent& event) {
  // The press itself goes on to be handled as a left press: it puts the cursor on the entry
  // that the edit then takes.
  if (event.Double) PutEvent(tv::CommandEvent(cmEditRecord));
  if (event.Buttons == tv::mbLeftButton) {
    const tv::TPoint p = MakeLocal(event.Where);
    const int i = p.Y + Delta.Y;
    if (p.Y >= 2 && i < Book->Count()) {
      Current = i;
      BookCursorShown = true;
      DrawView();
    }
  } else if (event.Buttons == tv::mbRightButton) {
    Current = 0;
    BookCursorShown = false;
    DrawView();
  }
}

void TBookView::NewRecord() {
  TBookRec rec;
  if (!RecordDialog(rec, "Новая запись"_cp)) return;
  if (!Book->Replace(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()))) {
    std::string what("номер "_cp);
    what += rec.Phone.View();
    what += " не добавлен."_cp;
    ReportBookFull(what);
    return;
  }
  UpdateLimit();
  BookModified = true;
  DrawView();
  AnnounceChange();
}

void TBookView::DeleteRecord() {
  // No confirmation. The cursor keeps its index and so stands on the next entry.
  Book->AtDelete(Current);
  UpdateLimit();
  BookModified = true;
  DrawView();
  AnnounceChange();
}

void TBookView::EditRecord() {
  TBookRec rec;
  rec.Phone.Assign(Book->GetField(Current, TBookCollection::kPhoneField));
  rec.Comment.Assign(Book->GetField(Current, TBookCollection::kCommentField));
  if (!RecordDialog(rec, "Редактирование"_cp)) return;
  // The edited entry goes in as a new one: a number that another entry has replaces that
  // entry too. The cursor keeps its index, whatever entry now stands there.
  Book->AtDelete(Current);
  Book->Replace(new TBookEntry(rec.Phone.Str(), rec.Comment.Str()));
  BookModified = true;
  AnnounceChange();
  UpdateLimit();
  DrawView();
}

}  // namespace kalmir
