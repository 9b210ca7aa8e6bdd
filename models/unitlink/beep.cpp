#include "models/unitlink/beep.h"

#include "platform/speaker.h"

namespace kalmir {

void Beep() {
  for (int round = 0; round < 10; ++round) {
    platform::Sound(800);
    platform::Delay(50);
    platform::NoSound();
    platform::Sound(1000);
    platform::Delay(50);
    platform::NoSound();
  }
}

}  // namespace kalmir
