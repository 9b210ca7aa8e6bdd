// TCallLogView: the table of calls inside the call log window. It shows "KALMIR.OPS" one
// record per row, reading the records from the file at every redraw; it keeps no copy.
//
// Rows: rows 0 and 1 are the column titles and a separator; row r below them shows record
// Delta.Y + r. Records 0 and 1 of the file are therefore never shown, the lowest record the
// cursor reaches is 2, and the "No" column shows record number - 1. Record numbers, the
// cursor and the scroll position are 32 bits wide, so a log of any length keeps working.
//
// Ownership and lifetime: one view for the whole run, made by the call log window. Its
// constructor opens CallLogFile (a file that cannot be opened ends the program after the
// error box) and makes MarkedList; its destructor closes the file. The view owns Results,
// the list of the last mask search. The vertical scroll bar belongs to the window; the view
// only points at it (VScrollBar), and the bar handles the keys the view leaves.
//
// Others reach the view by broadcast: cmFindCallLogView answers with the view,
// cmRefreshCallLog makes it take the file's new length and redraw. The download scrolls it
// to the end through its scroll bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "tv/base/collection.h"
#include "tv/core/scroller.h"

namespace tv {
class TWindow;
}

namespace kalmir {

// The width of the table: the scroller's horizontal limit.
inline constexpr int kCallLogWidth = 78;

class TCallLogView : public tv::TScroller {
 public:
  // Raw PC attributes of the highlighted rows: they do not follow the palette.
  static constexpr uint8_t kMarkedAttr = 0x71;  // blue on light grey
  static constexpr uint8_t kCursorAttr = 0x21;  // blue on green

  // vScrollBar: the window's vertical bar, already inserted in the window. Opens the call log
  // at log (the data folder's, models/datafolder/data_folder.h) as CallLogFile.
  TCallLogView(const tv::TRect& bounds, tv::TScrollBar* vScrollBar,
               std::string_view log = kCallLogFileName, bool readOnlyIfRefused = false);
  ~TCallLogView() override;

  void Draw() override;
  void HandleEvent(tv::TEvent& event) override;

  // Shows the record cursor on the middle row of the view and consumes event; does nothing
  // (and leaves event alone) while the cursor is shown already.
  void ShowCallCursor(tv::TEvent& event);
  // True when some mark names record recNo.
  bool IsMarked(TCallRecNo recNo) const;
  // Marks the record under the cursor; nothing while the cursor is hidden or on no record.
  void MarkAtCursor();
  // Hides the cursor (consuming event if it was shown) and removes every mark.
  void ClearMarks(tv::TEvent& event);

  // One mask search into Results, run on the posted cmRunMaskSearch after the previous
  // results and their window are gone; it and AskMask live in
  // views/calllog/mask_search.cpp.
  void MaskSearch();
  // The mask dialog; true with the text typed when it ended with anything but cmCancel.
  bool AskMask(std::string& mask);

  // The text of the row of one record, before the highlight padding.
  static std::string RowText(TCallRecNo recNo, const TCallRecord& rec, const std::string& comment);
  // The table's fixed rows, shared with the search results: the column titles, the rule
  // under them, and the row where there is no record (the column lines only).
  static const std::string& HeaderLine();
  static const std::string& SeparatorLine();
  static const std::string& EmptyRow();
  // Writes one table row as row y of view, scrolled sideways by view.Delta.X: the part of
  // text that falls in the view in attr, the rest of the row blank in normal.
  static void WriteTableRow(tv::TScroller& view, int y, std::string_view text, uint8_t normal,
                            uint8_t attr);

  TCallRecNo CursorRec = 0;
  // The phone book view found at construction, for the comments; nullptr when none answered.
  tv::TView* BookView = nullptr;
  // The window showing Results; nullptr while there is none.
  tv::TWindow* ResultsWindow = nullptr;
  // TCallRefs of the last mask search; owned.
  tv::TCollection* Results = nullptr;

 private:
  void HandleKey(tv::TEvent& event);
  void HandleMouse(tv::TEvent& event);
  // Marks record recNo, after the caller made sure it exists.
  void AddMark(TCallRecNo recNo);
};

}  // namespace kalmir
