// The service's view of the PC I/O space: the Linux backend, with what only a program without a
// screen needs added. While a trace runs, the traffic on the UART's data register is counted,
// for the protocol detail of --verbose: requests written, bytes read before the acknowledgement
// (noise), image bytes, and when the acknowledgement came. (A stop during a download is the
// download's to see: platform/process/process_end.h.)
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/serial/pc_io.h"

namespace kalmir {

struct TPortTrace {
  int Requests = 0;  // bytes written to the data register
  int Noise = 0;     // bytes read before 0xEB
  bool Acknowledged = false;
  std::chrono::steady_clock::duration UntilAcknowledged{};
  int ImageBytes = 0;  // bytes read after 0xEB
};

class TServicePortIO : public platform::TPortIO {
 public:
  // base answers everything; not owned.
  explicit TServicePortIO(platform::TPortIO& base) : Base_(base) {}

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Cli() override { Base_.Cli(); }
  void Sti() override { Base_.Sti(); }
  bool HasDevice() const override { return Base_.HasDevice(); }
  platform::TPortProblem Problem() const override { return Base_.Problem(); }
  int WakeFd() const override { return Base_.WakeFd(); }

  // dataPort: the UART's data register (PortBase) for the trace that starts now.
  void StartTrace(uint16_t dataPort);
  const TPortTrace& Trace() const { return Trace_; }

 private:
  platform::TPortIO& Base_;
  uint16_t DataPort_ = 0;
  uint8_t LineControl_ = 0;
  std::chrono::steady_clock::time_point Started_;
  TPortTrace Trace_;
};

}  // namespace kalmir
