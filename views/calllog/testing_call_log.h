// Test support for the call log views: a call log file written into a temporary folder that
// is the current folder for the test's time, and a program on an 80 x 25 in-memory screen
// whose desktop (rows 1 to 23) holds the call log window as the application places it:
// (0, 0, 80, 20) in desktop coordinates, the view 78 x 18 at screen (1, 2).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/call_record.h"
#include "models/calllog/marked_list.h"
#include "models/phonebook/book_entry.h"
#include "platform/files/testing_support.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"
#include "tv/memory_screen/testing_driver.h"
#include "views/calllog/call_log_view.h"
#include "views/calllog/call_log_window.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"

namespace kalmir::testing {

using namespace tv::literals;

// The fixture record k: number "5" followed by k in six digits, category "1", day 5 of
// month 3 at 9:05. Records 0 and 1 are the empty leading records of a fresh installation.
inline TCallRecord FixtureRecord(TCallRecNo k) {
  if (k < 2) return TCallRecord{};
  char number[16];
  std::snprintf(number, sizeof number, "5%06d", static_cast<int>(k % 1000000));
  return MakeCallRecord(number, "1", "05. 3", " 9:05");
}

inline void WriteRecords(const std::vector<TCallRecord>& records, bool append = false) {
  std::ofstream out(std::string(kCallLogFileName),
                    std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  for (const TCallRecord& rec : records) out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
}

inline void WriteFixtureLog(TCallRecNo count) {
  std::vector<TCallRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  for (TCallRecNo k = 0; k < count; ++k) records.push_back(FixtureRecord(k));
  WriteRecords(records);
}

// A phone book view as the phone book shows itself to the call log: it answers
// cmFindBookView, and BookOfFakeView, set as BookOfView, hands out its book.
class TFakeBookView : public tv::TView {
 public:
  TFakeBookView() : tv::TView(tv::TRect(0, 0, 1, 1)), Book(4, 4) { EventMask |= tv::evBroadcast; }
  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evBroadcast && event.Command == cmFindBookView) ClearEvent(event);
  }
  TBookCollection Book;
};

inline const TBookCollection* BookOfFakeView(tv::TView* v) {
  return &static_cast<TFakeBookView*>(v)->Book;
}

// A program that notes every command it is handed.
class TLogProgram : public tv::TProgram {
 public:
  using tv::TProgram::TProgram;
  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evCommand) Commands.push_back(event.Command);
    tv::TProgram::HandleEvent(event);
  }
  std::vector<uint16_t> Commands;
};

// Screen rows of the view: view row r is screen row r + 2, view column c screen column c + 1.
inline constexpr int kViewTop = 2;
inline constexpr int kViewLeft = 1;

struct TCallLogFixture : platform::fixtures::TTempDirTest,
                         tv::testing::TProgramDriver<TCallLogFixture> {
  static constexpr tv::TPoint kViewOrigin{kViewLeft, kViewTop};
  static constexpr int kClickColumn = 10;

  tv::TMemoryScreen Screen{80, 25};
  TLogProgram App{&Screen};
  tv::TCommandSet SavedCommands;
  TCallLogWindow* Window = nullptr;
  TCallLogView* View = nullptr;

  TCallLogFixture() {
    tv::TView::GetCommands(SavedCommands);
    App.InitProgram();
  }
  ~TCallLogFixture() override {
    tv::TView::SetCommands(SavedCommands);
    // The marks are program-wide too: the next test starts as the program does.
    delete MarkedList;
    MarkedList = nullptr;
    MarksPresent = false;
    CursorShown = false;
  }

  // Opens the window on the log in the current folder, as the application does.
  void Open() {
    tv::TRect r = tv::Desktop->GetExtent();
    r.B.Y -= 3;
    Window = new TCallLogWindow(r, std::string("Приходящие звонки"_cp), 1);
    View = Window->LogView;
    tv::Desktop->InsertWindow(Window);
    Pump();
  }
  void OpenLog(TCallRecNo count) {
    WriteFixtureLog(count);
    Open();
  }
  // The cp866 bytes of view row r, all 78 columns.
  std::string Row(int r) const { return Screen.RowBytes(kViewTop + r).substr(kViewLeft, 78); }
  uint8_t RowAttr(int r, int c = 0) const { return Screen.AttrAt(kViewLeft + c, kViewTop + r); }
  // The "No" column of view row r, as a number (-1 for an empty row).
  int ShownNo(int r) const {
    const std::string no = Row(r).substr(1, 5);
    return no.find_first_not_of(' ') == std::string::npos ? -1 : std::stoi(no);
  }
  int MarkCount() const { return MarkedList->Count(); }
  TCallRecNo MarkAt(int i) const { return MarkedList->AtAs<TCallRef>(i)->RecNo; }
};

}  // namespace kalmir::testing
