// The status line on the bottom row: the keys of the current status definition and, after
// a "│", the hint for the current help context.
//
// The current help context is the top view's GetHelpCtx: while a menu is open that is the
// highlighted menu item's context (the menu is the program's current, modal view), else the
// focused view's, or that of the innermost group around it that has one. The status line
// shows the items of the first definition whose range [Min, Max] holds that context.
//
// Entry points, both called by the program:
// - HandleEvent gets every key press and every mouse press on the status line from the
//   program's GetEvent, before anyone else sees the event. A key equal to an item's KeyCode
//   is turned into the item's command in place (What becomes evCommand), so GetEvent hands
//   out the command instead of the key; a press on an item highlights it while the button
//   is held, and the release on an item turns the event into that item's command. Both only
//   while the command is enabled: a disabled command's key stays a plain key.
// - Update is called by the program's Idle on every pass and redraws only when the help
//   context has changed since the last draw.
// The broadcast cmCommandSetChanged redraws it, so disabled items are shown dimmed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tv/core/status_view.h"

namespace tv {

struct TStatusItem {
  TStatusItem(std::string_view text, uint16_t keyCode, uint16_t command, TStatusItem* next)
      : Next(next), Text(text), KeyCode(keyCode), Command(command) {}
  TStatusItem(const TStatusItem&) = delete;
  TStatusItem& operator=(const TStatusItem&) = delete;

  TStatusItem* Next = nullptr;
  // cp866; "~" pairs mark the text drawn in the shortcut colour. An empty text makes a key
  // that works but is not shown.
  std::string Text;
  uint16_t KeyCode = 0;
  uint16_t Command = 0;
};

struct TStatusDef {
  TStatusDef(uint16_t min, uint16_t max, TStatusItem* items, TStatusDef* next)
      : Next(next), Min(min), Max(max), Items(items) {}
  // Frees the items; the rest of the chain belongs to whoever holds its head.
  ~TStatusDef();
  TStatusDef(const TStatusDef&) = delete;
  TStatusDef& operator=(const TStatusDef&) = delete;

  TStatusDef* Next = nullptr;
  uint16_t Min = 0;
  uint16_t Max = 0;
  TStatusItem* Items = nullptr;
};

TStatusDef* NewStatusDef(uint16_t min, uint16_t max, TStatusItem* items,
                         TStatusDef* next = nullptr);
TStatusItem* NewStatusKey(std::string_view text, uint16_t keyCode, uint16_t command,
                          TStatusItem* next = nullptr);

class TStatusLine : public TStatusView {
 public:
  // Owns the chain of definitions.
  TStatusLine(const TRect& bounds, TStatusDef* defs);
  ~TStatusLine() override;

  void Draw() override;
  void HandleEvent(TEvent& event) override;
  // Six entries: normal, disabled, shortcut, selected, selected disabled, selected shortcut.
  TPalette GetPalette() const override;
  // The hint for a help context, cp866; an empty hint shows neither text nor separator.
  virtual std::string Hint(uint16_t helpCtx);
  void Update() override;

  TStatusDef* Defs = nullptr;
  TStatusItem* Items = nullptr;  // of the definition shown

 private:
  uint16_t CurrentHelpCtx();
  // Picks the definition for the help context; the items shown change with it.
  void FindItems(uint16_t helpCtx);
  TStatusItem* ItemAt(TPoint local) const;

  uint16_t ShownCtx_ = hcNoContext;
  TStatusItem* Selected_ = nullptr;  // the item under a held mouse button
};

}  // namespace tv
