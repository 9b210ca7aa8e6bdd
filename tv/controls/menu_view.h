// The menu views: TMenuView holds the logic of one menu level, TMenuBar shows the root menu
// on the top row, TMenuBox is the framed drop-down box of a submenu.
//
// Opening. F10 reaches the bar as the command cmMenu (the status line makes it) and opens
// the bar with its first usable item highlighted; a mouse press on a bar item, or the
// Alt-letter of a bar item's highlighted letter, opens the bar at that item. While open, the
// menu is a modal view: the bar, and each box in turn, runs through ExecView on the program
// and fetches its events through the program's GetEvent, so Idle (and with it the status
// line's hint for the highlighted item, through GetHelpCtx) keeps running.
//
// Keys while open: Left/Right move along the bar (wrapping; from a box they move to the
// neighbouring bar item and open its box), Down or Enter opens the highlighted bar item's
// box, Up/Down move in a box (wrapping), Home/End go to the first/last item, Enter chooses,
// Esc closes one level (from the bar it leaves the menu), F10 (cmMenu) leaves the menu, the
// highlighted letter of an item selects it, and a hot key of an enabled item anywhere in
// the tree chooses that item. Keyboard and mouse skip separators and dimmed items.
//
// Mouse while open: a press (or a drag) on a bar item opens its box, a release on a usable
// item chooses it (or opens its submenu), a press or release outside every open menu level
// closes the menu. Any other event that arrives meanwhile (a command from the status line,
// say) closes the menu and is put back into the queue.
//
// Choosing gives the item's command as an evCommand event put into the queue (PutEvent)
// once the menu is closed. An item is dimmed, and cannot be chosen, when it is Disabled or
// its command is disabled (CommandEnabled); the dimmed look is worked out at every draw, and
// the bar redraws on the broadcast cmCommandSetChanged.
//
// Hot keys while closed. The bar is a pre-processing subview of the program (ofPreProcess),
// so it sees every key the program's own loop handles before the focused view does. A key
// whose code is the KeyCode of an item anywhere in the tree whose command is enabled is
// taken (cleared) and that command is put into the queue, so it comes back through the
// whole chain of HandleEvent like any command. A key whose items' commands are all disabled
// travels on untouched, as a plain key, to the focused view: Space or Enter reach a list
// when their commands are off. Inside a modal dialog the bar sees no keys at all (the
// dialog's own loop gets them), so hot keys are never taken from a dialog.
#pragma once

#include <cstdint>

#include "tv/controls/menu.h"
#include "tv/core/view.h"

namespace tv {

class TMenuView : public TView {
 public:
  // The view does not own menu; the bar, which owns the root, frees the tree.
  TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parentMenu = nullptr);

  // The modal loop of one level. Returns the chosen command, 0 when the menu was left
  // without a choice.
  uint16_t Execute() override;
  void HandleEvent(TEvent& event) override;
  // The help context of the highlighted item, or of the highlighted item of the nearest
  // parent level that has one, else the view's own.
  uint16_t GetHelpCtx() override;
  // Six entries: normal, disabled, shortcut, selected, selected disabled, selected shortcut.
  TPalette GetPalette() const override;

  // The item of this level whose highlighted letter is ch (letters compared without case).
  TMenuItem* FindItem(char ch) const;
  // The first item anywhere in this level or below whose hot key is keyCode and which can be
  // chosen now, or nullptr.
  TMenuItem* HotKey(uint16_t keyCode) const;
  // Where item is drawn, in local coordinates; empty when it is not shown.
  virtual TRect GetItemRect(const TMenuItem* item) const = 0;
  // Makes the drop-down box for a submenu; bounds (owner coordinates) is the area it may
  // take, from its top-left corner.
  virtual TMenuView* NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parentMenu);

  // Dimmed: Disabled, or a command that is not enabled.
  static bool Dimmed(const TMenuItem& item);
  // Can be highlighted and chosen: neither a separator nor dimmed.
  static bool Usable(const TMenuItem* item);

  TMenu* Menu = nullptr;
  TMenuView* ParentMenu = nullptr;
  TMenuItem* Current = nullptr;  // the highlighted item, nullptr while the menu is closed

 protected:
  // A bar lays its items out in a row: Left and Right move along it, Down opens.
  virtual bool Horizontal() const { return false; }
  // The area (owner coordinates) that the box of item's submenu may take.
  virtual TRect SubMenuArea(const TMenuItem* item) const;
  TMenuItem* ItemAt(TPoint local) const;
  TMenuItem* FirstUsable() const;
  TMenuItem* LastUsable() const;
  // The attribute pair (normal | highlight << 8) an item is drawn with.
  uint16_t ItemColors(const TMenuItem& item, bool selected) const;
  // Opens this level modally; first, when given, is handled before anything is fetched.
  void Run(const TEvent* first, bool openCurrent);

 private:
  enum class TLeave { Stay, Choose, CloseLevel, CloseAll, Forward };

  void Dispatch(TEvent& e);
  void DoKey(TEvent& e);
  void DoMouse(TEvent& e);
  void Pick(TMenuItem* item);
  void Step(int direction);
  void Highlight(TMenuItem* item);
  void Leave(TLeave how, const TEvent* forwarded = nullptr);
  // Runs the box of Current's submenu; true when the box handed back an event (in e) that
  // belongs to this level.
  bool OpenSubMenu(TEvent& e);
  const TMenuView* TopMenu() const;

  TLeave Leave_ = TLeave::Stay;
  uint16_t Chosen_ = 0;
  TEvent Forwarded_;    // for the parent level, with TLeave::Forward
  TEvent Repost_;       // an event that closed the menu and goes back to the queue
  TEvent StartEvent_;
  bool OpenRequest_ = false;
  // Set while boxes are open or have been left sideways: moving along the bar opens the
  // next box at once.
  bool AutoOpen_ = false;
};

// The root menu on the top row of the program. Owns its menu tree.
class TMenuBar : public TMenuView {
 public:
  TMenuBar(const TRect& bounds, TMenu* menu);
  ~TMenuBar() override;

  void Draw() override;
  TRect GetItemRect(const TMenuItem* item) const override;

 protected:
  bool Horizontal() const override { return true; }
  // Below the item, from the blank before its name.
  TRect SubMenuArea(const TMenuItem* item) const override;
};

// A drop-down box with a single-line frame and a shadow. Its size follows from its items;
// it sits at the top-left corner of bounds, moved left or up as far as needed to stay
// inside bounds.
class TMenuBox : public TMenuView {
 public:
  TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parentMenu);

  void Draw() override;
  TRect GetItemRect(const TMenuItem* item) const override;
};

}  // namespace tv
