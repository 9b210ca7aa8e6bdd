#include "platform/serial/pc_io_linux.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/serial/serial_device.h"

namespace platform {
namespace {

constexpr uint16_t kComBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t kTimerData = 0x42;
constexpr uint16_t kTimerControl = 0x43;
constexpr uint16_t kSystemControl = 0x61;
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint32_t kUartClock = 115'200;  // divisor 1
// A status read that comes later than this after the previous deadline starts a new chain
// instead of catching up, so a long pause is not paid back by a burst of unslept reads.
constexpr int64_t kPollChainSlack = 1'000'000;
// Bytes written while the transmitter is busy that wait here for their time, at most; the
// caller writes only when it is free, so a few are all it ever holds.
constexpr std::size_t kMostHeld = 64;
// No single wait is longer than this, whatever a test's clock says.
constexpr int64_t kLongestWait = 2 * TLinuxPortIO::kPollLead;

int ComIndexOf(uint16_t base) {
  for (int i = 0; i < 4; ++i)
    if (kComBases[i] == base) return i;
  return -1;
}

speed_t SpeedFor(uint32_t baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

}  // namespace

TLinuxPortIO::TLinuxPortIO(TLinuxPortIOOptions options)
    : Options(std::move(options)), Lock(Options.LockFolder, Options.Note) {}

TLinuxPortIO::~TLinuxPortIO() { CloseDevice(); }

int64_t TLinuxPortIO::Now() const {
  if (Options.Clock) return Options.Clock();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * kNsPerSecond + ts.tv_nsec;
}

uint8_t TLinuxPortIO::In(uint16_t port) {
  if (Base != 0 && port >= Base && port < Base + 8) return UartIn(port - Base);
  if (port == kTimerData) return TimerIn();
  if (port == kSystemControl) return Port61;
  return 0xFF;
}

void TLinuxPortIO::Out(uint16_t port, uint8_t value) {
  uint16_t base = port & ~7u;
  if ((port & 7) == 3 && base != Base && ComIndexOf(base) >= 0) SelectUart(base);
  if (Base != 0 && port >= Base && port < Base + 8) return UartOut(port - Base, value);
  if (port == kTimerData || port == kTimerControl) return TimerOut(port, value);
  if (port == kSystemControl) return SetPort61(value);
}

// ---- UART -------------------------------------------------------------------------------

void TLinuxPortIO::SelectUart(uint16_t base) {
  CloseDevice();
  LastProblem = {};
  Base = base;
  Lcr = Dll = Dlm = Ier = Mcr = Scr = Rbr = 0;
}

uint8_t TLinuxPortIO::UartIn(int offset) {
  bool dlab = Lcr & 0x80;
  switch (offset) {
    case 0:
      if (dlab) return Dll;
      if (Fd >= 0) {
        uint8_t byte;
        ssize_t n = read(Fd, &byte, 1);
        if (n == 1) {
          Rbr = byte;
          if (Waiting > 0) --Waiting;
        } else if (n < 0 && errno == EAGAIN) {
          Waiting = 0;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR))
          LoseLine(n == 0 ? 0 : errno);
      }
      return Rbr;  // with nothing new, the receive buffer still holds the last byte
    case 1:
      return dlab ? Dlm : Ier;
    case 2:
      return 0x01;  // no interrupt pending
    case 3:
      return Lcr;
    case 4:
      return Mcr;
    case 5:
      return LineStatusRead();
    case 6:
      return 0x00;
    default:
      return Scr;
  }
}

void TLinuxPortIO::UartOut(int offset, uint8_t value) {
  bool dlab = Lcr & 0x80;
  switch (offset) {
    case 0:
      if (dlab) {
        Dll = value;
      } else if (Fd >= 0) {
        const int64_t now = Now();
        // Its time on the line: once the bytes before it are out, and not before the port's
        // own time, which runs ahead of the clock while the status reads do.
        const int64_t due = std::max(TxReadyAt, NextPollAt);
        if (Held.empty() && due <= now) {
          // A full output queue drops the byte, as an overwritten holding register would.
          if (write(Fd, &value, 1) < 0 && errno != EAGAIN && errno != EINTR) return LoseLine(errno);
        } else {
          if (Held.empty()) HeldDue = due;
          if (Held.size() < kMostHeld) Held.push_back(value);
        }
        TxReadyAt = std::max(TxReadyAt, now) + CharTime;
      }
      return;
    case 1:
      if (dlab)
        Dlm = value;
      else
        Ier = value;
      return;
    case 3:
      Lcr = value;
      if (!(value & 0x80)) ProgramLine();
      return;
    case 4:
      Mcr = value;
      return;
    case 7:
      Scr = value;
      return;
    default:
      return;  // FIFO control, read-only registers
  }
}

void TLinuxPortIO::ProgramLine() {
  uint32_t divisor = Dll | Dlm << 8;
  if (divisor == 0) divisor = 65536;  // the chip's divisor 0 divides by 65536
  int dataBits = 5 + (Lcr & 0x03);
  bool parity = Lcr & 0x08;
  int stopBits = (Lcr & 0x04) ? 2 : 1;
  CharTime = int64_t{1 + dataBits + parity + stopBits} * divisor * kNsPerSecond / kUartClock;

  if (Fd < 0 && !OpenDevice()) return;
  termios tio;
  if (tcgetattr(Fd, &tio) != 0) return LoseLine(errno);
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[Lcr & 0x03] | CLOCAL | CREAD;
  if (stopBits == 2) tio.c_cflag |= CSTOPB;
  if (parity) {
    tio.c_cflag |= PARENB;
    if (!(Lcr & 0x10)) tio.c_cflag |= PARODD;
    if (Lcr & 0x20) tio.c_cflag |= CMSPAR;
  }
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (kUartClock % divisor == 0) {
    speed_t speed = SpeedFor(kUartClock / divisor);
    if (speed != B0) {
      cfsetispeed(&tio, speed);
      cfsetospeed(&tio, speed);
    }
  }
  if (tcsetattr(Fd, TCSANOW, &tio) != 0) return LoseLine(errno);
  if (!Flushed) {
    tcflush(Fd, TCIFLUSH);
    Flushed = true;
  }
  TxReadyAt = 0;
}

uint8_t TLinuxPortIO::LineStatusRead() {
  if (Fd < 0) return 0;
  const int64_t now = Now();
  if (NextPollAt < now - kPollChainSlack) NextPollAt = now;
  NextPollAt += kPollStep;
  const int64_t lead = NextPollAt - now;
  if (!Held.empty() && (now >= HeldDue || lead > kPollLead)) SendHeld();
  bool received = Waiting > 0;
  if (Fd < 0) {
    received = false;
  } else if (received) {
    // The byte stays where it is; only the time passes.
    if (lead > kPollLead) PassTime(lead);
  } else if (lead > kPollLead) {
    received = LookAtLine(lead);
  } else if (now - LookedAt >= kLookEvery) {
    received = LookAtLine(0);
  }
  if (Fd < 0) return 0;
  // Only a read that waited has to ask the clock again.
  const int64_t portNow = lead > kPollLead ? PortNow() : std::max(now, NextPollAt);
  const bool transmitterFree = portNow >= TxReadyAt;
  return (received ? 0x01 : 0) | (transmitterFree ? 0x60 : 0);
}

void TLinuxPortIO::SendHeld() {
  const ssize_t n = write(Fd, Held.data(), Held.size());
  Held.clear();
  // What the output queue has no room for is dropped.
  if (n < 0 && errno != EAGAIN && errno != EINTR) LoseLine(errno);
}

int64_t TLinuxPortIO::PortNow() const { return std::max(Now(), NextPollAt); }

void TLinuxPortIO::PassTime(int64_t ns) {
  ns = std::min(ns, kLongestWait);
  if (Options.Sleep) return Options.Sleep(ns);
  timespec timeout{0, static_cast<long>(ns)};
  ppoll(nullptr, 0, &timeout, nullptr);
}

bool TLinuxPortIO::LookAtLine(int64_t wait) {
  wait = std::min(wait, kLongestWait);
  pollfd line{Fd, POLLIN, 0};
  timespec timeout{0, static_cast<long>(Options.Sleep ? 0 : wait)};
  int ready = ppoll(&line, 1, &timeout, nullptr);
  if (ready == 0 && wait > 0 && Options.Sleep) {
    // The test's clock moves instead; the line is looked at again when the time is up.
    Options.Sleep(wait);
    ready = ppoll(&line, 1, &timeout, nullptr);
  }
  LookedAt = Now();
  if (ready <= 0) return false;
  const bool waiting = CountWaiting();
  // A hung-up line polls ready for ever; once its last bytes are read it is of no more use.
  if (!waiting && Fd >= 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL))) LoseLine(0);
  return waiting;
}

