// A scripted PC I/O space for tests of the link: it records every access in order and answers
// reads from per-port scripts, so a test controls every line status, data byte and timer
// sample the code under test sees and can check every byte it wrote.
//
// A read takes the next value of its port's script; once that is used up it falls back to the
// port's register (ports made registers read back what was last written to them; port 0x61 is
// one from the start, holding 0x00), then to the port's default, then to 0xFF. OnIn and OnOut,
// when set, are called for every access after it is recorded, so a test can play the far end
// (for instance answer a request byte by queueing bytes).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/serial/pc_io.h"

namespace kalmir {

struct TPortAccess {
  enum TKind : uint8_t { In, Out, Cli, Sti };
  TKind Kind;
  uint16_t Port = 0;
  uint8_t Value = 0;
  bool operator==(const TPortAccess&) const = default;
};

void PrintTo(const TPortAccess& access, std::ostream* os);

TPortAccess InAccess(uint16_t port, uint8_t value);
TPortAccess OutAccess(uint16_t port, uint8_t value);

class TFakePortIO : public platform::TPortIO {
 public:
  TFakePortIO();

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Cli() override;
  void Sti() override;
  bool HasDevice() const override { return Device; }
  platform::TPortProblem Problem() const override {
    return Device ? platform::TPortProblem{} : Why;
  }

  void Queue(uint16_t port, std::initializer_list<uint8_t> values);
  void Queue(uint16_t port, uint8_t value);
  // Timer samples as SampleTimer reads them from port 0x42: low byte, then high byte.
  void QueueSamples(std::initializer_list<uint16_t> samples);
  void QueueSample(uint16_t sample);
  void SetDefault(uint16_t port, uint8_t value) { Defaults[port] = value; }
  void MakeRegister(uint16_t port, uint8_t value) { Registers[port] = value; }
  std::optional<uint8_t> Register(uint16_t port) const;

  // Only the writes.
  std::vector<TPortAccess> Writes() const;

  std::vector<TPortAccess> Log;
  bool Device = true;
  // What Problem says while Device is false.
  platform::TPortProblem Why;
  bool InterruptsEnabled = true;
  std::function<void(uint16_t port)> OnIn;
  std::function<void(uint16_t port, uint8_t value)> OnOut;

 private:
  std::map<uint16_t, std::deque<uint8_t>> Scripts;
  std::map<uint16_t, uint8_t> Registers;
  std::map<uint16_t, uint8_t> Defaults;
};

}  // namespace kalmir
