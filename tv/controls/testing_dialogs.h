// Test support for dialogs and their controls: a program with a desktop on an 80 x 25
// in-memory screen that runs a dialog modally on injected events and lets a test look at
// the screen while the dialog waits; and a demo dialog with every kind of control.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tv/base/cp866.h"
#include "tv/controls/button.h"
#include "tv/controls/cluster.h"
#include "tv/controls/dialog.h"
#include "tv/controls/input_line.h"
#include "tv/controls/label.h"
#include "tv/controls/message_box.h"
#include "tv/controls/static_text.h"
#include "tv/core/desktop.h"
#include "tv/core/palettes.h"
#include "tv/core/program.h"
#include "tv/core/testing_windows.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv::testing {

using namespace tv::literals;

// The demo dialog's own command: its "~M~essage" button opens a message box over it.
enum : uint16_t { cmDemoMessage = 300 };

// The data record of the demo dialog, in insertion order of its data-carrying controls.
#pragma pack(push, 1)
struct TDemoRec {
  uint16_t Port;
  uint16_t Flags;
  uint8_t Name[1 + 30];
  uint8_t Phone[1 + 7];
};
#pragma pack(pop)

class TDemoDialog : public TDialog {
 public:
  TDemoDialog() : TDialog(TRect(0, 0, 60, 19), "Демонстрация"_cp) {
    Options |= ofCentered;
    Ports = new TRadioButtons(TRect(3, 3, 15, 7), {"COM~1~", "COM~2~", "COM~3~", "COM~4~"});
    Ports->Options |= ofFramed;
    Insert(Ports);
    Insert(new TLabel(TRect(3, 2, 9, 3), "~П~орт"_cp, Ports));
    Checks = new TCheckBoxes(TRect(19, 3, 56, 5),
                             {"~Н~еопределившихся"_cp, "~Ч~астично неопределившихся"_cp});
    Checks->Options |= ofFramed;
    Insert(Checks);
    Insert(new TLabel(TRect(19, 2, 41, 3), "Запоминание телефонов"_cp, Checks));
    Name = new TInputLine(TRect(3, 10, 23, 11), 30);
    Insert(Name);
    Insert(new TLabel(TRect(2, 9, 20, 10), "~И~мя файла"_cp, Name));
    Phone = new TInputLine(TRect(27, 10, 36, 11), 7);
    Insert(Phone);
    Insert(new TLabel(TRect(26, 9, 35, 10), "~Т~елефон"_cp, Phone));
    Insert(new TStaticText(TRect(3, 12, 57, 14),
                           "\x03Tab переходит между полями, Enter - OK, Esc - отмена.\x0D"
                           "\x03Правая колонка: кнопки."_cp));
    Insert(new TButton(TRect(3, 15, 13, 17), "~O~K", cmOK, bfDefault));
    Insert(new TButton(TRect(15, 15, 27, 17), "~M~essage", cmDemoMessage, bfNormal));
    Insert(new TButton(TRect(29, 15, 39, 17), "Cancel", cmCancel, bfNormal));
  }

  void HandleEvent(TEvent& event) override {
    TDialog::HandleEvent(event);
    if (event.What == evCommand && event.Command == cmDemoMessage) {
      ClearEvent(event);
      MessageBox("Сообщение поверх диалога."_cp, mfInformation | mfOKButton);
    }
  }

  TRadioButtons* Ports;
  TCheckBoxes* Checks;
  TInputLine* Name;
  TInputLine* Phone;
};

// A freshly built demo dialog, for tests and for a program that shows it on a terminal.
inline TDemoDialog* MakeDemoDialog() { return new TDemoDialog(); }

