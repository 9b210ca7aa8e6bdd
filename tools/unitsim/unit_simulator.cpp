#include "tools/unitsim/unit_simulator.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/serial/device_holder.h"
#include "platform/serial/port_problem.h"

namespace kalmir::unitsim {
namespace {

constexpr uint8_t kRequest = 0x00;
constexpr uint8_t kAcknowledge = 0xEB;
constexpr uint8_t kAnnounce = 0xBE;
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMillisecond = 1'000'000;
// A flood byte in every this many is the unit's signal, whatever the random ones are.
constexpr int64_t kFloodSignalEvery = 256;

volatile sig_atomic_t Signalled = 0;
extern "C" void OnSignal(int) { Signalled = 1; }

int64_t Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * kSecond + ts.tv_nsec;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string Describe(const TUnitCall& call) {
  return Format("%s category %c %02d.%02d %02d:%02d", call.Number.c_str(), call.Category, call.Day,
                call.Month, call.Hour, call.Minute);
}

bool MakeRaw(int fd) {
  termios tio;
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, B19200);
  cfsetospeed(&tio, B19200);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// Unix 98 pseudo-terminal slaves: major numbers 136 to 143.
bool IsPtySlave(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Done when an existing symbolic link is an earlier run's leftover that may be replaced; else
// why it must be left alone.
text::TStatus LeftoverLink(const std::string& link) {
  char resolved[PATH_MAX];
  if (!realpath(link.c_str(), resolved)) {
    if (errno == ENOENT || errno == ENOTDIR) return {};  // leads nowhere
    return text::Failure(std::string("cannot follow it: ") + strerror(errno));
  }
  struct stat st;
  if (stat(resolved, &st) != 0 || !S_ISCHR(st.st_mode) || !IsPtySlave(st.st_rdev))
    return text::Failure(std::string("it links to ") + resolved +
                         ", which is not a pseudo-terminal of an earlier run (remove the link "
                         "or give another --link)");
  platform::TDeviceHolder holder = platform::FindDeviceHolder(resolved);
  if (holder.Pid == 0) return {};  // nobody has that line open
  platform::TPortProblem busy;
  busy.Kind = platform::TPortProblemKind::Busy;
  busy.Device = resolved;
  busy.HolderPid = holder.Pid;
  busy.HolderName = holder.Name;
  return text::Failure(platform::PortProblemLine(busy));
}

// Calls the unit may hold when it is switched on for a try, oldest first.
const char* const kSampleCalls[] = {
    "2345678 1 5 3 9 5",    "4951234 1 17 11 23 40", "-------  1 18 11 8 15",
    "84-2-17 1 18 11 12 3", "3217700 2 19 11 18 47", "9051122 1 20 11 7 58",
};

// The callers of the sample calls, who ring again now and then in the demo; the demo's phone
// book (data/demo/book.csv) names them, so that names show from the first call.
const char* const kDemoCallers[] = {"2345678", "4951234", "3217700", "9051122"};

}  // namespace

TUnitSimulator::TUnitSimulator(TSimOptions options)
    : Options(std::move(options)), Random(std::random_device{}()) {
  sigemptyset(&WaitMask);
}

TUnitSimulator::~TUnitSimulator() {
  RemoveLink();
  if (FifoMade) unlink(Options.ControlPath.c_str());
  for (int fd : {Master, SlaveKeep, Control.Fd, ControlWriter})
    if (fd >= 0) close(fd);
  if (LogFile && LogFile != stderr) fclose(LogFile);
}

void TUnitSimulator::Log(const std::string& text) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  fprintf(LogFile, "%02d:%02d:%02d.%03ld %s\n", local.tm_hour, local.tm_min, local.tm_sec,
          ts.tv_nsec / 1'000'000, text.c_str());
  fflush(LogFile);
}

text::TStatus TUnitSimulator::Open() {
  if (!Options.LogPath.empty()) {
    LogFile = fopen(Options.LogPath.c_str(), "a");
    if (!LogFile) {
      LogFile = stderr;
      return text::Failure("cannot open the log " + Options.LogPath + ": " + strerror(errno));
    }
  }

  if (auto line = MakeLine(); !line) return line;
  if (auto link = MakeLink(); !link) return link;

  if (!Options.ControlPath.empty()) {
    const char* path = Options.ControlPath.c_str();
    struct stat st;
    if (lstat(path, &st) != 0) {
      if (mkfifo(path, 0600) != 0) {
        return text::Failure("cannot make the FIFO " + Options.ControlPath + ": " +
                             strerror(errno));
      }
      FifoMade = true;
    } else if (!S_ISFIFO(st.st_mode)) {
      return text::Failure(Options.ControlPath + " is not a FIFO");
    }
    Control.Fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Holding a writer of our own keeps the FIFO from reporting an end each time a writer
    // goes away.
    ControlWriter = Control.Fd < 0 ? -1 : open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (ControlWriter < 0) {
      return text::Failure("cannot open the FIFO " + Options.ControlPath + ": " + strerror(errno));
    }
  }
  if (Options.ReadStdin) Stdin.Fd = STDIN_FILENO;

  if (!Options.CallsPath.empty()) {
    if (auto calls = LoadCalls(); !calls) return calls;
  } else if (Options.Samples || Options.Demo) {
    for (const char* line : kSampleCalls) Memory.Add(ParseCall(line)->Call);
  }

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(sig, &action, nullptr);
    sigaddset(&blocked, sig);
  }
  signal(SIGPIPE, SIG_IGN);
  // Started in the background of a shell, a read of the terminal fails instead of stopping
  // the simulator, which then goes on without its standard input.
  signal(SIGTTIN, SIG_IGN);
  // The signals are let through only while waiting, so none is lost between checks.
  sigprocmask(SIG_BLOCK, &blocked, &WaitMask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&WaitMask, sig);

