#include "tv/controls/cluster.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tv/controls/hot_key.h"
#include "tv/core/group.h"

namespace tv {

namespace {
// Normal, selected (the highlighted item of a focused cluster), shortcut, disabled:
// entries of the dialog.
constexpr std::string_view kClusterPalette{"\x10\x11\x12\x1F", 4};
constexpr int kIconWidth = 5;
constexpr char kRadioMark = '\x07';  // bullet
}  // namespace

TCluster::TCluster(const TRect& bounds, std::vector<std::string> items)
    : TView(bounds), Strings(std::move(items)) {
  Options |= ofSelectable | ofFirstClick | ofPostProcess;
  State |= sfCursorVis;
  SetCursor(2, 0);
}

TCluster::TCluster(const TRect& bounds, std::initializer_list<std::string_view> items)
    : TCluster(bounds, std::vector<std::string>(items.begin(), items.end())) {}

TPalette TCluster::GetPalette() const { return kClusterPalette; }

int TCluster::ColumnX(int column) const {
  int x = 0;
  for (int c = 0; c < column; ++c) {
    int width = 0;
    for (int i = c * Size.Y; i < std::min((c + 1) * Size.Y, ItemCount()); ++i)
      width = std::max(width, CStrLen(Strings[static_cast<std::size_t>(i)]));
    x += width + kIconWidth + 1;
  }
  return x;
}

int TCluster::FindSel(TPoint local) const {
  if (!GetExtent().Contains(local) || Size.Y <= 0) return -1;
  int column = 0;
  while (column + 1 <= Column(ItemCount() - 1) && ColumnX(column + 1) <= local.X) ++column;
  const int item = column * Size.Y + local.Y;
  return item < ItemCount() ? item : -1;
}

void TCluster::DrawBox(std::string_view icon, char marker) {
  const bool disabled = (State & sfDisabled) != 0;
  const uint8_t normal = MapColor(disabled ? 4 : 1);
  const uint8_t selected = disabled ? normal : MapColor(2);
  const uint8_t shortcut = disabled ? normal : MapColor(3);
  const bool focused = (State & sfFocused) != 0;
  for (int y = 0; y < Size.Y; ++y) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', normal, Size.X);
    for (int item = y; item < ItemCount(); item += Size.Y) {
      const int x = ColumnX(Column(item));
      const std::string& text = Strings[static_cast<std::size_t>(item)];
      const uint8_t color = focused && item == Sel ? selected : normal;
      b.MoveChar(x, ' ', color, kIconWidth + CStrLen(text));
      b.MoveStr(x, icon, color);
      if (Mark(item)) b.PutChar(x + 2, marker);
      b.MoveCStr(x + kIconWidth, text, static_cast<uint16_t>(color | (shortcut << 8)));
    }
    WriteLine(0, y, Size.X, 1, b);
  }
  if (Sel >= 0 && Sel < ItemCount()) SetCursor(ColumnX(Column(Sel)) + 2, Row(Sel));
}

void TCluster::MoveSel(int to) {
  if (ItemCount() == 0) return;
  Sel = to;
  MovedTo(Sel);
  DrawView();
}

void TCluster::SetState(uint16_t aState, bool enable) {
  const uint16_t old = State;
  TView::SetState(aState, enable);
  if (old != State && (aState & (sfFocused | sfSelected | sfDisabled))) DrawView();
}

void TCluster::GetData(void* rec) { std::memcpy(rec, &Value, sizeof Value); }

void TCluster::SetData(const void* rec) {
  std::memcpy(&Value, rec, sizeof Value);
  DrawView();
}

void TCluster::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  const int n = ItemCount();
  if (n == 0) return;
  if (event.What == evMouseDown) {
    const int item = FindSel(MakeLocal(event.Where));
    if (item >= 0) {
      Sel = item;
      DrawView();
    }
    while (MouseEvent(event, evMouseMove | evMouseAuto)) {
    }
    if (item >= 0 && FindSel(MakeLocal(event.Where)) == item) {
      Press(item);
      DrawView();
    }
    ClearEvent(event);
    return;
  }
  if (event.What != evKeyDown) return;
  const bool focused = (State & sfFocused) != 0;
  const bool postProcess = Owner && Owner->Phase == phPostProcess;
  if (focused && !postProcess) {
    int to = -1;
    switch (event.KeyCode) {
      case kbUp:
        to = (Sel + n - 1) % n;
        break;
      case kbDown:
        to = (Sel + 1) % n;
        break;
      case kbLeft:
        to = std::max(Sel - Size.Y, 0);
        break;
      case kbRight:
        to = std::min(Sel + Size.Y, n - 1);
        break;
      default:
        break;
    }
    if (to >= 0) {
      MoveSel(to);
      ClearEvent(event);
      return;
    }
    if (event.CharCode == ' ' && !(event.ShiftState & kbAltShift)) {
      Press(Sel);
      DrawView();
      ClearEvent(event);
      return;
    }
  }
  for (int item = 0; item < n; ++item) {
    if (IsHotKey(event, HotKey(Strings[static_cast<std::size_t>(item)]), focused || postProcess)) {
      Select();
      Sel = item;
      MovedTo(item);
      Press(item);
      DrawView();
      ClearEvent(event);
      return;
    }
  }
}

void TRadioButtons::Draw() { DrawBox(" ( ) ", kRadioMark); }

void TRadioButtons::Press(int item) { Value = static_cast<uint16_t>(item); }

void TRadioButtons::MovedTo(int item) { Value = static_cast<uint16_t>(item); }

void TRadioButtons::SetData(const void* rec) {
  TCluster::SetData(rec);
  Sel = Value < ItemCount() ? Value : 0;
  DrawView();
}

void TCheckBoxes::Draw() { DrawBox(" [ ] ", 'X'); }

bool TCheckBoxes::Mark(int item) const { return item < 16 && (Value >> item) & 1; }

void TCheckBoxes::Press(int item) {
  if (item < 16) Value = static_cast<uint16_t>(Value ^ (1u << item));
}

}  // namespace tv
