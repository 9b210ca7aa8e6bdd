// The NCID feed: a TCP server that speaks the server side of the NCID client protocol (API 1.0,
// Feature Set 1), so that existing NCID clients show each new call.
//
// On connect a client gets, each line ending in CR LF:
//   200 Server: kalmir <version>
//   210 API 1.0 Feature Set 1
//   CIDLOG: ...                    the last call log lines the owner hands over, oldest first
//   250 End of call log            (252 Call log empty; 251 Call log not sent when the number
//                                   of lines is 0 or no call log is given)
//   300 End of connection startup
// and from then on a CID: line for each new call (Broadcast).
//
// From clients: an empty line (a keepalive) and any line of an unknown type are ignored. A MSG:
// line is relayed to every client, the sender too, as the server's own MSG: line: its control
// characters (C0, DEL and the C1 ones written in UTF-8) are taken out, the "###" that opens the
// line's information part becomes "***", and a message without one gets an information part
// with the date, the time and the line label, the fields it has no value for as the protocol's
// placeholders (NONAME, NONMBR, NOLINE for the default line "-", NOTYPE). Lines longer than
// 1 KiB are dropped whole.
//
// A client never holds the program or the other clients up, nor costs more than a bounded
// amount of memory. Sockets are non-blocking; each client's pending output, beyond what the
// kernel took, is at most MaxOutput bytes, and its buffer's room is given back as it drains; a
// client that goes over the bound is dropped and logged. The start-up call log is streamed:
// the buffer is refilled in slices from the log as the socket drains, so a log of any length
// fits. The log lines are taken once per connect and shared by the clients that connect before
// the next call. A new call makes that copy old: a client still in its start-up then takes the
// rest of it into its own buffer, which counts against the bound, so no old copy outlives the
// call (a client that cannot take it is dropped, and connects again to a fresh log). Calls
// broadcast during a start-up follow its 300 line.
//
// A client whose address the Allow rules leave out is closed at once, before a byte is sent
// (the first such is logged). A client beyond MaxClients gets one MSG: line saying the server
// is full and is closed.
// MaxClients is also held to what the process's open-file limit leaves room for
// (platform/process/listen_limits.h), logged once at Start when that is fewer. When the process
// runs out of descriptors anyway the listener rests for a second (logged) instead of waking the
// loop again and again for a connection it cannot take. A CR or LF inside a line from the owner
// becomes a space, so no line can pass for two.
//
// Each client that connects, leaves or is refused is logged on a line of its own only when the
// owner asks for it (SetLogEachClient, the service's --verbose); otherwise they are counted, and
// the counts logged on one line at most once per CountPeriod, after a period that had any, with
// no timer while nothing happens. A client the server drops is always logged.
//
// Single-threaded: everything runs from handlers of the TEventLoop given at construction, which
// must outlive the server. The log callback gets one line per event, without a line end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outlets/outlet_call.h"
#include "outlets/outlet_config.h"
#include "platform/process/event_loop.h"
#include "platform/process/listen_limits.h"
#include "text/result.h"

namespace kalmir {

struct TNcidServerOptions {
  TListenAddress Address{"127.0.0.1", 3333};  // port 0: any free port (see Port())
  std::string Version;                        // shown in the 200 line
  std::string Line = "-";                     // line label in the server's own MSG: lines
  std::size_t MaxClients = 64;
  std::size_t CallLogLines = 500;
  std::size_t MaxOutput = 256 * 1024;
  std::vector<TAddressRule> Allow;  // who may connect; empty: everyone who reaches Address
  // How often the connection counts are logged at most; shorter only in tests.
  std::chrono::milliseconds CountPeriod = std::chrono::minutes(1);
};

// The CID: line of a new call, without line end.
std::string NcidCallLine(const TOutletCall& call);

class TNcidServer {
 public:
  // The last at most maxLines call log lines as CIDLOG: lines, oldest first, without line ends.
  using TCallLog = std::function<std::vector<std::string>(std::size_t maxLines)>;
  using TLog = std::function<void(std::string_view line)>;

