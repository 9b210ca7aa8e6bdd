#include "tv/core/group.h"

#include <algorithm>
#include <cstring>

namespace tv {

namespace {

constexpr uint16_t kPositionalEvents = evMouse;
constexpr uint16_t kFocusedEvents = evKeyboard | evCommand;

struct TSpan {
  int A;
  int B;
};

// Removes [a, b) from the spans; at most doubles their number.
int Subtract(TSpan* spans, int n, int a, int b, int capacity) {
  int out = 0;
  TSpan result[64];
  for (int i = 0; i < n; ++i) {
    const TSpan s = spans[i];
    if (b <= s.A || a >= s.B) {
      if (out < 64) result[out++] = s;
      continue;
    }
    if (s.A < a && out < 64) result[out++] = {s.A, a};
    if (b < s.B && out < 64) result[out++] = {b, s.B};
  }
  out = std::min(out, capacity);
  std::copy(result, result + out, spans);
  return out;
}

}  // namespace

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  Options |= ofSelectable | ofBuffered;
  EventMask = 0xFFFF;
}

TGroup::~TGroup() { DestroySubviews(); }

void TGroup::DestroySubviews() {
  Current = nullptr;
  while (!Subviews.empty()) {
    TView* v = Subviews.back();
    Subviews.pop_back();
    v->Owner = nullptr;
    delete v;
  }
}

int TGroup::IndexOf(const TView* p) const {
  for (std::size_t i = 0; i < Subviews.size(); ++i)
    if (Subviews[i] == p) return static_cast<int>(i);
  return -1;
}

void TGroup::Draw() {
  for (TView* v : Subviews)
    if (v->State & sfVisible) v->Draw();
}

void TGroup::Redraw() { DrawView(); }

void TGroup::Insert(TView* p) { InsertBefore(p, nullptr); }

void TGroup::InsertBefore(TView* p, TView* target) {
  if (!p) return;
  if (p->Owner) p->Owner->Delete(p);
  if (p->Options & ofCenterX) p->Origin.X = (Size.X - p->Size.X) / 2;
  if (p->Options & ofCenterY) p->Origin.Y = (Size.Y - p->Size.Y) / 2;
  const int at = target ? IndexOf(target) : -1;
  if (at < 0)
    Subviews.push_back(p);
  else
    Subviews.insert(Subviews.begin() + at, p);
  p->Owner = this;
  if (p->State & sfVisible) {
    if (p->Options & ofSelectable) ResetCurrent();
    if (p->State & sfShadow)
      Redraw();
    else
      p->DrawView();
  }
}

void TGroup::Delete(TView* p) {
  const int i = IndexOf(p);
  if (i < 0) return;
  const bool wasCurrent = Current == p;
  if (wasCurrent) {
    if (p->State & sfFocused) p->SetState(sfFocused, false);
    p->SetState(sfSelected, false);
    Current = nullptr;
  }
  Subviews.erase(Subviews.begin() + i);
  p->Owner = nullptr;
  if (wasCurrent) ResetCurrent();
  if (p->State & sfVisible) Redraw();
}

void TGroup::ResetCurrent() {
  // A modal view keeps the focus whatever is inserted or shown beside it.
  if (Current && (Current->State & sfModal)) return;
  TView* next = FirstThat([](TView* v) {
    return (v->State & sfVisible) && (v->Options & ofSelectable) && !(v->State & sfDisabled);
  });
  SetCurrent(next, normalSelect);
}

void TGroup::SetCurrent(TView* p, TSelectMode /*mode*/) {
  if (Current == p) return;
  TView* old = Current;
  if (old) {
    if (old->State & sfFocused) old->SetState(sfFocused, false);
    old->SetState(sfSelected, false);
  }
  Current = p;
  if (p) {
    p->SetState(sfSelected, true);
    if (State & sfFocused) p->SetState(sfFocused, true);
  }
}

