#include "tv/help/help_window.h"

#include <algorithm>
#include <string>

#include "tv/core/desktop.h"
#include "tv/core/program.h"
#include "tv/core/scroll_bar.h"

namespace tv {

namespace {

constexpr int kWindowWidth = 50;
constexpr int kWindowHeight = 18;

// The window's size for the screen at hand: the usual size, cut down to the program's width
// and the desktop's height so that the whole window, frame included, stays on the screen.
TRect HelpWindowBounds() {
  int width = kWindowWidth;
  int height = kWindowHeight;
  if (Application) width = std::min(width, Application->Size.X);
  if (Desktop)
    height = std::min(height, Desktop->Size.Y);
  else if (Application)
    height = std::min(height, Application->Size.Y);
  return TRect(0, 0, std::max(width, 1), std::max(height, 1));
}

}  // namespace

// --- THelpViewer ---

THelpViewer::THelpViewer(const TRect& bounds, TScrollBar* hScrollBar, TScrollBar* vScrollBar,
                         THelpFile* file, uint16_t context)
    : TScroller(bounds, hScrollBar, vScrollBar), File_(file) {
  Options |= ofFirstClick;
  GrowMode = gfGrowHiX | gfGrowHiY;
  LoadTopic(context);
}

TPalette THelpViewer::GetPalette() const { return CHelpViewer; }

void THelpViewer::LoadTopic(uint16_t context) {
  Context_ = context;
  if (File_) {
    Topic_.reset(File_->GetTopic(context));
  } else {
    Topic_ = std::make_unique<THelpTopic>();
    Topic_->AddParagraph(kNoHelpText, true);
  }
  Relayout();
  Selected_ = Order_.empty() ? -1 : Order_.front();
  SetLimit(Limit.X, Limit.Y);
  ScrollTo(0, 0);
  DrawView();
}

void THelpViewer::Relayout() {
  Layout_ = Topic_->Layout(std::max(Size.X, 1));
  int widest = 0;
  for (const std::string& line : Layout_.Lines) widest = std::max(widest, static_cast<int>(line.size()));
  Limit = {widest, static_cast<int>(Layout_.Lines.size())};

  // Spots come grouped by reference, pieces top to bottom: the first piece of each
  // reference places it in reading order.
  struct TFirst {
    int Ref, Line, Column;
  };
  std::vector<TFirst> firsts;
  for (const THelpRefSpot& s : Layout_.Spots)
    if (firsts.empty() || firsts.back().Ref != s.Ref) firsts.push_back({s.Ref, s.Line, s.Column});
  std::stable_sort(firsts.begin(), firsts.end(), [](const TFirst& a, const TFirst& b) {
    return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
  });
  Order_.clear();
  for (const TFirst& f : firsts) Order_.push_back(f.Ref);
  if (Selected_ >= 0 && std::find(Order_.begin(), Order_.end(), Selected_) == Order_.end())
    Selected_ = Order_.empty() ? -1 : Order_.front();
}

bool THelpViewer::FollowSelected() {
  if (Selected_ < 0) return false;
  uint16_t target = 0;
  for (const THelpRefSpot& s : Layout_.Spots)
    if (s.Ref == Selected_) {
      target = s.Context;
      break;
    }
  if (History_.size() == MaxHistory) History_.erase(History_.begin());
  History_.push_back(Context_);
  LoadTopic(target);
  return true;
}

bool THelpViewer::GoBack() {
  if (History_.empty()) return false;
  const uint16_t context = History_.back();
  History_.pop_back();
  LoadTopic(context);
  return true;
}

void THelpViewer::StepSelection(int step) {
  if (Order_.empty()) return;
  const int n = static_cast<int>(Order_.size());
  const auto it = std::find(Order_.begin(), Order_.end(), Selected_);
  const int at = it == Order_.end() ? 0 : static_cast<int>(it - Order_.begin());
  Selected_ = Order_[static_cast<std::size_t>(((at + step) % n + n) % n)];
  ScrollToSelected();
  DrawView();
}

void THelpViewer::ScrollToSelected() {
  // The first piece of the reference is the one the reader's eye goes to.
  const auto spot = std::find_if(Layout_.Spots.begin(), Layout_.Spots.end(),
                                 [&](const THelpRefSpot& s) { return s.Ref == Selected_; });
  if (spot == Layout_.Spots.end()) return;
  TPoint d = Delta;
  if (spot->Line < d.Y) d.Y = spot->Line;
  if (spot->Line >= d.Y + Size.Y) d.Y = spot->Line - Size.Y + 1;
  if (spot->Column < d.X) d.X = spot->Column;
  if (spot->Column + spot->Length > d.X + Size.X)
    d.X = std::min(spot->Column, spot->Column + spot->Length - Size.X);
  if (!(d == Delta)) ScrollTo(d.X, d.Y);
}

const THelpRefSpot* THelpViewer::SpotAt(TPoint local) const {
  const int line = local.Y + Delta.Y;
  const int column = local.X + Delta.X;
  for (const THelpRefSpot& s : Layout_.Spots)
    if (s.Line == line && column >= s.Column && column < s.Column + s.Length) return &s;
  return nullptr;
}

void THelpViewer::Draw() {
  const uint8_t normal = MapColor(1);
  const uint8_t reference = MapColor(2);
  const uint8_t selected = MapColor(3);
  for (int y = 0; y < Size.Y; ++y) {
    TDrawBuffer b;
    b.MoveChar(0, ' ', normal, Size.X);
    const int line = Delta.Y + y;
    if (line >= 0 && line < static_cast<int>(Layout_.Lines.size())) {
      const std::string& text = Layout_.Lines[static_cast<std::size_t>(line)];
      if (Delta.X < static_cast<int>(text.size()))
        b.MoveStr(0, std::string_view(text).substr(static_cast<std::size_t>(Delta.X)), normal);
      for (const THelpRefSpot& s : Layout_.Spots) {
        if (s.Line != line) continue;
        const uint8_t attr = s.Ref == Selected_ ? selected : reference;
        for (int x = std::max(s.Column - Delta.X, 0); x < std::min(s.Column + s.Length - Delta.X, Size.X); ++x)
          b.PutAttribute(x, attr);
      }
    }
    WriteLine(0, y, Size.X, 1, b);
  }
}

void THelpViewer::ChangeBounds(const TRect& bounds) {
  SetBounds(bounds);
  Relayout();
  SetLimit(Limit.X, Limit.Y);
  ScrollToSelected();
  DrawView();
}

void THelpViewer::HandleEvent(TEvent& event) {
  TScroller::HandleEvent(event);
  if (event.What == evKeyDown) {
    switch (event.KeyCode) {
      case kbTab:
        StepSelection(1);
        ClearEvent(event);
        break;
      case kbShiftTab:
        StepSelection(-1);
        ClearEvent(event);
        break;
      case kbEnter:
        if (FollowSelected()) ClearEvent(event);
        break;
      case kbBack:
        if (GoBack()) ClearEvent(event);
        break;
      default:
        break;
    }
  } else if (event.What == evMouseDown && MouseInView(event.Where)) {
    if (const THelpRefSpot* spot = SpotAt(MakeLocal(event.Where))) {
      Selected_ = spot->Ref;
      DrawView();
      if (event.Double) FollowSelected();
    }
    ClearEvent(event);
  }
}

// --- THelpWindow ---

THelpWindow::THelpWindow(THelpFile* file, uint16_t context)
    : TWindow(HelpWindowBounds(), "Help", wnNoNumber), File_(file) {
  Options |= ofCentered;
  TScrollBar* vBar = StandardScrollBar(sbVertical | sbHandleKeyboard);
  TScrollBar* hBar = StandardScrollBar(sbHorizontal | sbHandleKeyboard);
  TRect r = GetExtent();
  r.Grow(-1, -1);
  Viewer_ = new THelpViewer(r, hBar, vBar, File_.get(), context);
  Insert(Viewer_);
}

THelpWindow::~THelpWindow() {
  // The viewer borrows the file: it goes first.
  DestroySubviews();
}

TPalette THelpWindow::GetPalette() const { return CHelpWindow; }

void THelpWindow::HandleEvent(TEvent& event) {
  TWindow::HandleEvent(event);
  const bool modal = GetState(sfModal);
  if (event.What == evKeyDown && event.KeyCode == kbEsc) {
    ClearEvent(event);
    if (modal)
      EndModal(cmCancel);
    else
      Close();
  } else if (event.What == evCommand && event.Command == cmCancel && modal) {
    // The close icon of a modal window arrives as cmCancel.
    ClearEvent(event);
    EndModal(cmCancel);
  }
}

}  // namespace tv
