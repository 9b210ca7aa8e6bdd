/*
 * Serves HTTP and HTTPS through libmicrohttpd inside the program's own event loop, with no thread
 * of its own. The loop watches the library's epoll descriptor and a timer, and both lead to Run,
 * which lets the library call back into TCallbacks. A request gathers in a TExchange, goes to the
 * site once, and is answered through TReply, at once or later; until then its connection is
 * suspended. An event stream works alike: it sleeps while its queue is empty and Send wakes it.
 * Replies and streams kept by the site may outlive request and server, so they check for both
 * before acting.
 */
#include "web/http/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "web/http/http_parts.h"

namespace kalmir {

namespace {

constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";
// Smaller bodies gain nothing from gzip but its header.
constexpr std::size_t kMinGzip = 256;
// The library's buffer for an event stream's text between the queue and the socket.
constexpr std::size_t kStreamBlock = 16 * 1024;
// A drained event queue keeps this much room for the next events; more is given back.
constexpr std::size_t kKeptQueueRoom = 4096;

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// casts matter since tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The first match wins. The pointer leads into headers and holds only while that list is left
// alone.
const std::string* HeaderOf(const TWebHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return &value;
  }
  return nullptr;
}

// Headers that belong to the transport: the library writes them, a site's copy would lie.
bool TransportHeader(std::string_view name) {
  return SameName(name, "Content-Length") || SameName(name, "Transfer-Encoding") ||
         SameName(name, "Content-Encoding") || SameName(name, "Date") || SameName(name, "Server") ||
         SameName(name, "Vary");
}

void AddSecurityHeaders(MHD_Response* response) {
  MHD_add_response_header(response, "Content-Security-Policy", kContentSecurityPolicy);
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "same-origin");
}

