// The on-call hook: a program of the user's run for each new call.
//
// The program is started directly, never through a shell: argv[0] is its path and there are no
// other arguments. Its environment is the owner's plus
//   KALMIR_NUMBER  KALMIR_CATEGORY  KALMIR_DATE  KALMIR_TIME  KALMIR_NAME  KALMIR_LINE
// (the caller's UTF-8 text, unchanged; a NUL byte, which an environment cannot hold, is left
// out), KALMIR_DATETIME (the date and time as ISO 8601 local time, the JSON's "datetime";
// empty for a date that is no calendar day) and KALMIR_LATE (1 for a call made while nobody
// listened, 0 for one just announced; whatever the owner's environment holds under these names is
// replaced), and its standard input carries the call's JSON, then end of file. Its standard output
// goes to /dev/null; its standard error is kept, the first StderrLimit bytes of it, and logged when
// it ends, with its exit status. Text that callers control (a phone book comment) thus only ever
// travels as data in the environment and on standard input.
//
// Nothing here waits. The input is written as the hook takes it; a hook that never reads it, or
// exits first, costs nothing (no SIGPIPE: the input is a socket written with MSG_NOSIGNAL). The
// hook runs in a process group of its own, which gets SIGKILL once TimeLimit has passed. It is
// reaped through a pidfd; on a kernel without pidfd_open, through SIGCHLD and a self-pipe.
// At most MaxRunning hooks run at once; further calls wait in order, up to MaxWaiting of them
// (room for two full memories of the unit, so a fetch that brings all of them loses none), and a
// call beyond that goes without its hook. Those are logged together: one line when the loop's
// turn that handed them over is done (a fetch hands over all its calls in one turn), with their
// count and the first and last number. A program that is missing or
// cannot be executed is logged once, not per call, until it can be run again.
//
// Single-threaded, on the TEventLoop given at construction, which must outlive the object.
// Destroying it kills the hooks still running and reaps them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "outlets/outlet_call.h"
#include "platform/process/event_loop.h"

namespace kalmir {

struct THookCall {
  std::string Number;
  std::string Category;
  std::string Date;
  std::string Time;
  std::string Name;
  std::string Line;
  std::string Json;      // on standard input
  bool Late = false;     // made while nobody listened (KALMIR_LATE)
  std::string DateTime;  // KALMIR_DATETIME
};

// What the hook of a new call is given: its fields, comment and line label in UTF-8, the
// datetime of its JSON (empty where that is null) and the JSON itself.
THookCall HookCallOf(const TOutletCall& call);

struct TCallHookOptions {
  std::string Program;  // absolute path
  std::chrono::milliseconds TimeLimit{30000};
  std::size_t MaxRunning = 8;
  std::size_t MaxWaiting = 200;
  std::size_t StderrLimit = 4096;
  // Reaps through SIGCHLD even where pidfd_open works, so that path can be tested.
  bool ForceSigchld = false;
};

class TCallHook {
 public:
  using TLog = std::function<void(std::string_view line)>;

  TCallHook(platform::TEventLoop& loop, TCallHookOptions options, TLog log);
  ~TCallHook();
  TCallHook(const TCallHook&) = delete;
  TCallHook& operator=(const TCallHook&) = delete;

  void Run(THookCall call);
  // A new call: the hook is run with HookCallOf(call).
  void NewCall(const TOutletCall& call) { Run(HookCallOf(call)); }

  std::size_t Running() const { return Runs_.size(); }
  std::size_t Waiting() const { return Waiting_.size(); }

 private:
  struct TRun;

  void Spawn(THookCall call);
  bool Runnable();
  void WriteInput(TRun& run);
  void ReadErrors(TRun& run);
  void Reap(pid_t pid);
  void ReapAny();
  void Finish(TRun& run, int status);
  void CloseInput(TRun& run);
  void Dropped(const THookCall& call);
  void ReportDropped();

  platform::TEventLoop& Loop_;
  TCallHookOptions Options_;
  TLog Log_;
  bool UseSigchld_ = false;
  platform::TEventLoop::THandle SigchldWatch_ = 0;
  bool MissingReported_ = false;
  std::map<pid_t, std::unique_ptr<TRun>> Runs_;
  std::deque<THookCall> Waiting_;
  // The calls gone without their hook in this turn of the loop, told when it is over.
  std::size_t DroppedCount_ = 0;
  std::string DroppedFirst_, DroppedLast_;
  std::size_t DroppedRunning_ = 0, DroppedWaiting_ = 0;
  platform::TEventLoop::THandle DroppedTimer_ = 0;
};

}  // namespace kalmir