// While it lives: the first time the injected events run out inside an event loop (a
// modal dialog, a held mouse button), look runs; it sees the screen as the user does and
// injects what ends the loop. Running out a second time fails the test.
class TLookAtScreen {
 public:
  TLookAtScreen(TMemoryScreen& screen, std::function<void()> look)
      : Screen_(screen), SavedStarved_(screen.OnStarved), SavedLimit_(screen.StarveLimit) {
    Screen_.StarveLimit = 3;
    Screen_.OnStarved = [this, look = std::move(look)] {
      if (Looked) throw TEventsExhausted();
      Looked = true;
      look();
    };
  }
  ~TLookAtScreen() {
    Screen_.OnStarved = SavedStarved_;
    Screen_.StarveLimit = SavedLimit_;
  }
  TLookAtScreen(const TLookAtScreen&) = delete;
  TLookAtScreen& operator=(const TLookAtScreen&) = delete;

  bool Looked = false;

 private:
  TMemoryScreen& Screen_;
  std::function<void()> SavedStarved_;
  int SavedLimit_;
};

// Desktop rows 1..23 of the screen: desktop (x, y) is screen (x, y + 1).
struct TDialogFixture {
  TMemoryScreen Screen{80, 25};
  TProgram App{&Screen};
  TCommandSet SavedCommands;

  // The command set is program-wide: a test's changes must not leak into the next.
  TDialogFixture() {
    TView::GetCommands(SavedCommands);
    TView::SetCommands(TView::InitialCommandSet());
    App.InitProgram();
  }
  ~TDialogFixture() { TView::SetCommands(SavedCommands); }

  // Runs body (a modal loop: ExecView, MessageBox) on the events injected so far. When
  // they are used up while the loop still waits, calls whileOpen (the screen then shows
  // what the user sees) and injects Esc, or what close injects, to end it.
  uint16_t Modal(const std::function<uint16_t()>& body,
                 const std::function<void()>& whileOpen = nullptr,
                 const std::function<void()>& close = nullptr) {
    TLookAtScreen look(Screen, [&] {
      if (whileOpen) whileOpen();
      if (close)
        close();
      else
        Screen.InjectKey(kbEsc);
    });
    const uint16_t result = body();
    Opened = look.Looked;
    return result;
  }
  // Runs d modally on the desktop (see Modal); d stays alive.
  uint16_t Exec(TView* d, const std::function<void()>& whileOpen = nullptr,
                const std::function<void()>& close = nullptr) {
    return Modal([&] { return Desktop->ExecView(d); }, whileOpen, close);
  }
  // Puts d on the desktop as an ordinary (not modal) window with the focus, and runs the
  // events injected so far through the program.
  void Show(TView* d) {
    Desktop->Insert(d);
    Pump();
  }
  void Pump() { RunUntilIdle(App, Screen); }

  // The screen text of a view's row, in UTF-8 with the PC glyphs (arrows) as shown.
  std::string Row(const TView* v, int row, int from = 0, int width = -1) const {
    const TPoint p = v->MakeGlobal(TPoint{from, row});
    return Screen.Text(p.X, p.Y, width < 0 ? v->Size.X - from : width);
  }
  uint8_t Attr(const TView* v, int x, int y) const {
    const TPoint p = v->MakeGlobal(TPoint{x, y});
    return Screen.AttrAt(p.X, p.Y);
  }
  // Screen position of a view's local point, for injected mouse events.
  TPoint At(const TView* v, int x, int y) const { return v->MakeGlobal(TPoint{x, y}); }
  void Click(const TView* v, int x, int y, uint8_t buttons = mbLeftButton, bool dbl = false) {
    const TPoint p = At(v, x, y);
    Screen.InjectClick(p.X, p.Y, buttons, dbl);
  }

  // The same for a view whose dialog is not on the desktop yet but will be (Exec).
  void ClickWhenOpen(const TView* v, int x, int y, uint8_t buttons = mbLeftButton) {
    const TPoint p = v->MakeGlobal(TPoint{x, y}) + Desktop->Origin;
    Screen.InjectClick(p.X, p.Y, buttons);
  }

  bool Opened = false;  // whether the last modal loop still waited after the injected events
};

// An attribute of the application palette, by 1-based entry.
inline uint8_t PaletteAttr(int entry) { return static_cast<uint8_t>(AppPalette()[entry - 1]); }

}  // namespace tv::testing
