// The PC I/O space carried onto Linux: one 8250 UART whose registers are played out on a
// real serial device node through termios, timer channel 2 of the 8254 driven by the
// monotonic clock, and the system control port 0x61. Every other address reads 0xFF and
// ignores writes.
//
// The UART. A write to the line control register (base + 3) of one of the four standard
// bases makes that base the set-up UART; a different base than before closes the old device.
// While the divisor latch bit (0x80) is set, offsets 0 and 1 are the divisor's low and high
// byte. When the line control is written with the latch bit clear, the device is opened if it
// is not open yet and programmed from the registers: 115,200 / divisor baud (when termios has
// that speed; otherwise the speed is left as it was), word length, stop bits and parity from
// the line control, raw, CLOCAL and CREAD, VMIN 0 / VTIME 0, non-blocking. Its input queue is
// flushed on the first programming after the open, as a freshly powered UART holds nothing.
//
//   base index   device
//   0x3F8        "COM1" in DeviceFolder if that name exists (usually a symbolic link to the
//   0x2F8        real device), else FallbackDevicePrefix + "0" ... "3" (/dev/ttyS0 ...)
//   0x3E8
//   0x2E8
//
// The device is taken exclusively (serial_device.h): a UUCP lock file "LCK..<name of the
// resolved device>" in LockFolder when that folder is writable (device_lock.h says when a
// lock found there is taken over), then flock(LOCK_EX | LOCK_NB) and TIOCEXCL. Our lock file
// is removed when the device is closed, when this object is destroyed and at exit(). A device
// that cannot be opened, locked or programmed is "no device": its line status reads 0
// (nothing waiting, transmitter never free), data writes go nowhere, HasDevice() is false and
// Problem() says why. A line that hangs up (the far end of a pseudo-terminal closed, a USB
// adapter pulled) is closed and becomes "no device" (Problem() NoDevice with LineLost) until
// the UART is set up again, which opens the device afresh; LineLost stays set on the problem
// of every such attempt that fails, so a caller can tell a line to wait for from one that was
// never had.
//
// Line status (base + 5): bit 0 while the kernel holds a received byte; bits 5 and 6 once the
// last written byte has had its character time on the line (10 bits at 19,200 baud: 520.8 us),
// since pseudo-terminals neither honour the baud rate nor report their output queue.
//
// The line's own time. Every status read takes its step of a chain of deadlines kPollStep
// apart, whether a byte is waiting or not, and the deadline of the last one is the line's
// time while the chain runs ahead of the monotonic clock (the clock's time otherwise): timer
// channel 2 counts on it and the transmitter frees on it. A polling loop so counts one
// kPollStep a pass, whatever arrives on the line; that is what gives the download handshake,
// whose time-out is counted in polling passes, its wall-clock length: about 262,144 passes,
// 2.9 seconds, also while noise keeps the line busy. The reads do not each sleep their step:
// they run on without a system call until the chain is kPollLead ahead of the clock, and then
// one waits in the kernel for the time left, on the line, so that a byte that comes meanwhile
// ends the wait at once (one with a byte already waiting just sleeps). A silent line so costs
// one wait a kPollLead, and a busy one a wait for each byte. A read that neither waits nor
// knows of a byte from the last look (less those read since) looks at the line when that look
// is kLookEvery old: a byte is seen within that of its coming, or at once by a waiting read.
// A read that comes later than 1 ms after the previous deadline starts a new chain instead of
// catching up. Bytes written while the chain runs ahead of the clock, or while the transmitter
// is busy, wait for their time here and are handed to the kernel, in order, by the first
// status read when it has come, before any wait at the latest, or when the device is closed
// (the output queue dropping what has no room). With no device nothing waits, and a poll loop
// runs at full speed.
//
// Timer channel 2 (ports 0x42 and 0x43): control words with read/load modes 1 to 3, the latch
// command, and counting at 1,193,182 Hz while the gate (bit 0 of port 0x61) is open; mode 3
// steps down by 2 per input clock, so a reload of 0xFFFF runs its range every 32,768 clocks,
// other modes step by 1. BCD counting and the read-back command are not emulated. Port 0x61
// keeps the bits written to it; no speaker is driven from here.
//
// The interrupt flag is only recorded: the kernel buffers the line, so nothing is lost while a
// caller believes interrupts are masked.
//
// Single-threaded, like the program that drives it.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial/device_lock.h"
#include "platform/serial/pc_io.h"
#include "platform/serial/port_problem.h"

