// The PC's I/O space as the caller-ID link sees it: byte-wide port reads and writes, the
// processor's interrupt flag, and a descriptor the event loop can sleep on. The link code
// (models/unitlink/) talks to the 8250 UART, timer channel 2 and port 0x61 only through this
// interface, so tests can replace the hardware with a scripted fake and the program can run
// on a real serial device node through the Linux backend (pc_io_linux.h).
#pragma once

#include <cstdint>

#include "platform/serial/port_problem.h"

namespace platform {

class TPortIO {
 public:
  virtual ~TPortIO() = default;

  // A port that nothing answers at reads 0xFF and ignores writes, as on the PC bus.
  virtual uint8_t In(uint16_t port) = 0;
  virtual void Out(uint16_t port, uint8_t value) = 0;

  // Clear and set the processor's interrupt flag.
  virtual void Cli() = 0;
  virtual void Sti() = 0;

  // False while the UART that was set up last has no line behind it (never set up, the
  // device could not be opened or locked, or the line went away). Its line status then
  // never shows a received byte nor a free transmitter, so a caller that polls for either
  // should ask this first and give up at once instead of waiting out its time-out.
  virtual bool HasDevice() const = 0;

  // Why there is no line behind the set-up UART, for the user: Kind None while there is one,
  // and when no device has been tried (no UART set up, or an I/O space without devices).
  virtual TPortProblem Problem() const { return {}; }

  // Lets go of the device behind the set-up UART and of its locks, as the process ends; the
  // next set-up of the UART opens it again.
  virtual void Release() {}

  // A descriptor that polls readable while the set-up UART has a received byte waiting,
  // or -1 when there is none to wait on. It may change whenever the UART is set up again or
  // the line goes away, so ask for it before every wait.
  virtual int WakeFd() const { return -1; }
};

}  // namespace platform