void TGroup::SelectNext(bool forwards) {
  if (Subviews.empty()) return;
  const int n = static_cast<int>(Subviews.size());
  int start = Current ? IndexOf(Current) : (forwards ? n - 1 : 0);
  for (int k = 1; k <= n; ++k) {
    const int i = ((start + (forwards ? k : -k)) % n + n) % n;
    TView* v = Subviews[i];
    if ((v->State & sfVisible) && (v->Options & ofSelectable) && !(v->State & sfDisabled)) {
      v->Select();
      return;
    }
  }
}

void TGroup::MakeFirst(TView* p) {
  const int i = IndexOf(p);
  if (i < 0 || i == static_cast<int>(Subviews.size()) - 1) return;
  Subviews.erase(Subviews.begin() + i);
  Subviews.push_back(p);
  if (p->State & sfVisible) Redraw();
}

void TGroup::SetState(uint16_t aState, bool enable) {
  TView::SetState(aState, enable);
  if (aState & (sfActive | sfDragging)) {
    for (TView* v : Subviews) v->SetState(aState & (sfActive | sfDragging), enable);
  }
  if ((aState & sfFocused) && Current) Current->SetState(sfFocused, enable);
}

void TGroup::ChangeBounds(const TRect& bounds) {
  const TPoint delta = (bounds.B - bounds.A) - Size;
  SetBounds(bounds);
  if (delta.X != 0 || delta.Y != 0) {
    for (TView* v : Subviews) {
      TRect r;
      v->CalcBounds(r, delta);
      v->ChangeBounds(r);
    }
  }
  DrawView();
}

bool TGroup::Valid(uint16_t command) {
  if (command == cmReleasedFocus) return !Current || Current->Valid(command);
  for (TView* v : Subviews)
    if (!v->Valid(command)) return false;
  return true;
}

std::size_t TGroup::DataSize() {
  std::size_t n = 0;
  for (TView* v : Subviews) n += v->DataSize();
  return n;
}

void TGroup::GetData(void* rec) {
  auto* p = static_cast<unsigned char*>(rec);
  for (TView* v : Subviews) {
    v->GetData(p);
    p += v->DataSize();
  }
}

void TGroup::SetData(const void* rec) {
  auto* p = static_cast<const unsigned char*>(rec);
  for (TView* v : Subviews) {
    v->SetData(p);
    p += v->DataSize();
  }
}

uint16_t TGroup::GetHelpCtx() {
  uint16_t h = Current ? Current->GetHelpCtx() : uint16_t{hcNoContext};
  if (h == hcNoContext) h = HelpCtx;
  return h;
}

void TGroup::EndModal(uint16_t command) {
  if (State & sfModal)
    EndState = command;
  else
    TView::EndModal(command);
}

uint16_t TGroup::Execute() {
  do {
    EndState = 0;
    do {
      TEvent e;
      GetEvent(e);
      HandleEvent(e);
    } while (EndState == 0);
  } while (!Valid(EndState));
  return EndState;
}

uint16_t TGroup::ExecView(TView* p) {
  if (!p) return cmCancel;
  const uint16_t saveOptions = p->Options;
  TGroup* saveOwner = p->Owner;
  TView* saveCurrent = Current;
  TCommandSet saveCommands;
  GetCommands(saveCommands);
  p->Options &= static_cast<uint16_t>(~ofSelectable);
  p->SetState(sfModal, true);
  if (!saveOwner) Insert(p);
  SetCurrent(p, enterSelect);
  const uint16_t result = p->Execute();
  // The focus goes straight back to where it was, without passing through another view.
  if (saveCurrent && saveCurrent != p && IndexOf(saveCurrent) >= 0)
    SetCurrent(saveCurrent, leaveSelect);
  if (!saveOwner) Delete(p);
  p->SetState(sfModal, false);
  p->Options = saveOptions;
  SetCommands(saveCommands);
  return result;
}

void TGroup::DoHandleEvent(TView* p, TEvent& event) {
  if (!p || event.What == evNothing) return;
  if ((p->State & sfDisabled) && (event.What & (kPositionalEvents | kFocusedEvents))) return;
  switch (Phase) {
    case phPreProcess:
      if (!(p->Options & ofPreProcess)) return;
      break;
    case phPostProcess:
      if (!(p->Options & ofPostProcess)) return;
      break;
    default:
      break;
  }
  if (event.What & p->EventMask) p->HandleEvent(event);
}

