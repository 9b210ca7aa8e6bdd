// The framework's controls on the real terminal, for end-to-end tests in tmux and for trying
// them by hand: the program's own menu bar and status line over an empty desktop, and the
// demo dialog with every kind of control. A row above the status line tells what happened
// last, numbered: the command a menu item or hot key gave, or how the dialog ended and the
// data it returned (radio index, check box bits, the texts of the two input lines).
//
// Keys: F10 or the mouse for the menus; F3 or "Обо мне..." opens the demo dialog; F7 asks
// a Yes/No/Cancel question in a message box; "Временный выход" runs $SHELL; Alt-X quits.
// "Переслать" stays disabled, so that its item is dimmed and its hot key does nothing.
#include <cstdio>
#include <exception>
#include <string>

#include "app/menu_tree.h"
#include "tv/base/cp866.h"
#include "tv/controls/menu_view.h"
#include "tv/controls/message_box.h"
#include "tv/controls/status_line.h"
#include "tv/controls/testing_dialogs.h"
#include "tv/core/desktop.h"
#include "tv/core/draw_buffer.h"
#include "tv/core/program.h"
#include "tv/terminal/terminal_screen.h"
#include "vocabulary/commands.h"

namespace {

using namespace tv;
using namespace tv::literals;

// One row of text in the menu colours; the text is cp866. Each report is numbered, so that
// a test can tell that an action gave nothing: the next report has the next number.
class TReportLine : public TView {
 public:
  // Stays on the row above the status line when the terminal is resized.
  explicit TReportLine(const TRect& r) : TView(r) {
    GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
    Text = "ready";
  }
  TPalette GetPalette() const override { return TPalette("\x02", 1); }
  void Draw() override {
    TDrawBuffer b;
    b.MoveChar(0, ' ', MapColor(1), Size.X);
    b.MoveStr(1, Text, MapColor(1));
    WriteLine(0, 0, Size.X, 1, b);
  }
  void Show(const std::string& text) {
    Text = std::to_string(++Count) + ": " + text;
    DrawView();
  }
  std::string Text;
  int Count = 0;
};

const char* CommandName(uint16_t command) {
  switch (command) {
    case cmOK:
      return "OK";
    case cmCancel:
      return "Cancel";
    case cmYes:
      return "Yes";
    case cmNo:
      return "No";
    default:
      return "?";
  }
}

// The text of an input line's data record: a length byte, then the characters.
std::string LineText(const uint8_t* field) {
  return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

class TControlsApp : public TApplication {
 public:
  explicit TControlsApp(TScreen* s) : TApplication(s) {
    InitProgram();
    DisableCommand(kalmir::cmTransfer);
    TRect r = GetExtent();
    r.B.Y -= 1;
    r.A.Y = r.B.Y - 1;
    Report = new TReportLine(r);
    Insert(Report);
  }

  TMenuView* InitMenuBar(TRect r) override { return kalmir::MakeMenuBar(r); }
  TStatusLine* InitStatusLine(TRect r) override { return kalmir::MakeStatusLine(r); }

  void HandleEvent(TEvent& e) override {
    if (e.What == evKeyDown && e.KeyCode == kbF3) e = CommandEvent(kalmir::cmAbout);
    if (e.What == evKeyDown && e.KeyCode == kbF7) {
      ClearEvent(e);
      Ask();
      return;
    }
    TApplication::HandleEvent(e);  // the menu bar's hot keys, cmQuit and the shell escape
    if (e.What != evCommand) return;
    if (e.Command == kalmir::cmAbout) {
      RunDialog();
    } else {
      Report->Show("command " + std::to_string(e.Command));
    }
    ClearEvent(e);
  }

 private:
  void RunDialog() {
    auto* d = static_cast<testing::TDemoDialog*>(ValidView(testing::MakeDemoDialog()));
    if (!d) return;
    // Built, a dialog has the focus on its last control; the user starts at the first.
    d->SelectNext(true);
    const uint16_t result = Desktop->ExecView(d);
    testing::TDemoRec rec{};
    d->GetData(&rec);
    delete d;
    Report->Show(std::string("dialog ") + CommandName(result) + " port=" +
                 std::to_string(rec.Port) + " flags=" + std::to_string(rec.Flags) + " name=[" +
                 LineText(rec.Name) + "] phone=[" + LineText(rec.Phone) + "]");
  }

  void Ask() {
    const uint16_t answer = MessageBox("Ответить мышью?"_cp, mfConfirmation | mfYesNoCancel);
    Report->Show(std::string("box ") + CommandName(answer));
  }

  TReportLine* Report = nullptr;
};

}  // namespace

int main() {
  try {
    TTerminalScreen screen;
    TControlsApp app(&screen);
    app.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "controls_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