// A null address or a family other than IPv4 and IPv6 gives an empty string.
std::string NumericAddress(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return {};
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

std::string AddressText(const std::string& host, uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int ConnectionFd(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info == nullptr ? -1 : info->connect_fd;
}

}  // namespace

// One request on a connection, from its first line to its answer; the library holds it in
// the request's context and ends it when the request is done.
struct TWebServer::TExchange {
  // Points to the cell in which the server keeps its own address. The destructor sets the cell to
  // null and then lets go of it, so users must check both the lock and the pointer inside.
  std::weak_ptr<TWebServer*> Server;
  MHD_Connection* Connection = nullptr;
  std::string RawUri;
  std::string Method;
  std::string Body;
  std::string AcceptEncoding;
  std::string IfNoneMatch;
  bool Started = false;
  // Once set, further body bytes are dropped and the site does not see the request.
  bool TooLarge = false;
  bool Handled = false;
  // Set by OnRequest when the site has not answered yet, and cleared by TReply just before it
  // resumes the connection.
  bool Suspended = false;
  // Filled by Respond and taken by OnRequest, which leaves an empty response in place as a mark.
  // Answer and Stream exclude each other: each way of replying gives up when it finds the other's
  // result.
  std::optional<TWebResponse> Answer;
  std::shared_ptr<TStreamState> Stream;
  TWebHeaders StreamHeaders;
};

struct TWebServer::TStreamState {
  TWebServer* Server = nullptr;  // null once the connection is done or the server gone
  MHD_Connection* Connection = nullptr;
  // Text waiting to be sent starts at Head, so the pending amount is Queue.size() - Head, and Head
  // never passes the size.
  std::string Queue;
  std::size_t Head = 0;  // bytes of Queue already handed to the library
  bool Closed = false;
  bool Broken = false;  // ended by a fault (peer gone, queue over its bound): no last chunk
  // True while the connection sleeps on an empty queue. Whoever clears it must also resume the
  // connection, or the stream stays silent.
  bool Suspended = false;
  platform::TEventLoop::THandle PeerWatch = 0;
};

using TExchangeHolder = std::shared_ptr<TWebServer::TExchange>;
using TStreamHolder = std::shared_ptr<TWebServer::TStreamState>;

// The site's handle on a stream. It shares the state with the exchange and with the library's
// reader, so it stays usable after the connection ends: Open then says false, and Send and Close
// do nothing. A null state makes a stream that was never open.
class TStream final : public TEventStream {
 public:
  explicit TStream(TStreamHolder state) : State_(std::move(state)) {}

  void Send(std::string_view eventText) override {
    if (!Open()) return;
    TWebServer& server = *State_->Server;
    const std::size_t pending = State_->Queue.size() - State_->Head;
    // Only unsent bytes count. With a bound of 100, a queue of 90 with Head at 40 has 50 pending:
    // 50 more bytes fit, 51 close the stream.
    if (pending + eventText.size() > server.Config_.MaxEventQueue) {
      server.Log_("web: an event stream closed, its client does not read");
      // Broken must be set before Close, which may wake the reader, and the reader picks the kind
      // of ending by it.
      State_->Broken = true;
      Close();
      return;
    }
    // Bytes already handed over are cut off here, so a client that reads slowly but steadily does
    // not make the queue grow without end.
    if (State_->Head > 0) {
      State_->Queue.erase(0, State_->Head);
      State_->Head = 0;
    }
    State_->Queue.append(eventText);
    if (State_->Suspended) {
      // The flag goes down before the resume, so a second Send before the library runs only adds
      // text.
      State_->Suspended = false;
      server.Resume(State_->Connection);
    }
  }

  bool Open() const override { return State_ && State_->Server != nullptr && !State_->Closed; }

  void Close() override { Shut(State_); }

  // Ends a stream from either side: the site's Close, a full queue, a peer that hung up, or the
  // server's destructor. Only the first call has an effect. The state stays in Streams_ until
  // Detach removes it.
  static void Shut(const TStreamHolder& state) {
    if (!state || state->Closed || state->Server == nullptr) return;
    state->Closed = true;
    TWebServer& server = *state->Server;
    // The watch goes first, as a closed stream has no more use for the peer's hang-up. The watch's
    // own handler also comes through here, so it may be removed while it runs.
    if (state->PeerWatch) {
      server.Loop_.Unwatch(state->PeerWatch);
      state->PeerWatch = 0;
    }
    // The library ends the answer when it next asks the stream for text.
    if (state->Suspended) {
      state->Suspended = false;
      server.Resume(state->Connection);
    }
  }

 private:
  TStreamHolder State_;
};

// One answer to one request. It holds the exchange weakly, so a reply the site keeps for long does
// not keep a finished request alive. Answered_ lets only the first Respond or StartEventStream
// count.
class TReply final : public TWebReply {
 public:
  explicit TReply(std::weak_ptr<TWebServer::TExchange> exchange) : Exchange_(std::move(exchange)) {}
  ~TReply() override {
    // A reply dropped unanswered would leave its client waiting on a suspended connection, so the
    // last owner's release sends a 500.
    if (!Answered_) {
      TWebResponse failure;
      failure.Status = 500;
      failure.ContentType = "text/plain; charset=utf-8";
      failure.Body = "500 Internal Server Error\n";
      Respond(std::move(failure));
    }
  }

  void Respond(TWebResponse response) override {
    if (Answered_) return;
    Answered_ = true;
    const auto exchange = Exchange_.lock();
    // The request may have ended in the meantime, for instance because the client left; the answer
    // is then dropped without a word.
    if (!exchange || exchange->Stream || exchange->Answer) return;
    exchange->Answer = std::move(response);
    Wake(*exchange);
  }

  std::shared_ptr<TEventStream> StartEventStream(TWebHeaders headers) override {
    const auto exchange = Answered_ ? nullptr : Exchange_.lock();
    // Set even when no stream can be opened, so the destructor does not add a 500 of its own.
    Answered_ = true;
    const auto self = exchange ? exchange->Server.lock() : nullptr;
    if (!exchange || !self || !*self || exchange->Answer) {
      // The caller always gets a stream object and need not check for null; this one reports
      // itself as not open.
      return std::make_shared<TStream>(nullptr);
    }
    auto state = std::make_shared<TWebServer::TStreamState>();
    state->Server = *self;
    state->Connection = exchange->Connection;
    exchange->Stream = state;
    exchange->StreamHeaders = std::move(headers);
    (*self)->Streams_.insert(state);
    Wake(*exchange);
    return std::make_shared<TStream>(std::move(state));
  }

 private:
  // While the site's Handle still runs, Suspended is false and nothing is done here, since
  // OnRequest looks for the answer as soon as Handle returns. For a later answer the resume makes
  // the library call OnRequest again, which then finds it.
  static void Wake(TWebServer::TExchange& exchange) {
    if (!exchange.Suspended) return;
    exchange.Suspended = false;
    if (const auto self = exchange.Server.lock(); self && *self) {
      (*self)->Resume(exchange.Connection);
    }
  }

  std::weak_ptr<TWebServer::TExchange> Exchange_;
  bool Answered_ = false;
};

// The library's callbacks, C functions that find the server in their closure.
struct TCallbacks {
  // The library keeps a plain pointer, so the shared holder itself lives on the heap until
  // OnCompleted deletes it. The URI is copied here because OnRequest's url argument comes without
  // the query string.
  static void* OnUri(void*, const char* uri, MHD_Connection*) {
    auto* holder = new TExchangeHolder(std::make_shared<TWebServer::TExchange>());
    (*holder)->RawUri = uri != nullptr ? uri : "";
    return holder;
  }

  static void OnLog(void* closure, const char* format, va_list arguments) {
    auto& server = *static_cast<TWebServer*>(closure);
    // Only what the library says during Start is kept, to explain a refusal; its later messages
    // are dropped.
    if (!server.Starting_) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '.')) line.pop_back();
    // Several messages join into one line, as in \"first; second\", after their trailing dots and
    // newlines are cut.
    if (!server.StartMessage_.empty()) server.StartMessage_ += "; ";
    server.StartMessage_ += line;
  }

  // Beyond the limit a client is closed at once: the library's own limit would leave it
  // waiting in the listen queue for a place, unanswered.
  static MHD_Result OnAccept(void* closure, const sockaddr*, socklen_t) {
    auto& server = *static_cast<TWebServer*>(closure);
    // Connections_ counts the connections that are open already: with MaxClients at 10, the tenth
    // client sees 9 and enters, and the eleventh sees 10 and is refused.
    if (server.Connections_ < server.Config_.MaxClients) return MHD_YES;
    if (!server.RefusalLogged_) {
      server.RefusalLogged_ = true;
      server.Log_("web: a client refused, " + std::to_string(server.Config_.MaxClients) +
                  " connections (http_max_clients) are open (said once)");
    }
    return MHD_NO;
  }

  static void OnConnection(void* closure, MHD_Connection* connection, void**,
                           MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<TWebServer*>(closure);
    // OnConnection keeps the count that OnAccept compares with the limit.
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      if (server.Connections_ > 0) --server.Connections_;
      return;
    }
    ++server.Connections_;
    const int fd = ConnectionFd(connection);
    if (fd < 0) return;
    const TWebServerConfig& config = server.Config_;
    const int on = 1;
    const int idle = static_cast<int>(config.KeepAliveIdle.count());
    const int interval = static_cast<int>(config.KeepAliveInterval.count());
    const int probes = config.KeepAliveProbes;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // Keep-alive probes wait while data is unacknowledged; this bounds that wait alike.
    const unsigned userTimeout = static_cast<unsigned>((idle + interval * probes) * 1000);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
  }

  // The library calls this when a request is over, whether answered or cut off. Server-side traces
  // of the connection must go now, because its pointer may be freed and reused afterwards.
  static void OnCompleted(void* closure, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode) {
    auto& server = *static_cast<TWebServer*>(closure);
    auto* holder = static_cast<TExchangeHolder*>(*context);
    *context = nullptr;
    if (holder == nullptr) return;
    server.Suspended_.erase(connection);
    // The site may still hold the stream; detaching it makes later calls on it harmless to a
    // connection that is gone.
    if (const auto& stream = (*holder)->Stream) server.Detach(stream);
    delete holder;
  }

  // The library asks here for the next piece of a stream. It gets queued text, an end mark, or 0
  // after the connection was suspended. A 0 without the suspend would make the library ask again
  // and again.
  static ssize_t ReadStream(void* closure, uint64_t, char* buffer, size_t max) {
    const TStreamHolder& state = *static_cast<TStreamHolder*>(closure);
    if (state->Closed || state->Server == nullptr) {
      // An ordinary close finishes the chunked body properly; a broken stream ends with an error,
      // so a client can tell that it was cut.
      return state->Broken ? MHD_CONTENT_READER_END_WITH_ERROR : MHD_CONTENT_READER_END_OF_STREAM;
    }
    const std::size_t pending = state->Queue.size() - state->Head;
    if (pending == 0) {
      state->Queue.clear();
      state->Head = 0;
      // clear keeps the memory, so after a burst the string is swapped for a new one; many idle
      // streams would otherwise each hold their largest size.
      if (state->Queue.capacity() > kKeptQueueRoom) std::string().swap(state->Queue);
      // Nothing to say: the connection sleeps until Send resumes it.
      state->Suspended = true;
      state->Server->Suspend(state->Connection);
      return 0;
    }
    const std::size_t n = std::min(pending, max);
    std::memcpy(buffer, state->Queue.data() + state->Head, n);
    // Head moves instead of the text, which avoids shifting the queue for every block. With 40000
    // bytes pending and max at 16384, three calls hand over 16384, 16384 and 7232.
    state->Head += n;
    return static_cast<ssize_t>(n);
  }

  static void FreeStream(void* closure) { delete static_cast<TStreamHolder*>(closure); }

  // Called several times for one request: first with the headers alone, then for each piece of
  // body, then with a size of zero once the body is complete, and again after every resume. The
  // flags in TExchange tell these calls apart. MHD_NO closes the connection.
  static MHD_Result OnRequest(void* closure, MHD_Connection* connection, const char* url,
                              const char* method, const char*, const char* upload,
                              size_t* uploadSize, void** context) {
    auto& server = *static_cast<TWebServer*>(closure);
    if (*context == nullptr) *context = OnUri(nullptr, url, connection);
    // A copy of the shared pointer, so the exchange lives at least as long as this call.
    const TExchangeHolder exchange = *static_cast<TExchangeHolder*>(*context);
    TWebServer::TExchange& ex = *exchange;
    if (server.ShuttingDown_) return MHD_NO;
    if (!ex.Started) {
      ex.Started = true;
      ex.Server = server.Self_;
      ex.Connection = connection;
      ex.Method = method != nullptr ? method : "";
      const char* length =
          MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // A body that announces itself as too large is refused before it is sent: with MaxBody at
      // 1000, a Content-Length of 1001 gets 413 at once. A length that is no number or overflows
      // is treated alike. Chunked bodies have no length and are caught by the count below.
      if (length != nullptr) {
        errno = 0;
        char* end = nullptr;
        const unsigned long long declared = std::strtoull(length, &end, 10);
        if (errno != 0 || end == length || declared > server.Config_.MaxBody) {
          ex.TooLarge = true;
          return server.Queue(ex, TooLargeAnswer()) ? MHD_YES : MHD_NO;
        }
      }
      // No answer yet: the library must first deliver the body, even an empty one.
      return MHD_YES;
    }
    if (*uploadSize != 0) {
      if (!ex.TooLarge) {
        // The check comes before the append, so Body never holds more than MaxBody bytes.
        if (ex.Body.size() + *uploadSize > server.Config_.MaxBody) {
          ex.TooLarge = true;
          // Gives the memory back. The library takes no answer in the middle of an upload, so the
          // rest is read and dropped, and the 413 follows at the end.
          std::string().swap(ex.Body);
        } else {
          ex.Body.append(upload, *uploadSize);
        }
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    if (ex.TooLarge) return server.Queue(ex, TooLargeAnswer()) ? MHD_YES : MHD_NO;
    // A resumed connection comes through here again, and the site must not get the same request
    // twice.
    if (!ex.Handled) {
      ex.Handled = true;
      server.Handle(exchange);
    }
    if (ex.Stream) return server.QueueStream(ex) ? MHD_YES : MHD_NO;
    if (ex.Answer) {
      TWebResponse answer = std::move(*ex.Answer);
      ex.Answer.reset();
      ex.Answer.emplace();  // answered: a late Respond finds it taken
      return server.Queue(ex, std::move(answer)) ? MHD_YES : MHD_NO;
    }
    // The site kept the reply for later. Without the suspend the library would keep calling for an
    // answer; the flag tells TReply that a resume is due.
    ex.Suspended = true;
    server.Suspend(connection);
    return MHD_YES;
  }

  static TWebResponse TooLargeAnswer() {
    TWebResponse answer;
    answer.Status = 413;
    answer.ContentType = "text/plain; charset=utf-8";
    answer.Body = "413 Content Too Large\n";
    // Part of the body may be unread, and on a kept connection it would be taken for the next
    // request.
    answer.Headers.emplace_back("Connection", "close");
    return answer;
  }
};

TWebServer::TWebServer(platform::TEventLoop& loop, TWebServerConfig config, TWebSite& site,
                       TLog log)
    : Loop_(loop),
      Config_(std::move(config)),
      Site_(site),
      Log_(std::move(log)),
      Self_(std::make_shared<TWebServer*>(this)) {}

TWebServer::~TWebServer() {
  // Stops Resume from arming a timer and OnRequest from taking new work while the library winds
  // down. Nulling the cell next cuts off replies that the site still holds.
  ShuttingDown_ = true;
  *Self_ = nullptr;
  for (const auto& stream : std::vector(Streams_.begin(), Streams_.end())) {
    stream->Broken = true;
    TStream::Shut(stream);
  }
  // The library must not be stopped with a connection suspended.
  for (MHD_Connection* connection : std::vector(Suspended_.begin(), Suspended_.end())) {
    MHD_resume_connection(connection);
  }
  Suspended_.clear();
  if (Daemon_ != nullptr) {
    // Resumed connections are taken back only in a run, so one run must come between the resumes
    // and the stop.
    MHD_run(Daemon_);
    MHD_stop_daemon(Daemon_);
  }
  // Streams whose requests the library did not complete are detached here. Detach erases from
  // Streams_, hence the walk over a copy.
  for (const auto& stream : std::vector(Streams_.begin(), Streams_.end())) Detach(stream);
  if (EpollWatch_) Loop_.Unwatch(EpollWatch_);
  if (Timer_) Loop_.Cancel(Timer_);
}

std::size_t TWebServer::StreamCount() const { return Streams_.size(); }

// Returns the port actually bound, which the listener reports. A failure leaves Daemon_ null, so
// Start may be called again.
text::TResult<uint16_t> TWebServer::Start() {
  const std::string where = AddressText(Config_.Host, Config_.Port);
  if (Daemon_ != nullptr) return text::TFormatError{"web: already serving on " + where};
  // Either half turns TLS on, so a configuration with only a certificate or only a key is an error
  // instead of plain HTTP.
  const bool tls = !Config_.TlsCertificate.empty() || !Config_.TlsKey.empty();
  if (tls && (Config_.TlsCertificate.empty() || Config_.TlsKey.empty())) {
    return text::TFormatError{"web: TLS needs both a certificate and its key"};
  }
  if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
    return text::TFormatError{"web: this libmicrohttpd is built without TLS"};
  }
  if (tls) {
    // The TLS layer writes to the socket on its own; a write to a client gone mid-answer must
    // not end the process.
    struct sigaction current {};
    // A handler the program has installed, or an ignore already in place, is left as it is.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      signal(SIGPIPE, SIG_IGN);
    }
  }
  auto listener = platform::ListenOnTcp(Config_.Host, Config_.Port, where, 64);
  if (!listener) return text::TFormatError{"web: " + listener.Error().Message};
  const int fd = listener->Fd;
  const bool v6 = listener->Ipv6;
  const uint16_t port = listener->Port;

  Claim_ = std::make_unique<platform::TDescriptorClaim>(Config_.MaxClients);
  // The number allowed is written back because OnAccept and the library's limit below both go by
  // it.
  Config_.MaxClients =
      platform::ClientsWithin(*Claim_, Config_.MaxClients, "web", "http_max_clients", Log_);

  // The library's connection limit is one above ours, so that there is room to accept the surplus
  // client and let OnAccept turn it away.
  std::vector<MHD_OptionItem> options = {
      // First, or the library's first words go to standard error.
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&TCallbacks::OnLog), this},
      {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(Config_.MaxClients + 1), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(Config_.RequestTimeout.count()),
       nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(Config_.MaxHeaderMemory), nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&TCallbacks::OnUri), this},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&TCallbacks::OnCompleted), this},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&TCallbacks::OnConnection), this},
  };
  if (tls) {
    // The library gets pointers, not copies made here; the strings belong to Config_, which lives
    // as long as the server.
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, Config_.TlsCertificate.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, Config_.TlsKey.data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  if (tls) flags |= MHD_USE_TLS;
  Starting_ = true;
  StartMessage_.clear();
  // The port argument is 0 because the socket passed in the options is already bound and
  // listening.
  Daemon_ = MHD_start_daemon(flags, 0, &TCallbacks::OnAccept, this, &TCallbacks::OnRequest, this,
                             MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  Starting_ = false;
  if (Daemon_ == nullptr) {
    // The library may have closed the socket on its way out, so it is closed here only if the
    // descriptor is still open.
    if (fcntl(fd, F_GETFD) != -1) close(fd);
    Claim_.reset();
    return text::TFormatError{
        "web: cannot serve on " + where + ": " +
        (StartMessage_.empty() ? std::string("the HTTP library refused to start") : StartMessage_)};
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(Daemon_, MHD_DAEMON_INFO_EPOLL_FD);
  EpollFd_ = info->epoll_fd;
  // One epoll descriptor stands for the listener and the connections, so a single watch is enough
  // to learn of work.
  EpollWatch_ = Loop_.Watch(info->epoll_fd, POLLIN, [this](short) { Run(); });
  Port_ = port;
  Log_("web: listening on " + std::string(tls ? "https://" : "http://") +
       AddressText(Config_.Host, Port_));
  // The library may need a time-out before any descriptor is ready.
  Rearm();
  return Port_;
}

// Drives the library; both the epoll watch and the timer end here. Callbacks, and through them the
// site, run inside MHD_run.
void TWebServer::Run() {
  if (Daemon_ == nullptr) return;
  Running_ = true;
  // Work the library has left for at once (a resumed connection, a batch of time-outs, the
  // epoll descriptor ready again because closing connections tells the library through it)
  // is done in the same wake-up rather than in one of its own; a few rounds, so a flood of
  // clients still lets the loop's other handlers in.
  for (int round = 0; round < 8; ++round) {
    // Cleared before each run, so that afterwards it tells only of connections resumed during that
    // run, which need another one.
    Resumed_ = false;
    MHD_run(Daemon_);
    if (Resumed_) continue;
    MHD_UNSIGNED_LONG_LONG ms = 0;
    if (MHD_get_timeout(Daemon_, &ms) == MHD_YES && ms == 0) continue;
    // A look without waiting: the loop ends early once the epoll descriptor has nothing ready.
    pollfd self{EpollFd_, POLLIN, 0};
    if (poll(&self, 1, 0) != 1) break;
  }
  Running_ = false;
  // If the rounds ran out with a resume still open, Resumed_ is true and this sets a timer for
  // now, so the work is put off but not lost.
  Rearm();
}

void TWebServer::Rearm() {
  MHD_UNSIGNED_LONG_LONG ms = 0;
  // The library takes a resumed connection back on its next run, and does not count that in
  // its time-out.
  if (Resumed_) {
    ms = 0;
  } else if (MHD_get_timeout(Daemon_, &ms) != MHD_YES) {
    // The library waits for nothing with a deadline, so an old timer would only wake the process
    // in vain.
    if (Timer_) Loop_.Cancel(Timer_);
    Timer_ = 0;
    return;
  }
  using TClock = platform::TEventLoop::TClock;
  const auto now = TClock::now();
  TClock::time_point due = now;
  if (ms > 0) {
    // Up to the next whole second: every deadline within one second shares one wake-up.
    const auto exact = now + std::chrono::milliseconds(ms);
    // Rounding goes up, so the timer does not fire before the deadline: at 12.3 s on the clock,
    // 1500 ms gives 13.8 s and becomes 14 s.
    due = TClock::time_point(std::chrono::ceil<std::chrono::seconds>(exact.time_since_epoch()));
  }
  // Most runs end within the same second as the last one, and the timer can stay as it is.
  if (Timer_ && due == TimerDue_) return;
  if (Timer_) Loop_.Cancel(Timer_);
  TimerDue_ = due;
  Timer_ = Loop_.At(due, [this] {
    // The timer has fired, so its handle is forgotten before Run, whose re-arming would otherwise
    // cancel it or take it for a pending one.
    Timer_ = 0;
    Run();
  });
}

// Every suspend goes through here, so Suspended_ lists exactly the connections the destructor has
// to resume.
void TWebServer::Suspend(MHD_Connection* connection) {
  Suspended_.insert(connection);
  MHD_suspend_connection(connection);
}

void TWebServer::Resume(MHD_Connection* connection) {
  // A connection that is not in the set is awake or finished, and the library must not be asked to
  // resume it.
  if (Suspended_.erase(connection) == 0) return;
  MHD_resume_connection(connection);
  Resumed_ = true;
  // Within a run, the re-arming after it sees to it.
  if (!Running_ && !ShuttingDown_) Rearm();
}

// Cuts a stream loose from its connection and from the server. After this its state is plain
// memory that any holder may keep. A second call changes nothing.
void TWebServer::Detach(const std::shared_ptr<TStreamState>& stream) {
  if (stream->PeerWatch) Loop_.Unwatch(stream->PeerWatch);
  stream->PeerWatch = 0;
  stream->Closed = true;
  stream->Server = nullptr;
  stream->Connection = nullptr;
  Streams_.erase(stream);
}

// Builds the site's view of the request and calls the site, which may answer now, keep the reply,
// or throw. The outcome is left in the exchange for OnRequest.
void TWebServer::Handle(const std::shared_ptr<TExchange>& exchange) {
  TExchange& ex = *exchange;
  MHD_Connection* connection = ex.Connection;
  TWebRequest request;
  request.Method = ex.Method;
  const std::string_view uri = ex.RawUri;
  const auto question = uri.find('?');
  // Without a question mark substr takes the whole URI. For \"/a%20b?x=1#f\" the raw path is
  // \"/a%20b\", the path \"/a b\" and the query text \"x=1\". The split comes before decoding, so
  // an encoded question mark stays in the path.
  request.RawPath = std::string(uri.substr(0, question));
  request.Path = http::PercentDecode(request.RawPath, false);
  if (question != std::string_view::npos) {
    std::string_view query = uri.substr(question + 1);
    query = query.substr(0, query.find('#'));
    request.Query = http::ParseQuery(query);
  }
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* closure, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        std::string name = key != nullptr ? key : "";
        // Names are stored in lower case, the form in which the lookups below ask for them.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        static_cast<TWebHeaders*>(closure)->emplace_back(std::move(name),
                                                         value != nullptr ? value : "");
        return MHD_YES;
      },
      &request.Headers);
  request.Body = std::move(ex.Body);
  const MHD_ConnectionInfo* peer =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  request.PeerAddress = NumericAddress(peer != nullptr ? peer->client_addr : nullptr);
  request.Tls = !Config_.TlsCertificate.empty();
  request.Origin = http::OriginFor(request.Header("host"), request.Tls);
  // Kept in the exchange because the request object is gone by the time a late answer is queued.
  if (const std::string* accept = request.Header("accept-encoding")) ex.AcceptEncoding = *accept;
  if (const std::string* tags = request.Header("if-none-match")) ex.IfNoneMatch = *tags;

  auto reply = std::make_shared<TReply>(exchange);
  // An exception must not pass through the library's C code, so it stops here. Only the path goes
  // into the log line, at most 80 bytes and without the query.
  try {
    Site_.Handle(request, reply);
  } catch (const std::exception& e) {
    Log_("web: " + request.Method + " " +
         http::PercentDecode(request.RawPath, false).substr(0, 80) + " failed: " + e.what());
  } catch (...) {
    Log_("web: " + request.Method + " failed");
  }
  // A reply the site did not keep answers 500 as it goes.
  reply.reset();
}

