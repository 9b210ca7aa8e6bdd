// The look at the serial port that the idle pass takes once each time: whether the unit has
// announced a call on its own.
//
// Never a download inside another: while one is under way (DownloadOpen), an announcement
// starts nothing; it is remembered (Held) and served, once however many came, by the first
// poll after. A modal view that opened inside the download would run the idle pass, and so
// this poll, within it. The box that reports a download comes after it, and is no download:
// an announcement while it is up is served at once.
#pragma once

#include <functional>

namespace kalmir {

struct TAnnouncements {
  bool DownloadOpen = false;
  bool Held = false;
};

// When a byte is waiting at the UART it is taken, and if it is the unit's announcement 0xBE,
// download runs (or, while one is open, the announcement is held) and a true result is
// followed by the Beep. Any other byte is dropped. A line that went away is looked for again
// first (ReopenPort). Touches no address while no port is set up.
void PollUnit(TAnnouncements& announcements, const std::function<bool()>& download);

// Marks a download as under way for its lifetime.
class TDownloadOpen {
 public:
  explicit TDownloadOpen(TAnnouncements& announcements)
      : Announcements(announcements), Before(announcements.DownloadOpen) {
    Announcements.DownloadOpen = true;
  }
  ~TDownloadOpen() { Announcements.DownloadOpen = Before; }
  TDownloadOpen(const TDownloadOpen&) = delete;
  TDownloadOpen& operator=(const TDownloadOpen&) = delete;

 private:
  TAnnouncements& Announcements;
  bool Before;
};

}  // namespace kalmir
