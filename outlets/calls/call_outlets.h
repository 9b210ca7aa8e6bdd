// The outlets as the owner of the unit's port runs them (kalmir serve, or the terminal program
// when no service runs in its folder): kalmir.conf of the data folder, the outlets it turns on
// made on the owner's event loop with the NCID feed's start-up log read from the end of
// KALMIR.OPS, a listener of the owner's call feed (models/calllog/call_feed.h) that hands each
// call of a download over, named and marked late or live, and an end that gives the broker a
// bounded time to hear "offline".
//
//   TConfigRead read = ReadDataFolderConfig();          // the owner says what is wrong
//   TCallOutlets outlets(loop, *read, version, folder.CallLog, commentFor, log);
//   if (auto started = outlets.Start(); !started) ...;  // the NCID feed could not listen
//   feed.Listen(outlets);                               // the calls once they are in the file
//   outlets.Apply(newConfig);                           // kalmir.conf read again (outlets.h)
//   outlets.Stop(grace);                                // runs the loop itself, then all gone
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/calllog/call_feed.h"
#include "outlets/calls/call_texts.h"
#include "outlets/outlet_config.h"
#include "outlets/outlets.h"
#include "platform/process/event_loop.h"
#include "text/result.h"

namespace kalmir {

// kalmir.conf of the current folder (the data folder), named in errors by its full path.
TConfigRead ReadDataFolderConfig();

class TCallOutlets : public TCallListener {
 public:
  // callLog is the path of the call log the start-up log is read from (the data folder's);
  // commentFor gives the phone book comment (cp866) of a number, for the start-up log; log
  // takes the outlets' own lines (a client dropped, the broker lost and back, a hook's end).
  TCallOutlets(platform::TEventLoop& loop, const TOutletConfig& config, std::string version,
               std::string callLog, TCommentLookup commentFor, TOutlets::TLog log);
  ~TCallOutlets();
  // The outlets hold on to this object (the NCID feed's start-up log asks it for the line).
  TCallOutlets(const TCallOutlets&) = delete;
  TCallOutlets& operator=(const TCallOutlets&) = delete;

  // What TOutlets::Start says: the NCID feed's failure to listen; the rest run regardless.
  text::TStatus Start();
  // Each call of the download, oldest first, told on today's date; nothing for a failed
  // append.
  void DownloadEnded(const TCallBatch& batch) override;
  // What TOutlets::Apply does; the calls from now on carry the new line label.
  text::TStatus Apply(const TOutletConfig& config);
  // The orderly end: runs the loop until MQTT has said "offline" and disconnected, or grace
  // has passed, then ends every outlet (hooks still running are killed). Calls after it are
  // dropped.
  void Stop(std::chrono::milliseconds grace);

  // Null after Stop.
  TOutlets* Outlets() { return Outlets_.get(); }

 private:
  platform::TEventLoop& Loop_;
  std::string Line_;
  std::string CallLog_;
  std::unique_ptr<TOutlets> Outlets_;
};

}  // namespace kalmir
