#include "views/calllog/call_log_view.h"

#include <string_view>

#include "models/calllog/call_log_file.h"
#include "models/calllog/marked_list.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/window.h"
#include "views/calllog/book_comment.h"
#include "views/calllog/call_log_open_failure.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"
#include "vocabulary/program_windows.h"

namespace kalmir {

namespace {

using namespace tv::literals;

// View rows above the first record row.
constexpr int kHeaderRows = 2;

constexpr std::string_view kVBar = "│"_cp;

// Columns of 7, 9, 3, 7, 7 and 40 cells between the column lines: the table's 78 columns.
constexpr int kColumnWidths[] = {7, 9, 3, 7, 7, 40};

std::string RuledLine(char fill, std::string_view joint) {
  std::string line;
  for (int width : kColumnWidths) {
    if (!line.empty()) line += joint;
    line.append(static_cast<std::size_t>(width), fill);
  }
  return line;
}

}  // namespace

const std::string& TCallLogView::HeaderLine() {
  static const std::string line("   No  │ Телефон │ К │  Дата │ Время │            Примечание"_cp);
  return line;
}

const std::string& TCallLogView::SeparatorLine() {
  static const std::string line = RuledLine("─"_cp[0], "┼"_cp);
  return line;
}

const std::string& TCallLogView::EmptyRow() {
  static const std::string line = RuledLine(' ', kVBar);
  return line;
}

TCallLogView::TCallLogView(const tv::TRect& bounds, tv::TScrollBar* vScrollBar,
                           std::string_view log, bool readOnlyIfRefused)
    : tv::TScroller(bounds, nullptr, vScrollBar) {
  GrowMode = tv::gfGrowHiX | tv::gfGrowHiY;
  KeepsToTheEnd = true;
  CreateMarkedList();
  MarkedList->FreeAll();
  Results = new tv::TCollection(1, 3);
  if (!OpenCallLog(log, readOnlyIfRefused)) FailOpenCallLog(log);

  const TCallRecNo count = CallLogFile.RecordCount();
  SetLimit(kCallLogWidth, count);
  // The view is not in its window yet, so it does not hear the bar's change: it takes the
  // same position itself and opens on the last records.
  if (VScrollBar) VScrollBar->SetValue(count);
  Delta.Y = count > Size.Y ? count - Size.Y : 0;

  BookView = tv::Message(tv::Desktop, tv::evBroadcast, cmFindBookView, nullptr);
  MarksPresent = false;
  CursorShown = false;
  CursorRec = 0;
}

TCallLogView::~TCallLogView() {
  CallLogFile.Close();
  delete Results;
}

std::string TCallLogView::RowText(TCallRecNo recNo, const TCallRecord& rec,
                                  const std::string& comment) {
  std::string no = std::to_string(recNo - 1);
  if (no.size() < 5) no.insert(0, 5 - no.size(), ' ');
  std::string text = " " + no + " ";
  text += kVBar;
  // Fields as stored: a short number moves the rest of its row to the left.
  const std::string_view columns[] = {rec.Number.View(), rec.Category.View(), rec.Date.View(),
                                      rec.Time.View(), comment};
  for (std::size_t k = 0; k < std::size(columns); ++k) {
    text += ' ';
    text += columns[k];
    text += ' ';
    if (k + 1 < std::size(columns)) text += kVBar;
  }
  return text;
}

void TCallLogView::WriteTableRow(tv::TScroller& view, int y, std::string_view text, uint8_t normal,
                                 uint8_t attr) {
  const int dx = view.Delta.X;
  const int width = view.Size.X;
  tv::TDrawBuffer b;
  b.MoveChar(0, ' ', normal, width);
  if (dx >= 0 && static_cast<std::size_t>(dx) < text.size())
    b.MoveStr(0, text.substr(static_cast<std::size_t>(dx), static_cast<std::size_t>(width)), attr);
  view.WriteLine(0, y, width, 1, b);
}

void TCallLogView::Draw() {
  const auto normal = static_cast<uint8_t>(GetColor(1));
  auto writeRow = [&](int y, std::string_view text, uint8_t attr) {
    WriteTableRow(*this, y, text, normal, attr);
  };

  writeRow(0, HeaderLine(), normal);
  writeRow(1, SeparatorLine(), normal);
  // The file cannot grow while one redraw runs: one size query serves every row.
  const TCallRecNo count = CallLogFile.RecordCount();
  for (int r = kHeaderRows; r < Size.Y; ++r) {
    const TCallRecNo recNo = Delta.Y + r;
    const bool atCursor = CursorShown && recNo == CursorRec;
    bool marked = false;
    std::string text;
    if (recNo < count) {
      marked = IsMarked(recNo);
      const TCallRecord rec = CallLogFile.ReadRecord(recNo);
      text = RowText(recNo, rec, BookComment(BookView, rec.Number.View()));
      // The highlight covers the whole width of the view.
      if ((marked || atCursor) && text.size() < static_cast<std::size_t>(Size.X))
        text.resize(static_cast<std::size_t>(Size.X), ' ');
    } else {
      text = EmptyRow();
    }
    const uint8_t attr = atCursor ? kCursorAttr : marked ? kMarkedAttr : normal;
    writeRow(r, text, attr);
  }
}

void TCallLogView::HandleEvent(tv::TEvent& event) {
  if (event.What == tv::evCommand) {
    switch (event.Command) {
      case cmShowCursor:
        ShowCallCursor(event);
        break;
      case cmUnmarkAll:
        ClearMarks(event);
        break;
      case cmMark:
        MarkAtCursor();
        break;
      default:
        break;
    }
  }
  if (event.What == tv::evKeyDown) HandleKey(event);

  tv::TScroller::HandleEvent(event);

  if (event.What == tv::evMessage && event.Command == cmRunMaskSearch) {
    Results->FreeAll();
    if (ResultsWindow) {
      ResultsWindow->Close();
      ResultsWindow = nullptr;
      SearchWindow = nullptr;
    }
    MaskSearch();
    ClearEvent(event);
  }

  if (event.What == tv::evBroadcast) {
    if (event.Command == cmFindCallLogView) {
      ClearEvent(event);
    } else if (event.Command == cmRefreshCallLog) {
      SetLimit(kCallLogWidth, CallLogFile.RecordCount());
      DrawView();
      ClearEvent(event);
    }
  }

  if (event.What == tv::evMouseDown) HandleMouse(event);
}

// Keys the cursor acts on but leaves unconsumed go on to the window's scroll bar, which
// scrolls by the same amount: the paging keys move the cursor and the rows together, and
// Up and Down scroll only when the cursor would leave the rows.
void TCallLogView::HandleKey(tv::TEvent& event) {
  switch (event.KeyCode) {
    case tv::kbCtrlIns:
      ShowCallCursor(event);
      return;
    case tv::kbSpace:
      MarkAtCursor();
      return;
    case tv::kbCtrlDel:
      ClearMarks(event);
      return;
    default:
      break;
  }
  if (!CursorShown) return;
  const TCallRecNo page = Size.Y - 1;
  switch (event.KeyCode) {
    case tv::kbUp:
      if (CursorRec > kFirstCallRecord) {
        --CursorRec;
        DrawView();
        if (CursorRec > Delta.Y + 1) ClearEvent(event);
      }
      break;
    case tv::kbDown:
      if (CursorRec < CallLogFile.RecordCount() - 1) {
        ++CursorRec;
        DrawView();
        if (CursorRec < Delta.Y + Size.Y) ClearEvent(event);
      }
      break;
    case tv::kbPgDn: {
      const TCallRecNo count = CallLogFile.RecordCount();
      if (CursorRec < count - 2 - Size.Y)
        CursorRec += page;
      else
        CursorRec = count - 1;
      DrawView();
      break;
    }
    case tv::kbPgUp:
      if (CursorRec - page >= kFirstCallRecord)
        CursorRec -= page;
      else
        CursorRec = kFirstCallRecord;
      DrawView();
      break;
    case tv::kbCtrlPgDn:
      CursorRec = CallLogFile.RecordCount() - 1;
      DrawView();
      break;
    case tv::kbCtrlPgUp:
      CursorRec = kFirstCallRecord;
      DrawView();
      break;
    default:
      break;
  }
}

void TCallLogView::ShowCallCursor(tv::TEvent& event) {
  if (CursorShown) return;
  CursorShown = true;
  CursorRec = Delta.Y + Size.Y / 2;
  DrawView();
  ClearEvent(event);
}

bool TCallLogView::IsMarked(TCallRecNo recNo) const {
  return MarkedList->FirstThat([recNo](tv::TObject* item) {
    return static_cast<TCallRef*>(item)->RecNo == recNo;
  }) != nullptr;
}

void TCallLogView::AddMark(TCallRecNo recNo) {
  const TCallRecord rec = CallLogFile.ReadRecord(recNo);
  MarkedList->Insert(new TCallRef(recNo, rec.Number.Str()));
  MarksPresent = true;
  DrawView();
}

void TCallLogView::MarkAtCursor() {
  // On a log of two records or fewer the paging keys can leave the cursor on record 1, 0
  // or -1: none of them is a call, and -1 is no record at all.
  if (!CursorShown || CursorRec < kFirstCallRecord || CursorRec >= CallLogFile.RecordCount())
    return;
  AddMark(CursorRec);
}

void TCallLogView::ClearMarks(tv::TEvent& event) {
  if (CursorShown) {
    CursorShown = false;
    ClearEvent(event);
  }
  MarkedList->FreeAll();
  MarksPresent = false;
  DrawView();
}

// A press that only brought the view into focus was consumed by the inherited handling and
// does not get here. The first press of a double click comes as a plain left press and
// marks its row; the second replaces every mark by that row and asks for the transfer.
void TCallLogView::HandleMouse(tv::TEvent& event) {
  const int row = MakeLocal(event.Where).Y;
  const TCallRecNo recNo = Delta.Y + row;
  const bool onRecord = row >= kHeaderRows && recNo < CallLogFile.RecordCount();
  if (event.Double) {
    ClearEvent(event);
    event.Buttons = 0;
    if (onRecord) {
      const TCallRecord rec = CallLogFile.ReadRecord(recNo);
      MarkedList->FreeAll();
      MarkedList->Insert(new TCallRef(recNo, rec.Number.Str()));
      MarksPresent = true;
      PutEvent(tv::CommandEvent(cmTransfer));
      DrawView();
    }
  }
  if (event.Buttons == tv::mbLeftButton) {
    if (onRecord) AddMark(recNo);
  } else if (event.Buttons == tv::mbRightButton) {
    MarkedList->FreeAll();
    MarksPresent = false;
    DrawView();
  }
}

}  // namespace kalmir
