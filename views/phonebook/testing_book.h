// Test support for the phone book views: a phone book file written into a temporary folder
// that is the current folder for the test's time, and a program on an 80 x 25 in-memory
// screen whose desktop (rows 1 to 23) holds the phone book window where the application
// puts it: (20, 1, 73, 22) in desktop coordinates, the view 51 x 19 at screen (21, 3).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "models/calllog/marked_list.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_record.h"
#include "models/settings/settings_file.h"
#include "platform/files/testing_support.h"
#include "tv/base/cp866.h"
#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"
#include "tv/memory_screen/testing_driver.h"
#include "views/phonebook/book_view.h"
#include "views/phonebook/book_window.h"
#include "vocabulary/commands.h"
#include "vocabulary/list_cursors.h"

namespace kalmir::testing {

using namespace tv::literals;

using TEntries = std::vector<std::pair<std::string, std::string>>;

inline std::string BookBytes(const TEntries& entries) {
  std::string bytes;
  for (const auto& [phone, comment] : entries) {
    TBookRec rec;
    rec.Phone.Assign(phone);
    rec.Comment.Assign(comment);
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  return bytes;
}

// The two leading entries of a fresh installation, then count numbers "5000002",
// "5000003", ... with comments "c2", "c3", ...: entry k of the phone book is "50000k".
inline TEntries FixtureEntries(int count) {
  TEntries entries{{"", ""}, {" ", ""}};
  for (int k = 2; k < count; ++k) {
    char number[16];
    std::snprintf(number, sizeof number, "5%06d", k);
    entries.emplace_back(number, "c" + std::to_string(k));
  }
  if (count < 2) entries.resize(static_cast<std::size_t>(count < 0 ? 0 : count));
  return entries;
}

// A view that stands for the call log: it answers cmRefreshCallLog and counts the calls.
class TRefreshCounter : public tv::TView {
 public:
  TRefreshCounter() : tv::TView(tv::TRect(0, 22, 1, 23)) { EventMask |= tv::evBroadcast; }
  void HandleEvent(tv::TEvent& event) override {
    if (event.What == tv::evBroadcast && event.Command == cmRefreshCallLog) {
      ++Refreshes;
      ClearEvent(event);
    }
  }
  int Refreshes = 0;
};

// Screen position of view row r, column c.
inline constexpr int kViewTop = 3;
inline constexpr int kViewLeft = 21;
inline constexpr int kViewWidth = 51;

struct TBookFixture : platform::fixtures::TTempDirTest, tv::testing::TProgramDriver<TBookFixture> {
  static constexpr tv::TPoint kViewOrigin{kViewLeft, kViewTop};
  static constexpr int kClickColumn = 3;

  tv::TMemoryScreen Screen{80, 25};
  tv::TProgram App{&Screen};
  tv::TCommandSet SavedCommands;
  TBookFile File{BoundBookName("KALMIR.BOO")};
  TBookWindow* Window = nullptr;
  TBookView* View = nullptr;
  TRefreshCounter* CallLog = nullptr;

  TBookFixture() {
    tv::TView::GetCommands(SavedCommands);
    App.InitProgram();
    BookCursorShown = false;
    BookModified = false;
    std::memset(&Settings, 0, sizeof Settings);
    CreateMarkedList();
    MarkedList->FreeAll();
    MarksPresent = false;
  }
  ~TBookFixture() override {
    MarkedList->FreeAll();
    MarksPresent = false;
    tv::TView::SetCommands(SavedCommands);
  }

  // Opens the window on the given phone book file, with a stand-in for the call log behind.
  void Open(const TEntries& entries) {
    platform::fixtures::WriteFileBytes("KALMIR.BOO", BookBytes(entries));
    CallLog = new TRefreshCounter;
    tv::Desktop->Insert(CallLog);
    Window = new TBookWindow(tv::TRect(20, 1, 73, 22), std::string("Записная книжка"_cp), 2, File);
    View = Window->BookView;
    tv::Desktop->InsertWindow(Window);
    Pump();
  }
  void OpenBook(int count) { Open(FixtureEntries(count)); }

  // Scrolls the list as the scroll bar does.
  void ScrollTo(int deltaY) {
    View->ScrollTo(0, deltaY);
    Pump();
  }

  // The cp866 bytes of view row r.
  std::string Row(int r) const {
    return Screen.RowBytes(kViewTop + r).substr(kViewLeft, kViewWidth);
  }
  uint8_t RowAttr(int r, int c = 0) const { return Screen.AttrAt(kViewLeft + c, kViewTop + r); }
  uint8_t NormalAttr() const { return static_cast<uint8_t>(App.GetPalette()[0]); }

  // The phone book as (phone, comment) pairs, in order.
  TEntries Entries() const {
    TEntries out;
    for (int i = 0; i < View->Book->Count(); ++i)
      out.emplace_back(View->Book->GetField(i, 0), View->Book->GetField(i, 1));
    return out;
  }
  std::string CommentOf(std::string_view phone) const {
    int i;
    return View->Book->Search(phone, i) ? View->Book->GetField(i, 1) : "<none>";
  }
  void Mark(const std::string& number) {
    MarkedList->Insert(new TCallRef(MarkedList->Count() + 2, number));
    MarksPresent = true;
  }
};

}  // namespace kalmir::testing
