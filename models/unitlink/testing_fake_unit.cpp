#include "models/unitlink/testing_fake_unit.h"

namespace kalmir::fixtures {

bool TFakeUnit::ByteAvailable() const {
  if (!Before.empty()) return true;
  if (!Answering) return false;
  const int limit = StopAfter >= 0 ? StopAfter : static_cast<int>(Image.size());
  if (ImageBytesRead >= limit || ImageBytesRead >= static_cast<int>(Image.size())) return false;
  return !(Pausing && RunsSeen < RunsNeeded);
}

uint8_t TFakeUnit::TakeByte() {
  if (!ByteAvailable()) return 0x00;
  uint8_t value;
  if (!Before.empty()) {
    value = Before.front();
    Before.pop_front();
    if (value == 0xEB && Before.empty()) AcknowledgementRead = true;
  } else {
    value = Image[static_cast<std::size_t>(ImageBytesRead++)];
    Pausing = false;
    if (ImageBytesRead == static_cast<int>(Image.size())) AcknowledgementRead = false;
  }
  if (Before.empty() && !Pausing) {
    const int runs = PauseRunsBefore                 ? PauseRunsBefore(ImageBytesRead)
                     : ImageBytesRead == PauseBefore ? PauseRuns
                                                     : 0;
    if (runs > 0) {
      Pausing = true;
      RunsNeeded = runs;
      RunsSeen = 0;
      HaveReference = false;
    }
  }
  return value;
}

uint16_t TFakeUnit::NextSample() {
  const long index = Samples++;
  const uint16_t sample =
      Sample ? Sample(index)
             : static_cast<uint16_t>(0xFFFF - static_cast<uint16_t>(index * SweepStep));
  if (Pausing) {
    if (HaveReference && sample > Reference) ++RunsSeen;
    Reference = sample;
    HaveReference = true;
  }
  return sample;
}

void TFakeUnit::StartAnswer() {
  Before.push_back(0xEB);
  ++Answers;
}

uint8_t TFakeUnit::In(uint16_t port) {
  if (port == Base + 5) {
    Queue(port, static_cast<uint8_t>(0x20 | (ByteAvailable() ? 0x01 : 0x00)));
  } else if (port == Base) {
    Queue(port, TakeByte());
  }
  return TFakePortIO::In(port);
}

void TFakeUnit::Out(uint16_t port, uint8_t value) {
  if (port == 0x43 && value == 0x86) QueueSample(NextSample());
  if (port == Base && value == 0x00) {
    ++Requests;
    if (AcknowledgementRead) ++RequestsAfterAnswer;
    if (!Answering && Requests == AnswerOn) {
      Answering = true;
      Before.assign(Noise.begin(), Noise.end());
      StartAnswer();
    } else if (Answering && Before.empty() && ImageBytesRead == static_cast<int>(Image.size()) &&
               NextRepeat < Repeats.size()) {
      Image = Repeats[NextRepeat++];
      ImageBytesRead = 0;
      StartAnswer();
    }
  }
  TFakePortIO::Out(port, value);
}

}  // namespace kalmir::fixtures