  Log("unit on " + Device + (LinkMade ? ", linked as " + Options.LinkName : std::string()));
  return {};
}

text::TStatus TUnitSimulator::MakeLine() {
  Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0 || !ptsname(Master)) {
    const int reason = errno;
    std::string error = std::string("cannot make a pseudo-terminal: ") + strerror(reason);
    if (reason == ENOENT) error += " (is /dev/pts mounted?)";
    if (reason == ENOSPC) error += " (the system's limit, kernel.pty.max, is reached)";
    if (Master >= 0) close(Master);
    Master = -1;
    return text::Failure(std::move(error));
  }
  Device = ptsname(Master);
  SlaveKeep = open(Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (SlaveKeep < 0 || !MakeRaw(SlaveKeep) || !MakeRaw(Master)) {
    std::string error = "cannot set up " + Device + ": " + strerror(errno);
    for (int* fd : {&Master, &SlaveKeep}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    return text::Failure(std::move(error));
  }
  return {};
}

text::TStatus TUnitSimulator::MakeLink() {
  if (Options.LinkName.empty()) return {};
  const std::string& name = Options.LinkName;
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      return text::Failure("refusing to replace " + name + ": it is not a symbolic link");
    }
    if (auto leftover = LeftoverLink(name); !leftover) {
      return text::Failure("refusing to replace " + name + ": " + leftover.Error().Message);
    }
    unlink(name.c_str());  // left behind by an earlier run
  }
  if (symlink(Device.c_str(), name.c_str()) != 0) {
    const int reason = errno;
    std::string error = "cannot link " + name + " to " + Device + ": " + strerror(reason);
    if (reason == EACCES || reason == EROFS)
      error += " (the folder " + FolderOf(name) + " is not writable)";
    if (reason == ENOENT) error += " (there is no folder " + FolderOf(name) + ")";
    return text::Failure(std::move(error));
  }
  LinkMade = true;
  return {};
}

// Only a link that still leads to this run's line is ours to remove.
void TUnitSimulator::RemoveLink() {
  if (!LinkMade) return;
  LinkMade = false;
  char target[PATH_MAX];
  ssize_t n = readlink(Options.LinkName.c_str(), target, sizeof target - 1);
  if (n >= 0 && std::string(target, n) == Device) unlink(Options.LinkName.c_str());
}

