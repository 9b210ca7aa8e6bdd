#include "models/unitlink/announcement_poll.h"

#include "models/unitlink/beep.h"
#include "models/unitlink/download.h"
#include "models/unitlink/port_timer.h"

namespace kalmir {

void PollUnit(const std::function<bool()>& download) {
  if (!(LineStatus() & kLineReceived)) return;
  if (ReadData() == kUnitAnnounce && download()) Beep();
}

}  // namespace kalmir
