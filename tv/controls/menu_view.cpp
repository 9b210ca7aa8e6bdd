#include "tv/controls/menu_view.h"

#include <algorithm>
#include <vector>

#include "tv/base/cp866.h"
#include "tv/controls/hot_key.h"
#include "tv/core/group.h"
#include "tv/core/palettes.h"

namespace tv {

using namespace tv::literals;

namespace {

uint8_t Lo(uint16_t attrs) { return static_cast<uint8_t>(attrs & 0xFF); }

std::vector<TMenuItem*> ItemsOf(const TMenu* menu) {
  std::vector<TMenuItem*> items;
  if (menu)
    for (TMenuItem* p = menu->Items; p; p = p->Next) items.push_back(p);
  return items;
}

// Cells of a box row's text: the name, then (when there is one) two blanks and the key label
// or the submenu mark.
int BoxTextWidth(const TMenuItem& item) {
  if (item.IsSeparator()) return 0;
  int w = CStrLen(item.Name);
  if (item.SubMenu)
    w += 3;
  else if (!item.Param.empty())
    w += 2 + CStrLen(item.Param);
  return w;
}

constexpr char kSubMenuMark = '\x10';  // a right-pointing triangle among the PC glyphs

// Depth first; a separator, a Disabled item or a Disabled submenu is skipped whole.
TMenuItem* FindHotKey(const TMenu* menu, uint16_t keyCode) {
  for (TMenuItem* p : ItemsOf(menu)) {
    if (p->IsSeparator() || p->Disabled) continue;
    if (p->SubMenu) {
      if (TMenuItem* q = FindHotKey(p->SubMenu, keyCode)) return q;
    } else if (p->KeyCode == keyCode && TMenuView::Usable(p)) {
      return p;
    }
  }
  return nullptr;
}

}  // namespace

// --- TMenuView ---

TMenuView::TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parentMenu)
    : TView(bounds), Menu(menu), ParentMenu(parentMenu) {
  EventMask |= evBroadcast;
}

TPalette TMenuView::GetPalette() const { return CMenuView; }

bool TMenuView::Dimmed(const TMenuItem& item) {
  return item.Disabled || (item.Command != 0 && !CommandEnabled(item.Command));
}

bool TMenuView::Usable(const TMenuItem* item) {
  return item && !item->IsSeparator() && !Dimmed(*item);
}

uint16_t TMenuView::ItemColors(const TMenuItem& item, bool selected) const {
  const bool dim = Dimmed(item);
  if (selected) return GetColor(dim ? kMenuSelectedDisabled : kMenuSelected);
  return GetColor(dim ? kMenuDisabled : kMenuNormal);
}

TMenuItem* TMenuView::FindItem(char ch) const {
  const uint8_t want = UpperCp866(static_cast<uint8_t>(ch));
  if (want == 0) return nullptr;
  for (TMenuItem* p : ItemsOf(Menu)) {
    const char hot = p->HotChar();
    if (hot != 0 && UpperCp866(static_cast<uint8_t>(hot)) == want) return p;
  }
  return nullptr;
}

TMenuItem* TMenuView::HotKey(uint16_t keyCode) const {
  if (keyCode == kbNoKey) return nullptr;
  return FindHotKey(Menu, keyCode);
}

TMenuItem* TMenuView::ItemAt(TPoint local) const {
  for (TMenuItem* p : ItemsOf(Menu))
    if (GetItemRect(p).Contains(local)) return p;
  return nullptr;
}

TMenuItem* TMenuView::FirstUsable() const {
  for (TMenuItem* p : ItemsOf(Menu))
    if (Usable(p) && !GetItemRect(p).Empty()) return p;
  return nullptr;
}

TMenuItem* TMenuView::LastUsable() const {
  TMenuItem* last = nullptr;
  for (TMenuItem* p : ItemsOf(Menu))
    if (Usable(p) && !GetItemRect(p).Empty()) last = p;
  return last;
}

const TMenuView* TMenuView::TopMenu() const {
  const TMenuView* v = this;
  while (v->ParentMenu) v = v->ParentMenu;
  return v;
}

uint16_t TMenuView::GetHelpCtx() {
  for (const TMenuView* v = this; v; v = v->ParentMenu)
    if (v->Current && v->Current->HelpCtx != hcNoContext) return v->Current->HelpCtx;
  return HelpCtx;
}