void TUnitSimulator::Unplug() {
  if (Master < 0) return Log("? already unplugged");
  StopFlood("cut off by the unplug");
  if (AnswerInFlight) Log("answer cut off by the unplug");
  AnswerInFlight = false;
  Pending.clear();
  close(Master);
  close(SlaveKeep);
  Master = SlaveKeep = -1;
  bool linked = LinkMade;
  RemoveLink();
  Log("unplugged: " + Device + " hung up" +
      (linked ? ", link " + Options.LinkName + " removed" : std::string()));
}

void TUnitSimulator::Replug() {
  if (Master >= 0) return Log("? not unplugged");
  if (auto line = MakeLine(); !line) return Log("? cannot replug: " + line.Error().Message);
  if (auto link = MakeLink(); !link) {
    return Log("replugged on " + Device + ", but not linked: " + link.Error().Message);
  }
  Log("replugged: unit on " + Device +
      (LinkMade ? ", linked as " + Options.LinkName : std::string()));
}

text::TStatus TUnitSimulator::LoadCalls() {
  std::ifstream in(Options.CallsPath);
  if (!in) return text::Failure("cannot read " + Options.CallsPath);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto asCommand = ParseCommand(line);
    if (asCommand && asCommand->Kind == TUnitCommand::None) continue;  // blank
    const auto call = ParseCall(line);
    if (!call) {
      return text::Failure(Options.CallsPath + ":" + std::to_string(number) + ": " +
                           call.Error().Message);
    }
    Memory.Add(call->Call);
  }
  return {};
}

void TUnitSimulator::Run() {
  if (Options.Demo) NextDemoAt = Now() + 5 * kSecond;
  while (!QuitAsked && !Signalled) {
    int64_t now = Now();
    SendDue(now);
    if (Options.Demo && now >= NextDemoAt) {
      AddDemoCall();
      NextDemoAt = now + std::uniform_int_distribution<int64_t>(20, 40)(Random) * kSecond;
    }

    int64_t wake = INT64_MAX;
    if (!Pending.empty()) wake = NextSendAt;
    if (Options.Demo) wake = std::min(wake, NextDemoAt);
    timespec timeout{}, *timeoutPtr = nullptr;
    if (wake != INT64_MAX) {
      int64_t wait = std::max<int64_t>(0, wake - Now());
      timeout = {static_cast<time_t>(wait / kSecond), static_cast<long>(wait % kSecond)};
      timeoutPtr = &timeout;
    }
    pollfd fds[3] = {{Master, POLLIN, 0}, {Stdin.Fd, POLLIN, 0}, {Control.Fd, POLLIN, 0}};
    int ready = ppoll(fds, 3, timeoutPtr, &WaitMask);
    if (ready <= 0) continue;
    if (fds[0].revents) ReadLine();
    if (fds[1].revents && !ReadCommands(Stdin)) {
      Stdin.Fd = -1;  // the simulator goes on; quit or a signal ends it
      Log("standard input closed");
    }
    if (fds[2].revents) ReadCommands(Control);
  }
  Log(Signalled ? "stopped by a signal" : "quit");
}

// One read per wake-up: standard input may be shared with a shell, so it is never made
// non-blocking.
bool TUnitSimulator::ReadCommands(TSource& source) {
  char buffer[4096];
  ssize_t n = read(source.Fd, buffer, sizeof buffer);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  source.Partial.append(buffer, n);
  size_t end;
  while (!QuitAsked && (end = source.Partial.find('\n')) != std::string::npos) {
    std::string line = source.Partial.substr(0, end);
    source.Partial.erase(0, end + 1);
    if (const auto command = ParseCommand(line); command) {
      Execute(*command);
    } else {
      Log("? " + command.Error().Message);
    }
  }
  return true;
}