// Turns a site's answer into the library's response, and settles on the way whether it becomes a
// 304 and whether it is compressed. False makes the caller close the connection.
bool TWebServer::Queue(TExchange& ex, TWebResponse answer) {
  const bool getLike = ex.Method == "GET" || ex.Method == "HEAD";
  unsigned status = static_cast<unsigned>(answer.Status);
  // Points into answer.Headers, which stays in place when the body is moved out below.
  const std::string* siteTag = HeaderOf(answer.Headers, "ETag");
  std::string ownTag;
  // The tag is made from the body before compression, so it does not depend on what encoding the
  // client accepts. A site's own ETag takes precedence and is sent with its other headers.
  if (status == 200 && getLike && siteTag == nullptr) ownTag = http::BodyEtag(answer.Body);
  const std::string& tag = siteTag != nullptr ? *siteTag : ownTag;
  // Only a 200 to GET or HEAD may turn into a 304; errors and answers to other methods are sent in
  // full.
  const bool notModified = status == 200 && getLike && !tag.empty() && !ex.IfNoneMatch.empty() &&
                           http::NoneMatchHits(ex.IfNoneMatch, tag);
  const bool compressible = !notModified && http::Compressible(answer.ContentType);
  std::string body = std::move(answer.Body);
  bool gzip = false;
  if (notModified) {
    status = 304;
    body.clear();
  } else if (compressible && body.size() >= kMinGzip && http::AcceptsGzip(ex.AcceptEncoding)) {
    std::string packed = http::Gzip(body);
    // The packed form is used only if it is really smaller; an empty result also falls back to the
    // plain body.
    if (!packed.empty() && packed.size() < body.size()) {
      body = std::move(packed);
      gzip = true;
    }
  }
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return false;
  AddSecurityHeaders(response);
  if (!answer.ContentType.empty() && !notModified) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
  }
  // Sent even when this answer is not compressed, since a cache must know that another client
  // could get a different form. A 304 carries the same header as the full answer would.
  if (compressible || (notModified && http::Compressible(answer.ContentType))) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  }
  if (gzip) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  if (!ownTag.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, ownTag.c_str());
  for (const auto& [name, value] : answer.Headers) {
    if (TransportHeader(name)) continue;
    if (notModified && SameName(name, "Content-Type")) continue;
    // The library refuses a name or value that would break the header block; it is left out.
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  const bool queued = MHD_queue_response(ex.Connection, status, response) == MHD_YES;
  // Drops this function's own reference; a queued response is kept by the library until it is
  // sent.
  MHD_destroy_response(response);
  return queued;
}