void TGroup::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (event.What == evNothing) return;
  if (event.What & kFocusedEvents) {
    Phase = phPreProcess;
    ForEach([&](TView* v) { DoHandleEvent(v, event); });
    Phase = phFocused;
    DoHandleEvent(Current, event);
    Phase = phPostProcess;
    ForEach([&](TView* v) { DoHandleEvent(v, event); });
    Phase = phFocused;
  } else {
    Phase = phFocused;
    if (event.What & kPositionalEvents) {
      DoHandleEvent(FirstThat([&](TView* v) { return v->ContainsMouse(event); }), event);
    } else {
      // Broadcasts: front to back until someone answers.
      const std::vector<TView*> order(Subviews.rbegin(), Subviews.rend());
      for (TView* v : order) {
        if (event.What == evNothing) break;
        if (IndexOf(v) < 0) continue;
        DoHandleEvent(v, event);
      }
    }
  }
}

void TGroup::WriteChildRow(const TView* child, int y, int x, int w, const TCell* cells) {
  if (!(State & sfVisible) || y < 0 || y >= Size.Y) return;
  const int x1 = std::max(x, 0);
  const int x2 = std::min(x + w, Size.X);
  if (x1 >= x2 || x2 - x1 > TDrawBuffer::MaxWidth) return;
  const int idx = IndexOf(child);
  if (idx < 0) return;

  // Every row of every view passes here once per floor of the view tree: the buffers are
  // left unset beyond what is copied into them, rather than filled first.
  alignas(TCell) unsigned char rowBytes[sizeof(TCell) * TDrawBuffer::MaxWidth];
  auto* row = static_cast<TCell*>(
      std::memcpy(rowBytes, cells + (x1 - x), sizeof(TCell) * static_cast<std::size_t>(x2 - x1)));

  TSpan spans[64];
  spans[0] = {x1, x2};
  int n = 1;
  for (std::size_t k = static_cast<std::size_t>(idx) + 1; k < Subviews.size() && n > 0; ++k) {
    const TView* s = Subviews[k];
    if (!(s->State & sfVisible)) continue;
    const TRect r = s->GetBounds();
    if (s->State & sfShadow) {
      // The shadow falls to the right and below, offset by one row and two columns.
      const TRect right(r.B.X, r.A.Y + ShadowSize.Y, r.B.X + ShadowSize.X, r.B.Y + ShadowSize.Y);
      const TRect below(r.A.X + ShadowSize.X, r.B.Y, r.B.X, r.B.Y + ShadowSize.Y);
      for (const TRect& sh : {right, below}) {
        if (y < sh.A.Y || y >= sh.B.Y) continue;
        for (int cx = std::max(sh.A.X, x1); cx < std::min(sh.B.X, x2); ++cx)
          row[cx - x1].Attr = ShadowAttr;
      }
    }
    if (y >= r.A.Y && y < r.B.Y) n = Subtract(spans, n, r.A.X, r.B.X, 64);
  }
  for (int i = 0; i < n; ++i) {
    const TCell* src = row + (spans[i].A - x1);
    const int len = spans[i].B - spans[i].A;
    if (Owner)
      Owner->WriteChildRow(this, y + Origin.Y, spans[i].A + Origin.X, len, src);
    else
      WriteRootRow(y, spans[i].A, len, src);
  }
}

bool TGroup::ChildCellVisible(const TView* child, TPoint p) const {
  if (!(State & sfVisible) || !GetExtent().Contains(p)) return false;
  const int idx = IndexOf(child);
  if (idx < 0) return false;
  for (std::size_t k = static_cast<std::size_t>(idx) + 1; k < Subviews.size(); ++k) {
    const TView* s = Subviews[k];
    if ((s->State & sfVisible) && s->GetBounds().Contains(p)) return false;
  }
  if (!Owner) return true;
  return Owner->ChildCellVisible(this, p + Origin);
}

}  // namespace tv
