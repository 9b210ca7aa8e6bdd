// The simulated caller-ID unit: a pseudo-terminal whose far end behaves as the unit does on its
// serial line, for trying the program and for its end-to-end tests without the hardware.
//
// On the line (19,200 baud, 8N1, raw): a request byte 0x00 is answered with the acknowledgement
// 0xEB and the 694-byte memory image, one byte per character time (520.8 us), against absolute
// deadlines so the rate holds however late the kernel wakes us. Whatever arrives while a byte is
// still to be sent is read and dropped, as the unit does not listen while it talks; other bytes
// are ignored. Adding a call sends the unit's signal 0xBE.
//
// The simulator keeps the slave side of its pseudo-terminal open itself, so the line never
// hangs up while no program has it open; the program's serial backend flushes what piled up
// meanwhile when it opens the line. "unplug" closes both sides, which the program sees as a
// hang-up, and removes the link; "replug" makes a new pseudo-terminal (its device name may
// differ) and links it under the same name, as a USB adapter pulled and put back would be.
//
// The link is made only where nothing stands or where an earlier run's link was left behind:
// one that leads nowhere, or to a pseudo-terminal that no process has open. Anything else,
// a real device or a line another program holds, is left alone, and Open says why.
//
// Commands (unit_command.h) come one a line from standard input and from the control FIFO; each
// event is logged as one line. Between events the simulator sleeps in ppoll.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <random>
#include <string>

#include "text/result.h"
#include "tools/unitsim/unit_command.h"
#include "tools/unitsim/unit_memory.h"

namespace kalmir::unitsim {

struct TSimOptions {
  std::string LinkName;     // symbolic link to the line's device; empty for none
  std::string ControlPath;  // a FIFO, made when missing; empty for none
  std::string LogPath;      // appended to; empty for standard error
  std::string CallsPath;    // calls to store at start, oldest first
  bool Samples = false;     // store a few built-in calls at start
  bool Demo = false;        // a new call every 20 to 40 seconds
  bool ReadStdin = true;
};

class TUnitSimulator {
 public:
  static constexpr int64_t kCharTime = 520'833;  // ns: 10 bits at 19,200 baud

  explicit TUnitSimulator(TSimOptions options);
  ~TUnitSimulator();
  TUnitSimulator(const TUnitSimulator&) = delete;
  TUnitSimulator& operator=(const TUnitSimulator&) = delete;

  // Makes the line, the link and the control FIFO and loads the start calls; the error says
  // which of them cannot be set up, and why.
  text::TStatus Open();
  // Serves the line and the commands until quit or SIGINT, SIGTERM, SIGHUP.
  void Run();

  const std::string& DeviceName() const { return Device; }

 private:
  struct TSource {
    int Fd = -1;
    std::string Partial;
  };

  // A byte for the line; Delay is the wait before it on top of the character time of the
  // byte before.
  struct TLineByte {
    uint8_t Byte;
    int64_t Delay;
  };

  void Log(const std::string& text);
  void Execute(const TUnitCommand& command);
  bool ReadCommands(TSource& source);
  void ReadLine();
  void StartAnswer();
  // Appends to what the line is to send; SendDue sends what is due.
  void Queue(const uint8_t* bytes, size_t count, int64_t delay = 0);
  void SendDue(int64_t now);
  void StartFlood(int seconds);
  void StopFlood(const char* how);
  text::TStatus MakeLine();
  text::TStatus MakeLink();
  void RemoveLink();
  void Unplug();
  void Replug();
  void AddDemoCall();
  text::TStatus LoadCalls();

  TSimOptions Options;
  TUnitMemory Memory;
  std::mt19937 Random;
  FILE* LogFile = stderr;
  std::string Device;
  int Master = -1;
  int SlaveKeep = -1;
  bool LinkMade = false;
  bool FifoMade = false;
  TSource Stdin, Control;
  int ControlWriter = -1;
  sigset_t WaitMask;

  std::deque<TLineByte> Pending;
  int64_t NextSendAt = 0;
  bool AnswerInFlight = false;
  int64_t AnswerStarted = 0;
  int AnswerImageBytes = 0;
  int Drained = 0;
  int64_t LastIgnoredAt = INT64_MIN / 2;

  bool Silent = false;
  bool NextBadSum = false;
  int NextStopAfter = -1;
  int NextNoise = 0;
  int64_t SlowGap = 0;  // ns between image bytes; 0: the line rate
  bool Flooding = false;
  int64_t FloodLeft = 0, FloodSent = 0, FloodSignals = 0;
  int64_t NextDemoAt = 0;
  bool QuitAsked = false;
};

}  // namespace kalmir::unitsim