  TNcidServer(platform::TEventLoop& loop, TNcidServerOptions options, TCallLog callLog, TLog log);
  ~TNcidServer();
  TNcidServer(const TNcidServer&) = delete;
  TNcidServer& operator=(const TNcidServer&) = delete;

  // Opens the listening socket; the error names the address and the reason.
  text::TStatus Start();

  // Sends line (a CID: line, without line end) to every client; a client still in its start-up
  // gets it right after the 300 line.
  void Broadcast(std::string_view line);
  // A new call: its CID: line (NcidCallLine) to every client, or, for a late call, which is
  // no news, only CallLogChanged.
  void NewCall(const TOutletCall& call);
  // The call log grew without a call to broadcast (calls taken late): the next client to
  // connect reads it afresh.
  void CallLogChanged() { Snapshot_.reset(); }
  // A new line label and length of the start-up log (kalmir.conf read again): the clients
  // connected stay, those that connect from now on read the log afresh.
  void Adjust(std::string line, std::size_t callLogLines);

  // The port listened on (the one the kernel chose when the options said 0); 0 before Start.
  uint16_t Port() const { return Port_; }
  std::size_t ClientCount() const { return Clients_.size(); }

  // MaxClients as served: the option, or fewer when the open-file limit leaves less room.
  std::size_t MaxClients() const { return Options_.MaxClients; }

  // A line for each client that connects, leaves or is refused, instead of the counts.
  void SetLogEachClient(bool each) { LogEachClient_ = each; }

  // Called with each MSG: line a client sends, as relayed; may be empty.
  std::function<void(std::string_view line)> OnClientMessage;

 private:
  struct TClient;
  struct TLogCopy {
    std::vector<std::string> Lines;
    std::vector<std::size_t> Ends;  // bytes on the wire of the lines up to and with each one
  };
  using TSnapshot = std::shared_ptr<const TLogCopy>;
  // How a client's connection ended: by its side (counted), or by the server (always logged).
  enum class TEnd { Left, Dropped };

  void Accept();
  void Refuse(int fd, const std::string& peer);
  void OnClientEvent(uint64_t id, short revents);
  void ReadFrom(uint64_t id, TClient& client);
  void HandleLine(std::string_view line);
  // Appends to the client's buffer and sends what the socket takes; false when the client had
  // to go (the caller then drops it).
  bool Queue(TClient& client, std::string_view text);
  bool Flush(TClient& client);
  // The next slice of the start-up log, or with whole all the rest of it.
  void Refill(TClient& client, bool whole = false);
  // Takes the rest of the start-up log into the client's own buffer; false when it will not
  // fit the bound.
  bool TakeRestOfLog(TClient& client);
  void SendToAll(std::string_view line);
  void Drop(uint64_t id, const std::string& why, TEnd end = TEnd::Dropped);
  // A client's connect, end or refusal: logged when each is, counted otherwise.
  void Tell(std::size_t& count, const std::string& line);
  void LogCounts();
  TSnapshot Snapshot();
  std::string OwnMessage(std::string_view text) const;

  platform::TEventLoop& Loop_;
  TNcidServerOptions Options_;
  TCallLog CallLog_;
  TLog Log_;
  int ListenFd_ = -1;
  uint16_t Port_ = 0;
  platform::TEventLoop::THandle ListenWatch_ = 0;
  platform::TAcceptRest Rest_;
  std::unique_ptr<platform::TDescriptorClaim> Claim_;
  uint64_t NextId_ = 1;
  bool RefusalLogged_ = false;  // a client outside ncid_allow was refused and told
  std::map<uint64_t, std::unique_ptr<TClient>> Clients_;
  TSnapshot Snapshot_;
  bool LogEachClient_ = false;
  std::size_t Connected_ = 0, Left_ = 0, Refused_ = 0;  // since the last count line
  platform::TEventLoop::THandle CountTimer_ = 0;
};

}  // namespace kalmir