namespace platform {

struct TLinuxPortIOOptions {
  std::string DeviceFolder = ".";
  std::string FallbackDevicePrefix = "/dev/ttyS";
  std::string LockFolder = "/var/lock";  // empty: no UUCP lock file
  std::string Device;                    // non-empty: this path for every COM port
  // Where a lock file that is disregarded is named (device_lock.h); empty: standard error.
  TDeviceLock::TNote Note;
  // Monotonic time in nanoseconds; empty means CLOCK_MONOTONIC. Tests step it by hand.
  std::function<int64_t()> Clock;
  // Lets ns nanoseconds pass where a status read waits; empty means waiting in the kernel, on
  // the line when no byte is waiting. Tests move their clock instead, and the line is then
  // only looked at before and after.
  std::function<void(int64_t ns)> Sleep;
};

class TLinuxPortIO : public TPortIO {
 public:
  static constexpr int64_t kPollStep = 11'000;  // ns
  // How far the chain of status reads may run ahead of the clock before one waits.
  static constexpr int64_t kPollLead = 10'000'000;  // ns
  // A status read that neither waits nor knows of a byte looks at the line when it last did
  // this long ago or longer.
  static constexpr int64_t kLookEvery = 50'000;  // ns
  static constexpr uint32_t kTimerHz = 1'193'182;

  TLinuxPortIO() : TLinuxPortIO(TLinuxPortIOOptions{}) {}
  explicit TLinuxPortIO(TLinuxPortIOOptions options);
  ~TLinuxPortIO() override;
  TLinuxPortIO(const TLinuxPortIO&) = delete;
  TLinuxPortIO& operator=(const TLinuxPortIO&) = delete;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Cli() override { InterruptsOn = false; }
  void Sti() override { InterruptsOn = true; }
  bool HasDevice() const override { return Fd >= 0; }
  TPortProblem Problem() const override { return LastProblem; }
  int WakeFd() const override { return Fd; }
  void Release() override { CloseDevice(); }

  bool InterruptsEnabled() const { return InterruptsOn; }
  // The resolved path of the open device, empty while there is none.
  const std::string& DevicePath() const { return OpenPath; }

 private:
  int64_t Now() const;

  uint8_t UartIn(int offset);
  void UartOut(int offset, uint8_t value);
  void SelectUart(uint16_t base);
  void ProgramLine();
  uint8_t LineStatusRead();
  // The line's own time: the clock, or the deadline of the last status read while the reads
  // run ahead of it.
  int64_t PortNow() const;
  // Lets ns pass (at most kLongestWait) with a byte already waiting.
  void PassTime(int64_t ns);
  // Whether a byte is waiting, waiting on the line for at most wait ns for one to come.
  bool LookAtLine(int64_t wait);
  // Sets Waiting from the kernel's input queue; whether it holds a byte.
  bool CountWaiting();
  // Hands the bytes written while the transmitter was busy to the kernel.
  void SendHeld();
  bool OpenDevice();
  void CloseDevice();
  // Closes a line that failed with errno error (0: hung up), remembering why.
  void LoseLine(int error);

  uint8_t TimerIn();
  void TimerOut(uint16_t port, uint8_t value);
  void LoadCount(uint32_t reload);
  uint16_t TimerCount(int64_t now) const;
  void SetPort61(uint8_t value);

  TLinuxPortIOOptions Options;
  bool InterruptsOn = true;

  // UART registers and line.
  uint16_t Base = 0;
  uint8_t Lcr = 0, Dll = 0, Dlm = 0, Ier = 0, Mcr = 0, Scr = 0, Rbr = 0;
  int Fd = -1;
  bool Flushed = false;
  std::string OpenPath;
  TDeviceLock Lock;
  // Why there is no device; while one is open, where it was found (Kind None).
  TPortProblem LastProblem;
  termios SavedTermios{};
  bool HaveSavedTermios = false;
  int64_t CharTime = 520'833;
  int64_t TxReadyAt = 0;
  int64_t NextPollAt = 0;
  // Bytes the kernel held at the last look, less those read since.
  int Waiting = 0;
  static constexpr int64_t kNeverLooked = INT64_MIN / 2;
  int64_t LookedAt = kNeverLooked;
  // Written while the transmitter was busy, in order; the first is due at HeldDue.
  std::vector<uint8_t> Held;
  int64_t HeldDue = 0;

  // Timer channel 2 and port 0x61.
  uint8_t Port61 = 0;
  uint8_t TimerAccess = 3;  // 1 low byte, 2 high byte, 3 low then high
  uint8_t TimerMode = 3;
  bool WriteHighNext = false;
  uint8_t PendingLow = 0;
  bool CountLoaded = false;
  uint32_t Reload = 65536;
  int64_t CountingSince = 0;
  uint16_t HeldCount = 0;  // the count while the gate is closed
  bool Latched = false;
  uint16_t LatchedCount = 0;
  bool ReadHighNext = false;
};

}  // namespace platform
