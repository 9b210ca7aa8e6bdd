#include "models/unitlink/announcement_poll.h"

#include "models/unitlink/beep.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"

namespace kalmir {

void PollUnit(TAnnouncements& announcements, const std::function<bool()>& download) {
  if (PortLost()) ReopenPort();
  bool announced = false;
  if (LineStatus() & kLineReceived) announced = ReadData() == kUnitAnnounce;
  if (announcements.DownloadOpen) {
    announcements.Held |= announced;
    return;
  }
  if (!announced && !announcements.Held) return;
  announcements.Held = false;
  if (download()) Beep();
}

}  // namespace kalmir
