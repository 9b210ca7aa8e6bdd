#include "tv/terminal/terminal_screen.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "platform/process/process_end.h"
#include "platform/runtime/terminal_restore.h"
#include "text/charset.h"
#include "text/cp866.h"
#include "tv/terminal/terminal_input.h"

namespace tv {

namespace {

// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscDelayMs = 25;

// Button-event tracking (presses, releases, moves while a button is held) in SGR form.
constexpr char kMouseOn[] = "\x1B[?1000h\x1B[?1002h\x1B[?1006h";
constexpr char kMouseOff[] = "\x1B[?1006l\x1B[?1002l\x1B[?1000l";

// What the restorer needs, kept where a signal handler can reach it without locks.
struct TRestoreState {
  int OutFd = STDOUT_FILENO;
  int InFd = STDIN_FILENO;
  char Sequence[512];
  std::size_t Length = 0;
  termios Saved{};
  std::atomic<bool> Armed{false};
};
TRestoreState Restore;

std::atomic<bool> ScreenExists{false};
int WinchPipe[2] = {-1, -1};

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: one write and one tcsetattr, once per takeover.
void RestoreForExit() {
  if (!Restore.Armed.exchange(false)) return;
  const int saved = errno;
  WriteAll(Restore.OutFd, Restore.Sequence, Restore.Length);
  tcsetattr(Restore.InFd, TCSANOW, &Restore.Saved);
  errno = saved;
}

void OnWinch(int) {
  const int saved = errno;
  if (WinchPipe[1] >= 0) {
    const char c = 'w';
    [[maybe_unused]] ssize_t r = write(WinchPipe[1], &c, 1);
  }
  errno = saved;
}

// A terminfo string capability, or empty.
std::string Capability(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

// Terminfo strings may carry padding, "$<5>", meant for tputs only.
std::string WithoutPadding(std::string s) {
  for (std::size_t p; (p = s.find("$<")) != std::string::npos;) {
    const std::size_t e = s.find('>', p);
    if (e == std::string::npos) break;
    s.erase(p, e - p + 1);
  }
  return s;
}

// The ncurses line-drawing stand-ins for box glyphs: which neighbours a glyph joins.
enum : uint8_t { kUp = 1, kDown = 2, kLeftSide = 4, kRightSide = 8 };
constexpr uint8_t kBoxJoins[0xDA - 0xB3 + 1] = {
    kUp | kDown,                           // B3 │
    kUp | kDown | kLeftSide,               // B4 ┤
    kUp | kDown | kLeftSide,               // B5 ╡
    kUp | kDown | kLeftSide,               // B6 ╢
    kDown | kLeftSide,                     // B7 ╖
    kDown | kLeftSide,                     // B8 ╕
    kUp | kDown | kLeftSide,               // B9 ╣
    kUp | kDown,                           // BA ║
    kDown | kLeftSide,                     // BB ╗
    kUp | kLeftSide,                       // BC ╝
    kUp | kLeftSide,                       // BD ╜
    kUp | kLeftSide,                       // BE ╛
    kDown | kLeftSide,                     // BF ┐
    kUp | kRightSide,                      // C0 └
    kUp | kLeftSide | kRightSide,          // C1 ┴
    kDown | kLeftSide | kRightSide,        // C2 ┬
    kUp | kDown | kRightSide,              // C3 ├
    kLeftSide | kRightSide,                // C4 ─
    kUp | kDown | kLeftSide | kRightSide,  // C5 ┼
    kUp | kDown | kRightSide,              // C6 ╞
    kUp | kDown | kRightSide,              // C7 ╟
    kUp | kRightSide,                      // C8 ╚
    kDown | kRightSide,                    // C9 ╔
    kUp | kLeftSide | kRightSide,          // CA ╩
    kDown | kLeftSide | kRightSide,        // CB ╦
    kUp | kDown | kRightSide,              // CC ╠
    kLeftSide | kRightSide,                // CD ═
    kUp | kDown | kLeftSide | kRightSide,  // CE ╬
    kUp | kLeftSide | kRightSide,          // CF ╧
    kUp | kLeftSide | kRightSide,          // D0 ╨
    kDown | kLeftSide | kRightSide,        // D1 ╤
    kDown | kLeftSide | kRightSide,        // D2 ╥
    kUp | kRightSide,                      // D3 ╙
    kUp | kRightSide,                      // D4 ╘
    kDown | kRightSide,                    // D5 ╒
    kDown | kRightSide,                    // D6 ╓
    kUp | kDown | kLeftSide | kRightSide,  // D7 ╫
    kUp | kDown | kLeftSide | kRightSide,  // D8 ╪
    kUp | kLeftSide,                       // D9 ┘
    kDown | kRightSide,                    // DA ┌
};

const cchar_t* LineDrawingFor(uint8_t b) {
  if (b >= 0xB3 && b <= 0xDA) {
    switch (kBoxJoins[b - 0xB3]) {
      case kUp | kDown:
        return WACS_VLINE;
      case kLeftSide | kRightSide:
        return WACS_HLINE;
      case kDown | kRightSide:
        return WACS_ULCORNER;
      case kDown | kLeftSide:
        return WACS_URCORNER;
      case kUp | kRightSide:
        return WACS_LLCORNER;
      case kUp | kLeftSide:
        return WACS_LRCORNER;
      case kUp | kDown | kRightSide:
        return WACS_LTEE;
      case kUp | kDown | kLeftSide:
        return WACS_RTEE;
      case kDown | kLeftSide | kRightSide:
        return WACS_TTEE;
      case kUp | kLeftSide | kRightSide:
        return WACS_BTEE;
      default:
        return WACS_PLUS;
    }
  }
  switch (b) {
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return WACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return WACS_BLOCK;
    case 0x18:
    case 0x1E:
      return WACS_UARROW;
    case 0x19:
    case 0x1F:
      return WACS_DARROW;
    case 0x1A:
    case 0x10:
      return WACS_RARROW;
    case 0x1B:
    case 0x11:
      return WACS_LARROW;
    case 0xF8:
      return WACS_DEGREE;
    case 0x07:
    case 0xF9:
    case 0xFA:
      return WACS_BULLET;
    default:
      return nullptr;
  }
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) to curses.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int64_t MonotonicMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct TTerminalScreen::TImpl {
  SCREEN* Screen = nullptr;
  TPoint ScreenSize;
  int ColorCount = 0;
  int NextPair = 1;
  bool Mouse = false;
  bool Suspended = false;
  bool FullRedraw = true;
  bool TerminalGone = false;
  int WakeFd = -1;
  int64_t PendingSince = 0;
  TTerminalInput Input;
  std::vector<TCell> Shown;
  std::vector<pollfd> PollSet;

  // How each cp866 byte is drawn.
  struct TGlyph {
    wchar_t Ch = L'?';
    attr_t Attr = A_NORMAL;
  };
  TGlyph Glyphs[256];
  struct TColor {
    bool Ready = false;
    attr_t Attr = A_NORMAL;
    short Pair = 0;
  };
  TColor Colors[256];

  struct sigaction OldWinch {};

  void SetUpGlyphs();
  void SetUpKeys();
  void SetUpCharset();
  void SetUpRestorer();
  const TColor& ColorOf(uint8_t attr);
  void DrawCell(int x, int y, TCell cell);
  void UpdateSize();
  void ReadTerminal(std::vector<TEvent>& out);
};

void TTerminalScreen::TImpl::SetUpGlyphs() {
  for (int b = 0; b < 256; ++b) {
    const auto wc = static_cast<wchar_t>(text::kCp866ToUnicode[b]);
    char mb[MB_LEN_MAX];
    std::mbstate_t state{};
    TGlyph& g = Glyphs[b];
    if (std::wcrtomb(mb, wc, &state) != static_cast<std::size_t>(-1) && wcwidth(wc) == 1) {
      g.Ch = wc;
      continue;
    }
    if (const cchar_t* acs = LineDrawingFor(static_cast<uint8_t>(b))) {
      wchar_t text[CCHARW_MAX + 1] = {};
      attr_t attrs = 0;
      short pair = 0;
      if (getcchar(acs, text, &attrs, &pair, nullptr) != ERR && text[0] != 0) {
        g.Ch = text[0];
        g.Attr = attrs & A_ALTCHARSET;
        continue;
      }
    }
    g.Ch = L'?';
  }
}

void TTerminalScreen::TImpl::SetUpCharset() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && text::IsUtf8Name(codeset)) return;  // the decoder's own default
  std::array<char32_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    wchar_t wc = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wc, &c, 1, &state) == 1) table[b] = static_cast<char32_t>(wc);
  }
  Input.SetSingleByteCharset(table);
}

