// The outlets of the terminal program (outlets/calls/call_outlets.h). They run in whichever
// process owns the unit's port: here, when no service runs in the folder; a viewer beside a
// service never has them, the service feeds them then, nor does a folder with no unit
// (kalmir.conf: unit = none), where no call is new.
//
//   - kalmir.conf of the data folder is read at start-up. A bad value, or a file or on_call
//     program someone else may change, is said in a box (the file's one line of error) and
//     leaves the outlets off for the run; the program goes on. A warning (a password file
//     others may read) goes to the outlets' log.
//     No file, or one that turns nothing on: nothing here does anything at all.
//   - They start when the program first holds the unit's port: at start-up, or later, when the
//     port opens after the settings dialog. A second copy whose port another copy holds never
//     starts them, so the NCID feed's address and the broker's status stay the first copy's.
//     Once started they run to the end, also while the line is away.
//   - They listen to the program's call feed: each call appended to the log goes to them with
//     the comment of the phone book in memory, as the call log window shows it; the NCID feed's
//     start-up log takes its comments from the same book.
//   - The NCID feed's failure to listen is said in a box when they start; the others run.
//   - Their own lines never reach the screen: they go to kalmir-outlets.log in the data folder
//     (app/outlet_log_file.h).
//   - The web page (web/site/web_page.h), when kalmir.conf sets http, starts with them: the
//     calls, the phone book and the status of this program; its "Fetch now" asks for a fetch
//     as F4 does. An address it cannot listen on is said in a box, as a bad kalmir.conf is,
//     and the page stays off; the rest run.
//   - Stop ends them: at quit and at an end from outside, giving a broker that does not answer
//     at most two seconds to hear "offline".
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/outlet_log_file.h"
#include "models/calllog/call_feed.h"
#include "outlets/calls/call_outlets.h"
#include "outlets/calls/call_texts.h"
#include "outlets/outlet_config.h"
#include "platform/process/event_loop.h"
#include "web/site/web_page.h"

namespace kalmir {

class TTerminalOutlets : public TCallListener {
 public:
  // callLog: the data folder's call log; commentFor: the phone book comment (cp866) of a
  // number, as the call log window shows it.
  TTerminalOutlets(platform::TEventLoop& loop, std::string callLog, TCommentLookup commentFor);
  ~TTerminalOutlets() override;
  TTerminalOutlets(const TTerminalOutlets&) = delete;
  TTerminalOutlets& operator=(const TTerminalOutlets&) = delete;

  // Starts them if they are to run and the program holds the port now; costs nothing
  // otherwise, so it is called at start-up and on every idle pass.
  void StartWhenPortHeld();
  // Where the page finds the data files: the run's call log and its phone book as named now.
  void SetPageFiles(std::string callLog, std::function<TBookFileName()> book) {
    CallLogPath_ = std::move(callLog);
    Book_ = std::move(book);
  }
  // How the page asks for a fetch (F4); none: the page offers none.
  void SetFetch(std::function<void()> askFetch) { AskFetch_ = std::move(askFetch); }
  // Passed on while they run.
  void DownloadEnded(const TCallBatch& batch) override;
  // The orderly end; nothing runs afterwards.
  void Stop();

  // Null until they started, and again after Stop.
  TCallOutlets* Running() { return Outlets_.get(); }

 private:
  platform::TEventLoop& Loop_;
  std::string CallLog_;  // the data folder's, for the NCID feed's start-up log
  TCommentLookup CommentFor_;
  // What kalmir.conf turns on, until they start; none when it turns nothing on or is bad.
  std::optional<TOutletConfig> Pending_;
  std::unique_ptr<TCallOutlets> Outlets_;
  std::unique_ptr<TWebPage> Page_;
  std::function<void()> AskFetch_;
  std::string CallLogPath_ = "KALMIR.OPS";
  std::function<TBookFileName()> Book_;
  void StartPage(const TOutletConfig& config);
  TOutletLogFile Log_;
};

}  // namespace kalmir
