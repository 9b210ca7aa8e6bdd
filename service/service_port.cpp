#include "service/service_port.h"

namespace kalmir {

namespace {
constexpr uint8_t kAcknowledge = 0xEB;
constexpr uint8_t kDivisorLatch = 0x80;
}  // namespace

void TServicePortIO::StartTrace(uint16_t dataPort) {
  DataPort_ = dataPort;
  Trace_ = {};
  Started_ = std::chrono::steady_clock::now();
}

uint8_t TServicePortIO::In(uint16_t port) {
  const uint8_t value = Base_.In(port);
  if (DataPort_ != 0 && port == DataPort_ && !(LineControl_ & kDivisorLatch)) {
    if (Trace_.Acknowledged) {
      ++Trace_.ImageBytes;
    } else if (value == kAcknowledge) {
      Trace_.Acknowledged = true;
      Trace_.UntilAcknowledged = std::chrono::steady_clock::now() - Started_;
    } else {
      ++Trace_.Noise;
    }
  }
  return value;
}

void TServicePortIO::Out(uint16_t port, uint8_t value) {
  if (DataPort_ != 0) {
    if (port == DataPort_ + 3) LineControl_ = value;
    if (port == DataPort_ && !(LineControl_ & kDivisorLatch)) ++Trace_.Requests;
  }
  Base_.Out(port, value);
}

}  // namespace kalmir