bool TLinuxPortIO::CountWaiting() {
  int count = 0;
  if (ioctl(Fd, FIONREAD, &count) != 0) {
    LoseLine(errno);
    return false;
  }
  Waiting = std::max(count, 0);
  return Waiting > 0;
}

bool TLinuxPortIO::OpenDevice() {
  int index = ComIndexOf(Base);
  if (index < 0) return false;
  TSerialOpen opened =
      Options.Device.empty()
          ? OpenComPort(Options.DeviceFolder, Options.FallbackDevicePrefix, index, Lock)
          : OpenSerialDevice(Options.Device, Lock);
  const bool lostBefore = LastProblem.LineLost;
  LastProblem = opened.Problem;
  if (opened.Fd < 0) {
    LastProblem.LineLost = lostBefore;
    return false;
  }
  HaveSavedTermios = tcgetattr(opened.Fd, &SavedTermios) == 0;
  Fd = opened.Fd;
  Waiting = 0;
  LookedAt = kNeverLooked;
  OpenPath = opened.Problem.Device;
  Flushed = false;
  TxReadyAt = 0;
  return true;
}

void TLinuxPortIO::CloseDevice() {
  if (Fd >= 0 && !Held.empty()) SendHeld();
  Held.clear();
  if (Fd >= 0) {
    if (HaveSavedTermios) tcsetattr(Fd, TCSANOW, &SavedTermios);
    ioctl(Fd, TIOCNXCL);
    close(Fd);
    Fd = -1;
  }
  HaveSavedTermios = false;
  OpenPath.clear();
  Lock.Release();
}