TMenuView* TMenuView::NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parentMenu) {
  return new TMenuBox(bounds, menu, parentMenu);
}

TRect TMenuView::SubMenuArea(const TMenuItem* item) const {
  // A nested box opens beside the item's row, over this box's right edge.
  const TRect r = GetItemRect(item);
  const TPoint limit = Owner ? Owner->Size : TPoint{Origin.X + Size.X, Origin.Y + Size.Y};
  return TRect(Origin.X + r.B.X, Origin.Y + r.A.Y, limit.X, limit.Y);
}

void TMenuView::Highlight(TMenuItem* item) {
  if (item == Current) return;
  Current = item;
  DrawView();
}

void TMenuView::Leave(TLeave how, const TEvent* forwarded) {
  Leave_ = how;
  if (forwarded) Forwarded_ = *forwarded;
}

void TMenuView::Step(int direction) {
  const std::vector<TMenuItem*> items = ItemsOf(Menu);
  const int n = static_cast<int>(items.size());
  if (n == 0) return;
  int i = static_cast<int>(std::find(items.begin(), items.end(), Current) - items.begin());
  if (i == n) i = direction > 0 ? n - 1 : 0;
  for (int k = 0; k < n; ++k) {
    i = ((i + direction) % n + n) % n;
    if (Usable(items[i]) && !GetItemRect(items[i]).Empty()) {
      Highlight(items[i]);
      return;
    }
  }
}

void TMenuView::Pick(TMenuItem* item) {
  if (!Usable(item)) return;
  Highlight(item);
  if (item->SubMenu) {
    OpenRequest_ = true;
  } else {
    Chosen_ = item->Command;
    Leave(TLeave::Choose);
  }
}

uint16_t TMenuView::Execute() {
  Leave_ = TLeave::Stay;
  Chosen_ = 0;
  Forwarded_ = TEvent{};
  AutoOpen_ = false;
  TEvent e = StartEvent_;
  StartEvent_ = TEvent{};
  bool have = e.What != evNothing;
  DrawView();
  while (Leave_ == TLeave::Stay) {
    if (have) {
      have = false;
      Dispatch(e);
    } else if (OpenRequest_) {
      OpenRequest_ = false;
      have = OpenSubMenu(e);
    } else {
      GetEvent(e);
      Dispatch(e);
    }
  }
  OpenRequest_ = false;
  // A box opens again where it was left.
  if (!Horizontal() && Menu && Current) Menu->Default = Current;
  return Leave_ == TLeave::Choose ? Chosen_ : 0;
}

bool TMenuView::OpenSubMenu(TEvent& e) {
  if (!Usable(Current) || !Current->SubMenu || !Owner) return false;
  TMenuView* box = NewSubView(SubMenuArea(Current), Current->SubMenu, this);
  if (!box) return false;
  AutoOpen_ = true;
  const uint16_t command = Owner->ExecView(box);
  const TLeave how = box->Leave_;
  const TEvent forwarded = box->Forwarded_;
  if (box->Repost_.What != evNothing) Repost_ = box->Repost_;
  delete box;
  switch (how) {
    case TLeave::Choose:
      Chosen_ = command;
      Leave(TLeave::Choose);
      return false;
    case TLeave::CloseAll:
      Leave(TLeave::CloseAll);
      return false;
    case TLeave::Forward:
      e = forwarded;
      return true;
    default:
      // Esc in the box: this level stays open, without a box.
      AutoOpen_ = false;
      return false;
  }
}

void TMenuView::Dispatch(TEvent& e) {
  switch (e.What) {
    case evNothing:
      return;
    case evKeyDown:
      DoKey(e);
      return;
    case evMouseDown:
    case evMouseUp:
    case evMouseMove:
    case evMouseAuto:
      DoMouse(e);
      return;
    default:
      // F10 again leaves the menu; anything else is not the menu's and is handled once the
      // menu is closed.
      if (!(e.What == evCommand && e.Command == cmMenu)) Repost_ = e;
      Leave(TLeave::CloseAll);
      return;
  }
}

