#include "tv/core/program.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "platform/process/shell.h"
#include "tv/core/desktop.h"
#include "tv/core/palettes.h"

namespace tv {

TProgram* Application = nullptr;
TDesktop* Desktop = nullptr;
TView* MenuBar = nullptr;
TStatusView* StatusLine = nullptr;

namespace {

// Presses at the same cell with the same buttons this close together make a double click.
constexpr uint64_t kDoubleClickMs = 400;
// A held button repeats (evMouseAuto) after this delay, then at the given interval.
constexpr uint64_t kAutoDelayMs = 400;
constexpr uint64_t kAutoRepeatMs = 50;

}  // namespace

TProgram::TProgram(TScreen* screen)
    : TGroup(TRect(0, 0, screen ? screen->Size().X : 80, screen ? screen->Size().Y : 25)),
      Screen_(screen) {
  if (Screen_) Screen_->SetEventLoop(&Loop_);
  Application = this;
  State = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  Options = 0;
  Frame_.assign(static_cast<std::size_t>(Size.X) * static_cast<std::size_t>(Size.Y), TCell{});
}

TProgram::~TProgram() {
  // Subviews go first, while the well-known pointers still name live views.
  DestroySubviews();
  Desktop = nullptr;
  MenuBar = nullptr;
  StatusLine = nullptr;
  if (Application == this) Application = nullptr;
}

void TProgram::InitProgram() {
  const TRect r = GetExtent();
  Desktop = InitDesktop(r);
  if (Desktop) Insert(Desktop);
  StatusLine = InitStatusLine(r);
  if (StatusLine) Insert(StatusLine);
  MenuBar = InitMenuBar(r);
  if (MenuBar) Insert(MenuBar);
  Redraw();
}

TStatusView* TProgram::InitStatusLine(TRect) { return nullptr; }
TView* TProgram::InitMenuBar(TRect) { return nullptr; }

TDesktop* TProgram::InitDesktop(TRect r) {
  ++r.A.Y;
  --r.B.Y;
  return new TDesktop(r);
}

TPalette TProgram::GetPalette() const { return AppPalette(); }

void TProgram::Draw() { TGroup::Draw(); }

void TProgram::HandleEvent(TEvent& event) {
  if (event.What == evKeyDown && event.KeyCode >= kbAlt1 && event.KeyCode <= kbAlt9) {
    const intptr_t number = (event.KeyCode - kbAlt1) / 0x100 + 1;
    if (Message(Desktop, evBroadcast, cmSelectWindowNum, reinterpret_cast<void*>(number)))
      ClearEvent(event);
  }
  TGroup::HandleEvent(event);
  if (event.What == evCommand && event.Command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(event);
  }
}

void TProgram::PutEvent(const TEvent& event) { Pending_.push_back(event); }

void TProgram::GetEvent(TEvent& event) {
  if (!Pending_.empty()) {
    event = Pending_.front();
    Pending_.pop_front();
  } else if (!NextRawEvent(event)) {
    event = TEvent{};
    Idle();
    // Command sets changed in this pass are announced at the start of the next one: that
    // pass comes at once rather than with whatever wakes the program next.
    if (CommandSetChanged) IdleDue_ = true;
  }
  if (StatusLine) {
    const TView* status = StatusLine;
    if ((event.What & evKeyDown) ||
        ((event.What & evMouseDown) &&
         FirstThat([&](TView* v) { return v->ContainsMouse(event); }) == status))
      StatusLine->HandleEvent(event);
  }
}

bool TProgram::NextRawEvent(TEvent& event) {
  // One idle pass after every input event, also between the events of one burst (typed
  // ahead, pasted, or sent at once by a terminal multiplexer): command states then always
  // follow the key before, as they do between the keys of a person typing.
  if (IdleDue_) {
    IdleDue_ = false;
    return false;
  }
  if (RawNext_ < Raw_.size()) {
    event = Raw_[RawNext_++];
    CookMouse(event);
    return true;
  }
  Raw_.clear();
  RawNext_ = 0;
  if (!Screen_) return false;
  Present();
  // Asleep until something happens; the only deadline of the program's own is the next
  // auto-repeat of a held mouse button.
  int timeout = -1;
  if (ButtonsHeld_) {
    const uint64_t now = Screen_->NowMs();
    timeout = NextAutoMs_ > now
                  ? static_cast<int>(std::min<uint64_t>(NextAutoMs_ - now, kAutoDelayMs))
                  : 0;
  }
  Screen_->WaitInput(timeout, Raw_);
  CheckResize();
  if (ScreenTooSmall_) {
    // Nothing the user can see to type or click at.
    Raw_.clear();
    ButtonsHeld_ = 0;
  }
  if (!Raw_.empty()) {
    event = Raw_[RawNext_++];
    CookMouse(event);
    return true;
  }
  if (ButtonsHeld_ && Screen_->NowMs() >= NextAutoMs_) {
    event = tv::MouseEvent(evMouseAuto, MouseWhere_, ButtonsHeld_);
    NextAutoMs_ = Screen_->NowMs() + kAutoRepeatMs;
    return true;
  }
  return false;
}

void TProgram::HoldInput() {
  Held_.insert(Held_.end(), Raw_.begin() + static_cast<std::ptrdiff_t>(RawNext_), Raw_.end());
  Raw_.clear();
  RawNext_ = 0;
  if (Screen_) Screen_->TakeSettledInput(Held_);
}

void TProgram::ReleaseInput() {
  Held_.insert(Held_.end(), Raw_.begin() + static_cast<std::ptrdiff_t>(RawNext_), Raw_.end());
  Raw_ = std::move(Held_);
  RawNext_ = 0;
  Held_.clear();
}

void TProgram::CookMouse(TEvent& event) {
  IdleDue_ = true;
  if (!(event.What & evMouse)) return;
  event.Where.X = std::clamp(event.Where.X, 0, std::max(Size.X - 1, 0));
  event.Where.Y = std::clamp(event.Where.Y, 0, std::max(Size.Y - 1, 0));
  const uint64_t now = Screen_ ? Screen_->NowMs() : 0;
  MouseWhere_ = event.Where;
  switch (event.What) {
    case evMouseDown:
      if (!event.Double)
        event.Double = LastDownMs_ != 0 && event.Buttons == LastDownButtons_ &&
                       event.Where == LastDownWhere_ && now - LastDownMs_ <= kDoubleClickMs;
      // A third press starts a new click, not a second double click.
      LastDownMs_ = event.Double ? 0 : now;
      LastDownWhere_ = event.Where;
      LastDownButtons_ = event.Buttons;
      ButtonsHeld_ = event.Buttons;
      NextAutoMs_ = now + kAutoDelayMs;
      break;
    case evMouseUp:
      ButtonsHeld_ = event.Buttons;
      break;
    default:
      if (event.What == evMouseMove) ButtonsHeld_ = event.Buttons;
      break;
  }
}

void TProgram::CheckResize() {
  if (!Screen_) return;
  const TPoint s = Screen_->Size();
  const bool tooSmall = s.X < MinScreenSize.X || s.Y < MinScreenSize.Y;
  if (tooSmall != ScreenTooSmall_) {
    ScreenTooSmall_ = tooSmall;
    NoticeShownFor_ = {-1, -1};
    // What the screen shows is the notice, or it was: the next frame goes out whole.
    FrameDirty_ = true;
  }
  if (tooSmall) return;  // the views keep the layout they had
  if (s == Size || s.X <= 0 || s.Y <= 0) return;
  Frame_.assign(static_cast<std::size_t>(s.X) * static_cast<std::size_t>(s.Y), TCell{});
  FrameDirty_ = true;
  ChangeBounds(TRect(0, 0, s.X, s.Y));
  Redraw();
}

void TProgram::Idle() {
  if (StatusLine) StatusLine->Update();
  if (CommandSetChanged) {
    CommandSetChanged = false;
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

void TProgram::Run() { Execute(); }

TView* TProgram::ValidView(TView* p) {
  if (!p) return nullptr;
  if (LowMemory()) {
    delete p;
    OutOfMemory();
    return nullptr;
  }
  if (!p->Valid(cmValid)) {
    delete p;
    return nullptr;
  }
  return p;
}

void TProgram::SetScreen(TScreen* screen) {
  Screen_ = screen;
  if (Screen_) Screen_->SetEventLoop(&Loop_);
  FrameDirty_ = true;
  CheckResize();
}

void TProgram::WriteRootRow(int y, int x, int w, const TCell* cells) {
  if (y < 0 || y >= Size.Y) return;
  FrameDirty_ = true;
  for (int i = 0; i < w; ++i) {
    const int cx = x + i;
    if (cx < 0 || cx >= Size.X) continue;
    Frame_[static_cast<std::size_t>(y) * static_cast<std::size_t>(Size.X) + static_cast<std::size_t>(cx)] = cells[i];
  }
}

std::vector<std::string> TProgram::SmallScreenNotice(TPoint has) const {
  return {"Screen " + std::to_string(has.X) + "x" + std::to_string(has.Y) + " is too small:",
          "needs " + std::to_string(MinScreenSize.X) + "x" + std::to_string(MinScreenSize.Y)};
}

void TProgram::PresentSmallScreenNotice() {
  const TPoint s = Screen_->Size();
  if (s == NoticeShownFor_ || s.X <= 0 || s.Y <= 0) return;
  NoticeShownFor_ = s;
  std::vector<TCell> cells(static_cast<std::size_t>(s.X) * static_cast<std::size_t>(s.Y));
  const std::vector<std::string> lines = SmallScreenNotice(s);
  const int top = std::max((s.Y - static_cast<int>(lines.size())) / 2, 0);
  for (int i = 0; i < static_cast<int>(lines.size()) && top + i < s.Y; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const int width = std::min(static_cast<int>(line.size()), s.X);
    const int left = (s.X - width) / 2;
    for (int k = 0; k < width; ++k)
      cells[static_cast<std::size_t>(top + i) * static_cast<std::size_t>(s.X) +
            static_cast<std::size_t>(left + k)]
          .Ch = static_cast<uint8_t>(line[static_cast<std::size_t>(k)]);
  }
  Screen_->Present(cells, {0, 0}, false);
  // The frame of the views is handed over whole once the notice goes.
  FrameDirty_ = true;
}

void TProgram::Present() {
  if (!Screen_) return;
  if (ScreenTooSmall_) {
    PresentSmallScreenNotice();
    return;
  }
  // The text cursor belongs to the innermost focused view, where it is not covered.
  TView* v = this;
  for (;;) {
    auto* g = dynamic_cast<TGroup*>(v);
    if (!g || !g->Current) break;
    v = g->Current;
  }
  bool visible = false;
  TPoint where{0, 0};
  if (v != this && (v->State & sfCursorVis) && v->GetExtent().Contains(v->Cursor) && v->Owner) {
    visible = v->Owner->ChildCellVisible(v, v->Cursor + v->Origin);
    where = v->MakeGlobal(v->Cursor);
  }
  if (!FrameDirty_ && where == ShownCursor_ && visible == ShownCursorVisible_) return;
  Screen_->Present(Frame_, where, visible);
  FrameDirty_ = false;
  ShownCursor_ = where;
  ShownCursorVisible_ = visible;
}

void TApplication::HandleEvent(TEvent& event) {
  TProgram::HandleEvent(event);
  if (event.What == evCommand && event.Command == cmDosShell) {
    DosShell();
    ClearEvent(event);
  }
}

void TApplication::DosShell() {
  if (TScreen* s = Screen()) s->Suspend();
  WriteShellMsg();
  std::fflush(stdout);
  platform::RunShell();
  if (TScreen* s = Screen()) s->Resume();
  Redraw();
}

void TApplication::WriteShellMsg() { std::fputs("Type EXIT to return...\n", stdout); }

namespace {

// Released when an allocation fails, so that the program can still report it.
constexpr std::size_t kSafetyPoolSize = 64 * 1024;
char* SafetyPool = new (std::nothrow) char[kSafetyPoolSize];

void ReleaseSafetyPool() {
  if (SafetyPool) {
    delete[] SafetyPool;
    SafetyPool = nullptr;
    return;
  }
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

const bool kNewHandlerInstalled = [] {
  std::set_new_handler(ReleaseSafetyPool);
  return true;
}();

}  // namespace

bool LowMemory() {
  (void)kNewHandlerInstalled;
  if (!SafetyPool) {
    SafetyPool = new (std::nothrow) char[kSafetyPoolSize];
    if (SafetyPool) std::set_new_handler(ReleaseSafetyPool);
  }
  return SafetyPool == nullptr;
}

}  // namespace tv