void TLinuxPortIO::LoseLine(int error) {
  TPortProblem problem = LastProblem;
  DescribeLineError(error, problem);
  CloseDevice();
  LastProblem = problem;
}

// ---- Timer channel 2 and port 0x61 ----------------------------------------------------------

void TLinuxPortIO::TimerOut(uint16_t port, uint8_t value) {
  if (port == kTimerControl) {
    if ((value >> 6) != 2) return;  // other channels and read-back are not ours
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
      if (!Latched) {
        LatchedCount = TimerCount(PortNow());
        Latched = true;
        ReadHighNext = false;
      }
      return;
    }
    TimerAccess = access;
    TimerMode = (value >> 1) & 7;
    CountLoaded = false;
    Latched = false;
    WriteHighNext = false;
    ReadHighNext = false;
    return;
  }
  switch (TimerAccess) {
    case 1:
      return LoadCount(value);
    case 2:
      return LoadCount(uint32_t{value} << 8);
    default:
      if (!WriteHighNext) {
        PendingLow = value;
        WriteHighNext = true;
      } else {
        WriteHighNext = false;
        LoadCount(PendingLow | uint32_t{value} << 8);
      }
  }
}

void TLinuxPortIO::LoadCount(uint32_t reload) {
  Reload = reload == 0 ? 65536 : reload;
  CountLoaded = true;
  CountingSince = PortNow();
  HeldCount = static_cast<uint16_t>(Reload);
}

uint16_t TLinuxPortIO::TimerCount(int64_t now) const {
  if (!CountLoaded) return 0;
  if (!(Port61 & 0x01)) return HeldCount;
  auto clocks =
      static_cast<uint64_t>(static_cast<__int128>(now - CountingSince) * kTimerHz / kNsPerSecond);
  if ((TimerMode & 3) == 3) {
    uint32_t period = (Reload + 1) / 2;
    return static_cast<uint16_t>(Reload - 2 * (clocks % period));
  }
  return static_cast<uint16_t>(Reload - clocks % Reload);
}

uint8_t TLinuxPortIO::TimerIn() {
  uint16_t count = Latched ? LatchedCount : TimerCount(PortNow());
  uint8_t byte;
  switch (TimerAccess) {
    case 1:
      byte = count & 0xFF;
      Latched = false;
      break;
    case 2:
      byte = count >> 8;
      Latched = false;
      break;
    default:
      byte = ReadHighNext ? count >> 8 : count & 0xFF;
      if (ReadHighNext) Latched = false;
      ReadHighNext = !ReadHighNext;
  }
  return byte;
}

void TLinuxPortIO::SetPort61(uint8_t value) {
  bool opening = (value & 0x01) && !(Port61 & 0x01);
  bool closing = !(value & 0x01) && (Port61 & 0x01);
  if (closing) HeldCount = TimerCount(PortNow());
  Port61 = value;
  if (opening) CountingSince = PortNow();  // a rising gate reloads the count in modes 2 and 3
}

}  // namespace platform