// Starts an endless answer whose text ReadStream supplies. Events sent before this point already
// wait in the queue and go out first.
bool TWebServer::QueueStream(TExchange& ex) {
  const TStreamHolder state = ex.Stream;
  // The site closed the stream before its answer began, so there is nothing to send and the
  // connection ends.
  if (state->Closed || state->Server == nullptr) return false;
  MHD_Response* response =
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &TCallbacks::ReadStream,
                                        new TStreamHolder(state), &TCallbacks::FreeStream);
  if (response == nullptr) return false;
  AddSecurityHeaders(response);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
  // A site may choose its own caching rule; without one, events are not to be stored.
  if (HeaderOf(ex.StreamHeaders, "Cache-Control") == nullptr) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  }
  for (const auto& [name, value] : ex.StreamHeaders) {
    if (TransportHeader(name) || SameName(name, "Content-Type")) continue;
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  const bool queued = MHD_queue_response(ex.Connection, MHD_HTTP_OK, response) == MHD_YES;
  MHD_destroy_response(response);
  const int fd = ConnectionFd(ex.Connection);
  if (queued && fd >= 0) {
    // While the stream sleeps the library does not look at the socket; the loop does, for
    // the peer's hang-up alone (what the peer might send is of no interest and must not wake
    // it).
    std::weak_ptr<TStreamState> weak = state;
    // The handler holds the state weakly, so the watch does not keep a finished stream alive. Shut
    // and Detach both remove it.
    state->PeerWatch = Loop_.Watch(fd, POLLRDHUP, [weak](short) {
      if (const auto stream = weak.lock()) {
        stream->Broken = true;
        TStream::Shut(stream);
      }
    });
  }
  return queued;
}

}  // namespace kalmir
