#include "models/unitlink/port_timer.h"

namespace kalmir {

uint16_t PortBase = 0;

namespace {

constexpr uint16_t kComBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t kData = 0, kInterruptEnable = 1, kLineControl = 3, kLineStatusReg = 5;
constexpr uint16_t kTimerData = 0x42, kTimerControl = 0x43, kSystemControl = 0x61;

platform::TPortIO* Io = nullptr;

uint8_t In(uint16_t port) { return Io ? Io->In(port) : 0xFF; }
void Out(uint16_t port, uint8_t value) {
  if (Io) Io->Out(port, value);
}

void ProgramUart() {
  Out(PortBase + kLineControl, 0x83);      // divisor latch on, 8N1
  Out(PortBase + kData, 0x06);             // 115,200 / 6 = 19,200 baud
  Out(PortBase + kInterruptEnable, 0x00);  // divisor high byte while the latch is on
  Out(PortBase + kLineControl, 0x03);      // divisor latch off, 8N1
  Out(PortBase + kInterruptEnable, 0x00);
}

}  // namespace

void SetPortIO(platform::TPortIO* io) { Io = io; }
platform::TPortIO* PortIO() { return Io; }

void InitPort(int portIndex) {
  if (portIndex < 0 || portIndex > 3) {
    PortBase = 0;
    return;
  }
  PortBase = kComBases[portIndex];
  ProgramUart();
}

bool PortPresent() { return PortBase != 0 && Io && Io->HasDevice(); }

bool PortLost() { return PortBase != 0 && Io && !Io->HasDevice() && Io->Problem().LineLost; }

bool ReopenPort() {
  if (PortBase == 0 || !Io) return false;
  if (!Io->HasDevice()) ProgramUart();
  return Io->HasDevice();
}

uint8_t LineStatus() { return PortBase ? In(PortBase + kLineStatusReg) : 0; }

uint8_t ReadData() { return PortBase ? In(PortBase + kData) : 0; }

void WriteData(uint8_t value) {
  if (PortBase) Out(PortBase + kData, value);
}

void MaskInterrupts() {
  if (Io) Io->Cli();
}

void UnmaskInterrupts() {
  if (Io) Io->Sti();
}

void StartTimer() {
  Out(kTimerControl, 0xB6);  // channel 2, low then high byte, mode 3, binary
  Out(kTimerData, 0xFF);
  Out(kTimerData, 0xFF);
  Out(kSystemControl, static_cast<uint8_t>(In(kSystemControl) | 0x01));
}

uint16_t SampleTimer() {
  Out(kTimerControl, 0x86);  // latch channel 2
  uint8_t low = In(kTimerData);
  uint8_t high = In(kTimerData);
  return static_cast<uint16_t>(high << 8 | low);
}

void StopTimer() { Out(kSystemControl, static_cast<uint8_t>(In(kSystemControl) & ~0x01)); }

}  // namespace kalmir