void TUnitSimulator::Execute(const TUnitCommand& command) {
  switch (command.Kind) {
    case TUnitCommand::None:
      return;
    case TUnitCommand::Add:
    case TUnitCommand::Store:
      Memory.Add(command.Call);
      Log((command.Kind == TUnitCommand::Add ? "call added: " : "call stored: ") +
          Describe(command.Call));
      if (command.Kind == TUnitCommand::Add) Execute(*ParseCommand("announce"));
      return;
    case TUnitCommand::Announce:
      Log("announce 0xBE");
      Queue(&kAnnounce, 1);
      SendDue(Now());
      return;
    case TUnitCommand::Clear:
      Memory.Clear();
      Log("memory cleared");
      return;
    case TUnitCommand::BadSum:
      NextBadSum = true;
      Log("next image: wrong check byte");
      return;
    case TUnitCommand::Silent:
      Silent = command.On;
      Log(Silent ? "silent: requests are not answered" : "silent off: requests are answered");
      return;
    case TUnitCommand::StopAfter:
      NextStopAfter = command.Count;
      Log(Format("next image: stops after %d bytes", command.Count));
      return;
    case TUnitCommand::Noise:
      NextNoise = command.Count;
      Log(Format("next answer: %d noise bytes before 0xEB", command.Count));
      return;
    case TUnitCommand::Flood:
      StopFlood("stopped");
      if (command.Count > 0) StartFlood(command.Count);
      return;
    case TUnitCommand::Slow:
      SlowGap = int64_t{command.Count} * kMillisecond;
      Log(command.Count ? Format("slow: image bytes %d ms apart", command.Count)
                        : std::string("slow off: image bytes at the line rate"));
      return;
    case TUnitCommand::Unplug:
      return Unplug();
    case TUnitCommand::Replug:
      return Replug();
    case TUnitCommand::Help:
      fputs(kCommandHelp, LogFile);
      fflush(LogFile);
      return;
    case TUnitCommand::Quit:
      QuitAsked = true;
      return;
  }
}

void TUnitSimulator::ReadLine() {
  uint8_t buffer[1024];
  for (;;) {
    ssize_t n = read(Master, buffer, sizeof buffer);
    if (n <= 0) return;
    int64_t now = Now();
    for (ssize_t i = 0; i < n; ++i) {
      if (!Pending.empty()) {
        ++Drained;  // talking, not listening
      } else if (buffer[i] != kRequest) {
        Log(Format("byte 0x%02X from the line ignored", buffer[i]));
      } else if (Silent) {
        // A program asks about 1,920 times a second; one line per burst is enough.
        if (now - LastIgnoredAt > kSecond) Log("request ignored (silent)");
        LastIgnoredAt = now;
      } else {
        StartAnswer();
      }
    }
  }
}

void TUnitSimulator::StartAnswer() {
  std::vector<uint8_t> bytes;
  std::uniform_int_distribution<int> anyByte(0, 255);
  for (int i = 0; i < NextNoise; ++i) {
    uint8_t noise;
    do noise = static_cast<uint8_t>(anyByte(Random));
    while (noise == kAcknowledge);
    bytes.push_back(noise);
  }
  bytes.push_back(kAcknowledge);
  std::vector<uint8_t> image = Memory.Image();
  if (NextBadSum) ++image.back();
  if (NextStopAfter >= 0) image.resize(std::min<size_t>(image.size(), NextStopAfter));

  Log(Format("request: answering with %s0xEB and %zu image bytes%s%s",
             NextNoise ? Format("%d noise bytes, ", NextNoise).c_str() : "", image.size(),
             NextBadSum ? " (wrong check byte)" : "",
             SlowGap
                 ? Format(", %lld ms apart", static_cast<long long>(SlowGap / kMillisecond)).c_str()
                 : ""));
  NextNoise = 0;
  NextBadSum = false;
  NextStopAfter = -1;
  AnswerInFlight = true;
  AnswerStarted = Now();
  AnswerImageBytes = static_cast<int>(image.size());
  Drained = 0;
  Queue(bytes.data(), bytes.size());
  Queue(image.data(), image.size(), std::max<int64_t>(0, SlowGap - kCharTime));
  SendDue(Now());
}

