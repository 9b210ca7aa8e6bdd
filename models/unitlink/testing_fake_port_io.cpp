#include "models/unitlink/testing_fake_port_io.h"

#include <cstdio>

namespace kalmir {

void PrintTo(const TPortAccess& access, std::ostream* os) {
  static constexpr const char* kKinds[] = {"in", "out", "cli", "sti"};
  char text[32];
  std::snprintf(text, sizeof text, "%s 0x%03X 0x%02X", kKinds[access.Kind], access.Port,
                access.Value);
  *os << text;
}

TPortAccess InAccess(uint16_t port, uint8_t value) { return {TPortAccess::In, port, value}; }
TPortAccess OutAccess(uint16_t port, uint8_t value) { return {TPortAccess::Out, port, value}; }

TFakePortIO::TFakePortIO() { Registers[0x61] = 0x00; }

uint8_t TFakePortIO::In(uint16_t port) {
  uint8_t value = 0xFF;
  auto script = Scripts.find(port);
  if (script != Scripts.end() && !script->second.empty()) {
    value = script->second.front();
    script->second.pop_front();
  } else if (auto reg = Registers.find(port); reg != Registers.end()) {
    value = reg->second;
  } else if (auto def = Defaults.find(port); def != Defaults.end()) {
    value = def->second;
  }
  Log.push_back(InAccess(port, value));
  if (OnIn) OnIn(port);
  return value;
}

void TFakePortIO::Out(uint16_t port, uint8_t value) {
  Log.push_back(OutAccess(port, value));
  if (auto reg = Registers.find(port); reg != Registers.end()) reg->second = value;
  if (OnOut) OnOut(port, value);
}

void TFakePortIO::Cli() {
  Log.push_back({TPortAccess::Cli});
  InterruptsEnabled = false;
}

void TFakePortIO::Sti() {
  Log.push_back({TPortAccess::Sti});
  InterruptsEnabled = true;
}

void TFakePortIO::Queue(uint16_t port, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) Queue(port, v);
}

void TFakePortIO::Queue(uint16_t port, uint8_t value) { Scripts[port].push_back(value); }

void TFakePortIO::QueueSamples(std::initializer_list<uint16_t> samples) {
  for (uint16_t s : samples) QueueSample(s);
}

void TFakePortIO::QueueSample(uint16_t sample) {
  Queue(0x42, static_cast<uint8_t>(sample & 0xFF));
  Queue(0x42, static_cast<uint8_t>(sample >> 8));
}

std::optional<uint8_t> TFakePortIO::Register(uint16_t port) const {
  auto reg = Registers.find(port);
  if (reg == Registers.end()) return std::nullopt;
  return reg->second;
}

std::vector<TPortAccess> TFakePortIO::Writes() const {
  std::vector<TPortAccess> out;
  for (const TPortAccess& a : Log)
    if (a.Kind == TPortAccess::Out) out.push_back(a);
  return out;
}

}  // namespace kalmir