void TMenuView::DoKey(TEvent& e) {
  switch (e.KeyCode) {
    case kbUp:
      if (!Horizontal()) Step(-1);
      return;
    case kbDown:
      if (Horizontal()) {
        if (Usable(Current) && Current->SubMenu) OpenRequest_ = true;
      } else {
        Step(+1);
      }
      return;
    case kbLeft:
    case kbRight:
      if (Horizontal()) {
        Step(e.KeyCode == kbLeft ? -1 : +1);
        if (AutoOpen_ && Usable(Current) && Current->SubMenu) OpenRequest_ = true;
      } else if (ParentMenu) {
        Leave(TLeave::Forward, &e);
      }
      return;
    case kbHome:
      Highlight(FirstUsable());
      return;
    case kbEnd:
      Highlight(LastUsable());
      return;
    case kbEnter:
      Pick(Current);
      return;
    case kbEsc:
      Leave(TLeave::CloseLevel);
      return;
    default:
      break;
  }
  if (const uint8_t alt = AltCharOf(e.KeyCode)) {
    // Alt-letters belong to the bar: from a box they go up to it.
    if (ParentMenu) {
      if (TopMenu()->FindItem(static_cast<char>(alt))) {
        Leave(TLeave::Forward, &e);
        return;
      }
    } else if (TMenuItem* p = FindItem(static_cast<char>(alt))) {
      Pick(p);
      return;
    }
  } else if (e.CharCode > ' ') {
    if (TMenuItem* p = FindItem(static_cast<char>(e.CharCode))) {
      Pick(p);
      return;
    }
  }
  if (TMenuItem* p = TopMenu()->HotKey(e.KeyCode)) {
    Chosen_ = p->Command;
    Leave(TLeave::Choose);
  }
}

void TMenuView::DoMouse(TEvent& e) {
  // Moves only count while a button is held.
  if ((e.What & (evMouseMove | evMouseAuto)) && e.Buttons == 0) return;
  if (MouseInView(e.Where)) {
    TMenuItem* p = ItemAt(MakeLocal(e.Where));
    if (!Usable(p)) return;
    if (e.What == evMouseUp) {
      Pick(p);
    } else {
      Highlight(p);
      if (Horizontal() && p->SubMenu) OpenRequest_ = true;
    }
    return;
  }
  for (const TMenuView* a = ParentMenu; a; a = a->ParentMenu) {
    if (!a->MouseInView(e.Where)) continue;
    // The item that opened this box keeps it open; another item of a parent level takes over.
    TMenuItem* p = a->ItemAt(a->MakeLocal(e.Where));
    if (e.What != evMouseUp && Usable(p) && p != a->Current) Leave(TLeave::Forward, &e);
    return;
  }
  if (e.What & (evMouseDown | evMouseUp)) Leave(TLeave::CloseAll);
}

void TMenuView::Run(const TEvent* first, bool openCurrent) {
  if (!Owner) return;
  StartEvent_ = first ? *first : TEvent{};
  OpenRequest_ = openCurrent;
  Repost_ = TEvent{};
  const uint16_t command = Owner->ExecView(this);
  Current = nullptr;
  DrawView();
  if (command != 0) PutEvent(CommandEvent(command));
  if (Repost_.What != evNothing) PutEvent(Repost_);
  Repost_ = TEvent{};
}

void TMenuView::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (!Menu) return;
  switch (event.What) {
    case evMouseDown: {
      TMenuItem* p = ItemAt(MakeLocal(event.Where));
      const TEvent first = event;
      ClearEvent(event);
      if (!Usable(p)) return;
      Current = p;
      Run(&first, false);
      return;
    }
    case evKeyDown: {
      if (const uint8_t alt = AltCharOf(event.KeyCode)) {
        TMenuItem* p = FindItem(static_cast<char>(alt));
        if (Usable(p)) {
          ClearEvent(event);
          if (p->SubMenu) {
            Current = p;
            Run(nullptr, true);
          } else {
            PutEvent(CommandEvent(p->Command));
          }
          return;
        }
      }
      if (TMenuItem* p = HotKey(event.KeyCode)) {
        ClearEvent(event);
        PutEvent(CommandEvent(p->Command));
      }
      return;
    }
    case evCommand:
      if (event.Command == cmMenu) {
        ClearEvent(event);
        Current = FirstUsable();
        Run(nullptr, false);
      }
      return;
    case evBroadcast:
      if (event.Command == cmCommandSetChanged) DrawView();
      return;
    default:
      return;
  }
}

// --- TMenuBar ---

TMenuBar::TMenuBar(const TRect& bounds, TMenu* menu) : TMenuView(bounds, menu) {
  GrowMode = gfGrowHiX;
  Options |= ofPreProcess;
}

TMenuBar::~TMenuBar() { delete Menu; }

