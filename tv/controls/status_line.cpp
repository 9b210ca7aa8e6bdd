#include "tv/controls/status_line.h"

#include "tv/base/cp866.h"
#include "tv/core/palettes.h"

namespace tv {

using namespace tv::literals;

namespace {

uint8_t Lo(uint16_t attrs) { return static_cast<uint8_t>(attrs & 0xFF); }

TStatusItem* ItemsFor(TStatusDef* defs, uint16_t helpCtx) {
  for (TStatusDef* d = defs; d; d = d->Next)
    if (helpCtx >= d->Min && helpCtx <= d->Max) return d->Items;
  return nullptr;
}

// Calls fn(item, x, width) for each item shown, left to right, each drawn as " text ".
template <class F>
int ForEachShown(TStatusItem* items, int rowWidth, F fn) {
  int x = 0;
  for (TStatusItem* p = items; p; p = p->Next) {
    if (p->Text.empty()) continue;
    const int w = CStrLen(p->Text) + 2;
    if (x + w > rowWidth) break;
    fn(p, x, w);
    x += w;
  }
  return x;
}

}  // namespace

TStatusDef::~TStatusDef() {
  while (Items) {
    TStatusItem* next = Items->Next;
    delete Items;
    Items = next;
  }
}

TStatusDef* NewStatusDef(uint16_t min, uint16_t max, TStatusItem* items, TStatusDef* next) {
  return new TStatusDef(min, max, items, next);
}

TStatusItem* NewStatusKey(std::string_view text, uint16_t keyCode, uint16_t command,
                          TStatusItem* next) {
  return new TStatusItem(text, keyCode, command, next);
}

TStatusLine::TStatusLine(const TRect& bounds, TStatusDef* defs) : TStatusView(bounds), Defs(defs) {
  GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  EventMask |= evBroadcast;
  FindItems(hcNoContext);
}

TStatusLine::~TStatusLine() {
  while (Defs) {
    TStatusDef* next = Defs->Next;
    delete Defs;
    Defs = next;
  }
}

TPalette TStatusLine::GetPalette() const { return CMenuView; }

std::string TStatusLine::Hint(uint16_t) { return {}; }

void TStatusLine::FindItems(uint16_t helpCtx) {
  Items = ItemsFor(Defs, helpCtx);
  Selected_ = nullptr;
}

uint16_t TStatusLine::CurrentHelpCtx() {
  TView* top = TopView();
  return top ? top->GetHelpCtx() : uint16_t{hcNoContext};
}

void TStatusLine::Update() {
  const uint16_t h = CurrentHelpCtx();
  if (h == ShownCtx_) return;
  ShownCtx_ = h;
  FindItems(h);
  DrawView();
}

void TStatusLine::Draw() {
  TDrawBuffer b;
  const uint8_t normal = Lo(GetColor(kMenuNormal));
  b.MoveChar(0, ' ', normal, Size.X);
  const int end = ForEachShown(Items, Size.X, [&](TStatusItem* p, int x, int w) {
    const bool enabled = CommandEnabled(p->Command);
    const uint16_t colors = p == Selected_
                                ? GetColor(enabled ? kMenuSelected : kMenuSelectedDisabled)
                                : GetColor(enabled ? kMenuNormal : kMenuDisabled);
    b.MoveChar(x, ' ', Lo(colors), w);
    b.MoveCStr(x + 1, p->Text, colors);
  });
  const std::string hint = Hint(ShownCtx_);
  if (!hint.empty() && end + 2 < Size.X) {
    b.MoveChar(end, "│"_cp[0], normal, 1);
    b.MoveBuf(end + 2, hint, normal, Size.X - end - 2);
  }
  WriteLine(0, 0, Size.X, 1, b);
}

TStatusItem* TStatusLine::ItemAt(TPoint local) const {
  TStatusItem* hit = nullptr;
  if (local.Y != 0) return nullptr;
  ForEachShown(Items, Size.X, [&](TStatusItem* p, int x, int w) {
    if (local.X >= x && local.X < x + w) hit = p;
  });
  return hit;
}

void TStatusLine::HandleEvent(TEvent& event) {
  switch (event.What) {
    case evKeyDown:
      for (TStatusItem* p = ItemsFor(Defs, CurrentHelpCtx()); p; p = p->Next) {
        if (p->KeyCode == kbNoKey || p->KeyCode != event.KeyCode) continue;
        if (!CommandEnabled(p->Command)) continue;
        event = CommandEvent(p->Command);
        return;
      }
      return;
    case evMouseDown: {
      if (!Owner) {
        ClearEvent(event);
        return;
      }
      auto under = [&](const TEvent& m) {
        return MouseInView(m.Where) ? ItemAt(MakeLocal(m.Where)) : nullptr;
      };
      Selected_ = under(event);
      DrawView();
      TEvent m = event;
      while (TView::MouseEvent(m, evMouseMove | evMouseAuto)) {
        TStatusItem* p = under(m);
        if (p != Selected_) {
          Selected_ = p;
          DrawView();
        }
      }
      TStatusItem* chosen = under(m);
      Selected_ = nullptr;
      DrawView();
      if (chosen && CommandEnabled(chosen->Command))
        event = CommandEvent(chosen->Command);
      else
        ClearEvent(event);
      return;
    }
    case evBroadcast:
      if (event.Command == cmCommandSetChanged) DrawView();
      return;
    default:
      return;
  }
}

}  // namespace tv