void TTerminalScreen::TImpl::SetUpKeys() {
  // The terminal's own key strings, for terminals outside the xterm family; xterm-style
  // sequences are decoded without them (TERM=screen lacks the modified keys altogether).
  struct TCap {
    const char* Name;
    uint16_t Key;
    uint8_t Shift;
  };
  static constexpr TCap kCaps[] = {
      {"kcuu1", kbUp, 0},
      {"kcud1", kbDown, 0},
      {"kcub1", kbLeft, 0},
      {"kcuf1", kbRight, 0},
      {"khome", kbHome, 0},
      {"kend", kbEnd, 0},
      {"kpp", kbPgUp, 0},
      {"knp", kbPgDn, 0},
      {"kich1", kbIns, 0},
      {"kdch1", kbDel, 0},
      {"kcbt", kbShiftTab, kbLeftShift},
      {"kent", kbEnter, 0},
      {"kLFT", kbLeft, kbLeftShift},
      {"kRIT", kbRight, kbLeftShift},
      {"kUP", kbUp, kbLeftShift},
      {"kDN", kbDown, kbLeftShift},
      {"kHOM", kbHome, kbLeftShift},
      {"kEND", kbEnd, kbLeftShift},
      {"kPRV", kbPgUp, kbLeftShift},
      {"kNXT", kbPgDn, kbLeftShift},
      {"kIC", kbShiftIns, kbLeftShift},
      {"kDC", kbShiftDel, kbLeftShift},
      {"kLFT5", kbCtrlLeft, kbCtrlShift},
      {"kRIT5", kbCtrlRight, kbCtrlShift},
      {"kHOM5", kbCtrlHome, kbCtrlShift},
      {"kEND5", kbCtrlEnd, kbCtrlShift},
      {"kPRV5", kbCtrlPgUp, kbCtrlShift},
      {"kNXT5", kbCtrlPgDn, kbCtrlShift},
      {"kIC5", kbCtrlIns, kbCtrlShift},
      {"kDC5", kbCtrlDel, kbCtrlShift},
      {"kUP5", 0x8D00, kbCtrlShift},
      {"kDN5", 0x9100, kbCtrlShift},
  };
  for (const auto& c : kCaps) {
    const std::string s = Capability(c.Name);
    if (!s.empty()) Input.AddKey(s, c.Key, c.Shift);
  }
  // F1..F12 plain, with Shift (kf13..), with Ctrl (kf25..) and with Alt (kf49..).
  static constexpr uint16_t kFKeys[12][4] = {
      {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
      {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},
      {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
      {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
      {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},
      {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00}};
  static constexpr int kBase[4] = {1, 13, 25, 49};
  static constexpr uint8_t kShift[4] = {0, kbLeftShift, kbCtrlShift, kbAltShift};
  for (int m = 0; m < 4; ++m)
    for (int f = 0; f < 12; ++f) {
      const std::string name = "kf" + std::to_string(kBase[m] + f);
      const std::string s = Capability(name.c_str());
      if (!s.empty()) Input.AddKey(s, kFKeys[f][m], kShift[m]);
    }
}

void TTerminalScreen::TImpl::SetUpRestorer() {
  std::string seq;
  if (Mouse) seq += kMouseOff;
  seq += WithoutPadding(Capability("rmkx"));
  seq += WithoutPadding(Capability("sgr0"));
  seq += WithoutPadding(Capability("cnorm"));
  seq += WithoutPadding(Capability("rmcup"));
  if (seq.size() > sizeof(Restore.Sequence)) seq.resize(sizeof(Restore.Sequence));
  std::memcpy(Restore.Sequence, seq.data(), seq.size());
  Restore.Length = seq.size();
}

const TTerminalScreen::TImpl::TColor& TTerminalScreen::TImpl::ColorOf(uint8_t attr) {
  TColor& c = Colors[attr];
  if (c.Ready) return c;
  c.Ready = true;
  const int fg = attr & 0x0F;
  const int bg = attr >> 4;
  if (ColorCount == 0) {
    if (bg & 7) c.Attr |= A_REVERSE;
    if (fg & 8) c.Attr |= A_BOLD;
    return c;
  }
  short cfg, cbg;
  if (ColorCount >= 16) {
    cfg = static_cast<short>(kCursesColor[fg & 7] + (fg & 8));
    cbg = static_cast<short>(kCursesColor[bg & 7] + (bg & 8));
  } else {
    // Eight colours: bright foregrounds as bold, bright backgrounds as their dark twins.
    cfg = kCursesColor[fg & 7];
    cbg = kCursesColor[bg & 7];
    if (fg & 8) c.Attr |= A_BOLD;
  }
  // Pairs are made on first use; attributes that share colours share a pair.
  for (int other = 0; other < 256; ++other) {
    if (other == attr || !Colors[other].Ready || Colors[other].Pair == 0) continue;
    short pf, pb;
    if (pair_content(Colors[other].Pair, &pf, &pb) != ERR && pf == cfg && pb == cbg) {
      c.Pair = Colors[other].Pair;
      return c;
    }
  }
  if (NextPair < COLOR_PAIRS && NextPair <= SHRT_MAX &&
      init_pair(static_cast<short>(NextPair), cfg, cbg) != ERR)
    c.Pair = static_cast<short>(NextPair++);
  return c;
}

void TTerminalScreen::TImpl::DrawCell(int x, int y, TCell cell) {
  const TGlyph& g = Glyphs[cell.Ch];
  const TColor& color = ColorOf(cell.Attr);
  wchar_t text[2] = {g.Ch, 0};
  cchar_t cc;
  setcchar(&cc, text, g.Attr | color.Attr, color.Pair, nullptr);
  // The bottom-right cell reports an error (the cursor cannot move past it) but is drawn.
  mvwadd_wch(stdscr, y, x, &cc);
}

void TTerminalScreen::TImpl::UpdateSize() {
  winsize ws{};
  if (ioctl(Restore.OutFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  const TPoint size{COLS, LINES};
  if (size != ScreenSize) {
    ScreenSize = size;
    FullRedraw = true;
  }
  Input.SetScreenSize(ScreenSize);
}

void TTerminalScreen::TImpl::ReadTerminal(std::vector<TEvent>& out) {
  // The descriptor stays blocking (it shares its file status with standard output, which
  // curses writes); each read follows a poll that saw input, so none of them waits.
  char buf[4096];
  for (int round = 0; round < 64; ++round) {
    const ssize_t n = read(Restore.InFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of file or an error: the terminal is gone (a closed ssh session, a killed tmux
      // session). Stop watching it so that waits still sleep instead of waking at once for
      // ever, and end the run as the hang-up that usually comes with it would.
      TerminalGone = true;
      platform::RequestEnd(SIGHUP);
      return;
    }
    Input.Feed(std::string_view(buf, static_cast<std::size_t>(n)), out);
    PendingSince = MonotonicMs();
    pollfd more{Restore.InFd, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0 || !(more.revents & POLLIN)) return;
  }
}

TTerminalScreen::TTerminalScreen() : Impl(std::make_unique<TImpl>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("the screen needs a terminal: standard input and output must be one");
  if (ScreenExists.exchange(true)) throw std::runtime_error("the terminal screen is already open");

  std::setlocale(LC_ALL, "");
  // Numbers are formatted the same everywhere; only the charset follows the locale.
  std::setlocale(LC_NUMERIC, "C");
  Restore.InFd = STDIN_FILENO;
  Restore.OutFd = STDOUT_FILENO;
  tcgetattr(Restore.InFd, &Restore.Saved);

  if (pipe2(WinchPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    ScreenExists = false;
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  // Installed before curses starts, so curses keeps out of SIGWINCH.
  struct sigaction sa {};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &Impl->OldWinch);

  // A terminal that cannot move its cursor (TERM=dumb, an editor's shell buffer) would show
  // a scrolling heap of cells, not windows: refused as a terminal of no known kind.
  const char* termName = getenv("TERM");
  const bool dumb = termName != nullptr && std::string_view(termName) == "dumb";
  Impl->Screen = dumb ? nullptr : newterm(nullptr, stdout, stdin);
  if (Impl->Screen != nullptr) {
    set_term(Impl->Screen);
    const char* moves = tigetstr(const_cast<char*>("cup"));
    if (moves == nullptr || moves == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(Impl->Screen);
      Impl->Screen = nullptr;
    }
  }
  if (Impl->Screen == nullptr) {
    sigaction(SIGWINCH, &Impl->OldWinch, nullptr);
    close(WinchPipe[0]);
    close(WinchPipe[1]);
    WinchPipe[0] = WinchPipe[1] = -1;
    ScreenExists = false;
    const char* term = getenv("TERM");
    throw std::runtime_error(std::string("unknown terminal type: ") +
                             (term ? term : "(TERM unset)"));
  }
  set_term(Impl->Screen);
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  typeahead(-1);  // never cut a frame short because input is waiting
  leaveok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  if (has_colors()) {
    start_color();
    Impl->ColorCount = COLORS >= 16 ? 16 : 8;
  }

  Impl->SetUpGlyphs();
  Impl->SetUpCharset();
  Impl->SetUpKeys();
  const char* term = getenv("TERM");
  Impl->Mouse = !Capability("kmous").empty() ||
                (term && (std::strncmp(term, "xterm", 5) == 0 || std::strstr(term, "tmux")));
  Impl->SetUpRestorer();
  Impl->UpdateSize();

  wnoutrefresh(stdscr);
  doupdate();
  if (Impl->Mouse) WriteAll(Restore.OutFd, kMouseOn, sizeof(kMouseOn) - 1);

  Restore.Armed = true;
  platform::SetTerminalRestorer(RestoreForExit);
  platform::GuardProcess();
}

TTerminalScreen::~TTerminalScreen() {
  platform::SetTerminalRestorer(nullptr);
  if (Restore.Armed.exchange(false) && !Impl->Suspended) {
    if (Impl->Mouse) WriteAll(Restore.OutFd, kMouseOff, sizeof(kMouseOff) - 1);
    endwin();
  }
  delscreen(Impl->Screen);
  tcsetattr(Restore.InFd, TCSANOW, &Restore.Saved);
  sigaction(SIGWINCH, &Impl->OldWinch, nullptr);
  close(WinchPipe[0]);
  close(WinchPipe[1]);
  WinchPipe[0] = WinchPipe[1] = -1;
  ScreenExists = false;
}

TPoint TTerminalScreen::Size() const { return Impl->ScreenSize; }

int TTerminalScreen::Colors() const { return Impl->ColorCount; }

void TTerminalScreen::Present(const std::vector<TCell>& cells, TPoint cursor, bool cursorVisible) {
  TImpl& s = *Impl;
  if (s.Suspended) return;
  const int w = s.ScreenSize.X;
  const int h = s.ScreenSize.Y;
  const std::size_t count = std::min(cells.size(), static_cast<std::size_t>(w) * h);
  const bool all = s.FullRedraw || s.Shown.size() != static_cast<std::size_t>(w) * h;
  if (all) {
    s.Shown.assign(static_cast<std::size_t>(w) * h, TCell{});
    clearok(curscr, TRUE);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!all && cells[i] == s.Shown[i]) continue;
    s.Shown[i] = cells[i];
    s.DrawCell(static_cast<int>(i % w), static_cast<int>(i / w), cells[i]);
  }
  s.FullRedraw = false;
  const bool inside = cursor.X >= 0 && cursor.Y >= 0 && cursor.X < w && cursor.Y < h;
  if (cursorVisible && inside) {
    curs_set(1);
    wmove(stdscr, cursor.Y, cursor.X);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void TTerminalScreen::WaitInput(int timeoutMs, std::vector<TEvent>& out) {
  TImpl& s = *Impl;
  int timeout = timeoutMs;
  if (s.Input.Pending()) {
    const int64_t left = s.PendingSince + kEscDelayMs - MonotonicMs();
    if (left <= 0) {
      s.Input.Flush(out);
      return;
    }
    timeout = timeout < 0 ? static_cast<int>(left) : std::min<int>(timeout, static_cast<int>(left));
  }
  std::vector<pollfd>& fds = s.PollSet;
  fds.clear();
  fds.push_back({WinchPipe[0], POLLIN, 0});
  const int ttyIndex = (!s.Suspended && !s.TerminalGone) ? static_cast<int>(fds.size()) : -1;
  if (ttyIndex >= 0) fds.push_back({Restore.InFd, POLLIN, 0});
  if (s.WakeFd >= 0) fds.push_back({s.WakeFd, POLLIN, 0});
  std::size_t loopFirst = fds.size();
  if (Loop_) {
    loopFirst = Loop_->AddPollFds(fds);
    timeout = Loop_->TimeoutMs(timeout);
  }
  const int ready = poll(fds.data(), fds.size(), timeout);

  char drain[64];
  bool resized = false;
  while (read(WinchPipe[0], drain, sizeof drain) > 0) resized = true;
  if (resized && !s.Suspended) s.UpdateSize();

  if (ready > 0 && ttyIndex >= 0 && fds[ttyIndex].revents != 0) s.ReadTerminal(out);
  if (s.Input.Pending() && MonotonicMs() - s.PendingSince >= kEscDelayMs) s.Input.Flush(out);
  // The loop's handlers last, so the input that came with them is taken first; a handler may
  // wait again (a modal view), which redoes the poll set, so they get a copy of their part.
  if (Loop_) {
    const std::vector<pollfd> ours(fds.begin() + static_cast<std::ptrdiff_t>(loopFirst), fds.end());
    Loop_->Dispatch(ours.data(), ready > 0 ? ours.size() : 0);
  }
}

void TTerminalScreen::TakeSettledInput(std::vector<TEvent>& out) {
  WaitInput(0, out);
  TImpl& s = *Impl;
  // Only the terminal is listened to: the serial line or a timer must not cut the escape
  // delay short, nor leave a lone Esc for whatever view reads next.
  while (s.Input.Pending() && !s.Suspended && !s.TerminalGone) {
    const int64_t left = s.PendingSince + kEscDelayMs - MonotonicMs();
    if (left <= 0) {
      s.Input.Flush(out);
      return;
    }
    pollfd tty{Restore.InFd, POLLIN, 0};
    if (poll(&tty, 1, static_cast<int>(left)) > 0 && tty.revents != 0) s.ReadTerminal(out);
  }
}

void TTerminalScreen::SetWakeFd(int fd) { Impl->WakeFd = fd; }

void TTerminalScreen::Suspend() {
  TImpl& s = *Impl;
  if (s.Suspended) return;
  if (s.Mouse) WriteAll(Restore.OutFd, kMouseOff, sizeof(kMouseOff) - 1);
  endwin();
  s.Suspended = true;
  Restore.Armed = false;
}

void TTerminalScreen::Resume() {
  TImpl& s = *Impl;
  if (!s.Suspended) return;
  s.Suspended = false;
  reset_prog_mode();
  s.UpdateSize();
  s.FullRedraw = true;
  s.Shown.clear();
  wnoutrefresh(stdscr);
  doupdate();
  // Keypad transmit mode again, so the keys send the strings terminfo lists.
  const std::string smkx = WithoutPadding(Capability("smkx"));
  WriteAll(Restore.OutFd, smkx.data(), smkx.size());
  if (s.Mouse) WriteAll(Restore.OutFd, kMouseOn, sizeof(kMouseOn) - 1);
  Restore.Armed = true;
}

}  // namespace tv
