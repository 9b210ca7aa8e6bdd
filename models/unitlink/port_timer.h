// The link's whole contact with the PC hardware: the 8250 UART of the selected COM port, timer
// channel 2 of the 8254 and the system control port 0x61, reached through the I/O space that
// SetPortIO installs (the Linux backend in the program, a scripted fake in tests). The download
// and the idle poll are written against these operations only.
//
//   PortIndex  port   PortBase       UART registers used, as offsets from PortBase:
//   0          COM1   0x3F8          0  receive buffer / transmit holding; divisor low (DLAB)
//   1          COM2   0x2F8          1  interrupt enable; divisor high (DLAB)
//   2          COM3   0x3E8          3  line control
//   3          COM4   0x2E8          5  line status: bit 0 byte received, bit 5 may transmit
//
// PortBase is 0 until the first InitPort and again after an InitPort with an index outside
// 0 to 3; while it is 0 the UART operations touch no address at all (LineStatus reads 0, so
// nothing is ever received or sent) and PortPresent is false, which makes a download give up
// at once instead of waiting out its time-out.
#pragma once

#include <cstdint>

#include "platform/serial/pc_io.h"

namespace kalmir {

extern uint16_t PortBase;

// Installs the I/O space the operations below use; nullptr (the start state) makes every
// read give 0xFF and every write go nowhere. Not owned.
void SetPortIO(platform::TPortIO* io);
platform::TPortIO* PortIO();

constexpr uint8_t kLineReceived = 0x01;
constexpr uint8_t kLineTransmitFree = 0x20;

// Sets PortBase from the settings' PortIndex and programs the UART: 19,200 baud (divisor 6),
// 8 data bits, no parity, 1 stop bit, interrupts off.
void InitPort(int portIndex);

// True when a UART has been set up and there is a line behind it.
bool PortPresent();

// True when the line behind the set-up UART went away (an adapter pulled out, a hang-up) and
// has not been had again since.
bool PortLost();

// Sets the UART at PortBase up again, with the same register writes as InitPort, when no line
// is behind it: a device that came back, or that another program let go, is opened afresh.
// True when there is a line afterwards; touches nothing while there is one, or no UART.
bool ReopenPort();

uint8_t LineStatus();
uint8_t ReadData();
void WriteData(uint8_t value);

void MaskInterrupts();
void UnmaskInterrupts();

// Channel 2 in mode 3 with reload 0xFFFF and its gate open; SampleTimer latches and reads the
// count; StopTimer closes the gate. Only bit 0 of port 0x61 is changed.
void StartTimer();
uint16_t SampleTimer();
void StopTimer();

// The handshake's time-out rule: a sample below 10000 counts one tick, and the time-out is
// reached when the tick count of the download reaches 40000. The timer runs through its range
// every 27.5 ms and is below 10000 for 15.26 % of it, so the time-out comes after about 262,144
// samples; its length in seconds is the length of one polling pass times that.
constexpr uint16_t kTickBelow = 10000;
constexpr uint32_t kTimeoutTicks = 40000;

constexpr bool IsTick(uint16_t sample) { return sample < kTickBelow; }

// Counts `sample` into `ticks`; true once the time-out is reached.
constexpr bool CountTick(uint32_t& ticks, uint16_t sample) {
  if (IsTick(sample)) ++ticks;
  return ticks >= kTimeoutTicks;
}

}  // namespace kalmir