void TMenuBar::Draw() {
  TDrawBuffer b;
  b.MoveChar(0, ' ', Lo(GetColor(kMenuNormal)), Size.X);
  for (TMenuItem* p : ItemsOf(Menu)) {
    const TRect r = GetItemRect(p);
    if (r.Empty()) continue;
    const uint16_t colors = ItemColors(*p, p == Current);
    b.MoveChar(r.A.X, ' ', Lo(colors), r.B.X - r.A.X);
    b.MoveCStr(r.A.X + 1, p->Name, colors);
  }
  WriteLine(0, 0, Size.X, 1, b);
}

TRect TMenuBar::GetItemRect(const TMenuItem* item) const {
  // Items follow each other from the second column, each as " Name ".
  int x = 1;
  for (const TMenuItem* p = Menu ? Menu->Items : nullptr; p; p = p->Next) {
    if (p->IsSeparator()) continue;
    const int w = CStrLen(p->Name) + 2;
    if (x + w > Size.X) break;
    if (p == item) return TRect(x, 0, x + w, 1);
    x += w;
  }
  return TRect();
}

TRect TMenuBar::SubMenuArea(const TMenuItem* item) const {
  const TRect r = GetItemRect(item);
  const TPoint limit = Owner ? Owner->Size : TPoint{Origin.X + Size.X, Origin.Y + Size.Y};
  return TRect(Origin.X + r.A.X, Origin.Y + r.B.Y, limit.X, limit.Y);
}

// --- TMenuBox ---

TMenuBox::TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parentMenu)
    : TMenuView(bounds, menu, parentMenu) {
  int text = 0;
  int rows = 0;
  for (TMenuItem* p : ItemsOf(menu)) {
    text = std::max(text, BoxTextWidth(*p));
    ++rows;
  }
  // Frame, a blank each side of the text.
  const int w = std::min(text + 4, std::max(bounds.B.X, 0));
  const int h = std::min(rows + 2, std::max(bounds.B.Y, 0));
  TRect r(bounds.A.X, bounds.A.Y, bounds.A.X + w, bounds.A.Y + h);
  if (r.B.X > bounds.B.X) r.Move(std::max(bounds.B.X - w, 0) - r.A.X, 0);
  if (r.B.Y > bounds.B.Y) r.Move(0, std::max(bounds.B.Y - h, 0) - r.A.Y);
  SetBounds(r);
  State |= sfShadow;
  Current = Usable(menu ? menu->Default : nullptr) ? menu->Default : FirstUsable();
}

void TMenuBox::Draw() {
  static constexpr char kH = "─"_cp[0], kV = "│"_cp[0];
  const uint8_t frame = Lo(GetColor(kMenuNormal));
  TDrawBuffer b;
  auto border = [&](int y, char left, char fill, char right) {
    b.MoveChar(0, fill, frame, Size.X);
    b.PutChar(0, left);
    b.PutChar(Size.X - 1, right);
    WriteLine(0, y, Size.X, 1, b);
  };
  border(0, "┌"_cp[0], kH, "┐"_cp[0]);
  int y = 1;
  for (TMenuItem* p : ItemsOf(Menu)) {
    if (y >= Size.Y - 1) break;
    if (p->IsSeparator()) {
      border(y++, "├"_cp[0], kH, "┤"_cp[0]);
      continue;
    }
    const uint16_t colors = ItemColors(*p, p == Current);
    b.MoveChar(0, kV, frame, 1);
    b.MoveChar(1, ' ', Lo(colors), Size.X - 2);
    b.MoveChar(Size.X - 1, kV, frame, 1);
    b.MoveCStr(2, p->Name, colors);
    if (p->SubMenu)
      b.PutChar(Size.X - 3, kSubMenuMark);
    else if (!p->Param.empty())
      b.MoveStr(Size.X - 2 - CStrLen(p->Param), p->Param, Lo(colors));
    WriteLine(0, y++, Size.X, 1, b);
  }
  border(Size.Y - 1, "└"_cp[0], kH, "┘"_cp[0]);
}

TRect TMenuBox::GetItemRect(const TMenuItem* item) const {
  int y = 1;
  for (const TMenuItem* p = Menu ? Menu->Items : nullptr; p && y < Size.Y - 1; p = p->Next, ++y)
    if (p == item) return TRect(1, y, Size.X - 1, y + 1);
  return TRect();
}

}  // namespace tv