void TUnitSimulator::Queue(const uint8_t* bytes, size_t count, int64_t delay) {
  if (Master < 0) {
    if (count) Log(Format("unplugged: %zu bytes lost", count));
    return;
  }
  if (count == 0) return;
  if (Pending.empty()) NextSendAt = std::max(NextSendAt, Now()) + delay;
  for (size_t i = 0; i < count; ++i) Pending.push_back({bytes[i], delay});
}

void TUnitSimulator::StartFlood(int seconds) {
  if (Master < 0) return Log("? unplugged: no line to flood");
  Flooding = true;
  FloodLeft = int64_t{seconds} * kSecond / kCharTime;
  FloodSent = FloodSignals = 0;
  Drained = 0;
  Log(Format("flood: %lld random bytes for %d s, 0xBE among them",
             static_cast<long long>(FloodLeft), seconds));
  if (Pending.empty()) NextSendAt = std::max(NextSendAt, Now());
  SendDue(Now());
}

void TUnitSimulator::StopFlood(const char* how) {
  if (!Flooding) return;
  Flooding = false;
  FloodLeft = 0;
  Log(Format("flood %s: %lld bytes sent, %lld of them 0xBE; %d bytes ignored meanwhile", how,
             static_cast<long long>(FloodSent), static_cast<long long>(FloodSignals), Drained));
}

void TUnitSimulator::SendDue(int64_t now) {
  if (Master < 0) return;
  for (;;) {
    if (Pending.empty() && FloodLeft > 0) {
      // One flood byte at a time, so an answer or a signal queued meanwhile goes next.
      uint8_t byte = FloodSent % kFloodSignalEvery == 0
                         ? kAnnounce
                         : static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(Random));
      FloodSignals += byte == kAnnounce;
      ++FloodSent;
      --FloodLeft;
      Pending.push_back({byte, 0});
    }
    if (Pending.empty()) {
      if (Flooding) StopFlood("over");
      return;
    }
    if (NextSendAt > now) return;
    uint8_t byte = Pending.front().Byte;
    Pending.pop_front();
    // With nobody reading, the line's buffer fills up; the byte is lost like on a real line.
    if (write(Master, &byte, 1) != 1 && errno != EAGAIN) Log(Format("write: %s", strerror(errno)));
    NextSendAt += kCharTime;
    if (!Pending.empty()) NextSendAt += Pending.front().Delay;
    if (Pending.empty() && AnswerInFlight) {
      AnswerInFlight = false;
      Log(Format("answer sent: %d image bytes in %.1f ms; %d bytes ignored meanwhile",
                 AnswerImageBytes, (Now() - AnswerStarted) / 1e6, Drained));
    }
  }
}

void TUnitSimulator::AddDemoCall() {
  auto pick = [this](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(Random);
  };
  TUnitCall call;
  call.Number = std::to_string(pick(2, 9));
  for (int i = 1; i < 7; ++i) call.Number += static_cast<char>('0' + pick(0, 9));
  int kind = pick(1, 100);
  if (kind > 60) {
    call.Number = kDemoCallers[pick(0, static_cast<int>(std::size(kDemoCallers)) - 1)];
  } else if (kind <= 4) {
    call.Number = "-------";
  } else if (kind <= 14) {
    for (int i = pick(1, 3); i > 0; --i) call.Number[pick(0, 6)] = '-';
  }
  call.Category = pick(1, 10) <= 7 ? '1' : static_cast<char>('0' + pick(2, 9));
  time_t wall = time(nullptr);
  tm local;
  localtime_r(&wall, &local);
  call.Day = local.tm_mday;
  call.Month = local.tm_mon + 1;
  call.Hour = local.tm_hour;
  call.Minute = local.tm_min;
  TUnitCommand add;
  add.Kind = TUnitCommand::Add;
  add.Call = call;
  Execute(add);
}

}  // namespace kalmir::unitsim
