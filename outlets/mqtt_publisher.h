// The MQTT outlet: each new call goes to a broker, for home-automation systems and dashboards.
//
// Topics (<topic> from the options: kalmir.conf's mqtt_topic, or one of the line's own,
// MqttTopicOf in outlet_config.h, so that units of several lines share a broker and nothing
// else):
//   <topic>/status     "online" (retained) while connected, said again by Refresh (kalmir.conf
//                      read again); "offline" (retained) as the will, which the broker sends
//                      when the connection dies, and on an orderly Stop
//   <topic>/call       each new call's JSON, QoS 1, not retained
//   <topic>/last_call  the newest call's JSON, QoS 1, retained
// The JSON is OutletCallJson's with "timestamp" after its keys: the call's local moment with
// the zone's offset ("2027-01-03T08:34:00+03:00"), null when "datetime" is.
//
// Home Assistant discovery (retained), one device per line, its id <node> = MqttNodeId:
//   homeassistant/sensor/<node>/last_caller/config     "Last caller": its state is the call's
//        "name", or its "number" when the name is null or empty, its attributes the whole call
//   homeassistant/sensor/<node>/last_call_time/config  "Last call time", a timestamp sensor
//   homeassistant/event/<node>/call/config             "Call", an event fired by each message
//        on <topic>/call, of type "call" or, for a late one, "late_call"; the call's keys are
//        its attributes
// Each with the unique_id <node>_<object>, a default_entity_id made of the line in the letters
// an entity id may hold, the availability of <topic>/status and an origin block.
//
// A broker that is down or unreachable never stops the program. Calls wait in memory, at most
// QueueLimit of them (when full the oldest is dropped, with a log line), and go out in order
// once a connection is up; a call leaves the queue when the broker has acknowledged it, so a
// connection lost in between sends it again (at least once, as QoS 1 promises). Connection
// attempts back off from FirstRetry, doubling, to LastRetry. One log line when the broker is
// lost (or cannot be reached at all), one when it is back; a broker that answers but refuses
// (a wrong password, say) is logged, as a refused login, again when its reason is new. An
// attempt without the broker's answer within ConnectTimeout has failed like a refused one.
// The socket's own state, not only the library's word, decides that an attempt failed or a
// connection ended: over TLS the library takes a dead socket for a handshake still on its way.
//
// libmosquitto runs on the caller's TEventLoop, without a thread of its own: its socket is
// watched for input, and for output only while it has something to write; a timer at the
// keepalive deadline lets it send its ping. Each connection attempt uses a fresh client, so
// nothing of a lost session is sent twice by the library behind our back. A broker named by
// host name is looked up afresh for each attempt, on a short-lived thread, so a slow resolver
// delays only the attempt; each address found is tried in turn. With TLS the library needs the
// name itself (the certificate is checked against it) and looks it up once more, right after
// the lookup found it; a plain connection goes to the address found.
//
// A publisher replaced while running (kalmir.conf read again with another line label or topic)
// takes its retained topics away with it: Retire empties them at the broker, which removes
// them, instead of saying "offline"; its successor, started once it is over, takes the calls it
// had not got acknowledged and, on the same broker, empties them once more when it connects
// (ClearFirst), for an old connection that was down and could not.
//
// With TLS (mqtts://) the system's CA certificates are trusted. A TLS write to a closed
// connection raises SIGPIPE; so, with TLS, the publisher ignores SIGPIPE when it is at its
// default (a network program wants that anyway).
#pragma once

#include <mosquitto.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outlets/host_lookup.h"
#include "outlets/outlet_call.h"
#include "outlets/outlet_config.h"
#include "platform/process/event_loop.h"

namespace kalmir {

struct TMqttOptions {
  TBrokerUrl Broker;
  std::string User;      // empty: none
  std::string Password;  // used only with a user
  std::string Topic = "kalmir";
  std::string Line = "-";
  std::string Version;  // shown in the discovery's device
  std::size_t QueueLimit = 1000;
  std::chrono::seconds Keepalive{60};
  std::chrono::milliseconds FirstRetry{1000};
  std::chrono::milliseconds LastRetry{60000};
  // From the start of a connection to the broker's answer to our CONNECT.
  std::chrono::milliseconds ConnectTimeout{10000};
  // Retained topics of a predecessor, emptied when the first connection is made, before this
  // publisher's own; its own status and discovery topics among them are simply overwritten.
  std::vector<std::string> ClearFirst;
};

// "kalmir_<code>", code the line's text::LabelCode: a topic level and a Home Assistant id of
// its own for every label; a label of letters, digits and '-' keeps the id it always had.
std::string MqttNodeId(std::string_view line);

class TMqttPublisher {
 public:
  using TLog = std::function<void(std::string_view line)>;

  TMqttPublisher(platform::TEventLoop& loop, TMqttOptions options, TLog log);
  // Leaves without waiting: tries to say "offline" and disconnect with what the socket takes
  // at once; if that does not get through, the broker sends the will.
  ~TMqttPublisher();
  TMqttPublisher(const TMqttPublisher&) = delete;
  TMqttPublisher& operator=(const TMqttPublisher&) = delete;

  // Starts connecting; returns at once.
  void Start();
  // Hands over a new call's JSON.
  void Publish(std::string payload);
  // A new call: its JSON with the late mark (outlet_call.h) and the timestamp is published.
  void NewCall(const TOutletCall& call);
  // Says "online" and the discovery once more, when connected: what another program (a unit
  // stopped that once shared the topics) may have put over them is set right.
  void Refresh();
  // Orderly end: "offline" on the status topic, a clean disconnect, then done (from the loop;
  // at once when not connected). Waits at most two seconds for the broker to take it.
  void Stop(std::function<void()> done);
  // Stop for a publisher that another replaces: the given retained topics are emptied instead
  // of "offline" being said (RetainedTopics, for a line or topic that changed).
  void Retire(std::vector<std::string> topics, std::function<void()> done);

  // The calls not yet acknowledged, oldest first, taken out (a successor sends them); and
  // such calls put before those waiting here, the oldest dropped beyond QueueLimit.
  std::vector<std::string> TakeWaiting();
  void TakeOver(std::vector<std::string> payloads);
  void SetQueueLimit(std::size_t limit);

  bool Connected() const { return State_ == TState::Connected; }
  // Stopped or retired, and done with it.
  bool Ended() const { return State_ == TState::Stopped; }
  // Calls not yet acknowledged by the broker.
  std::size_t Queued() const { return Queue_.size(); }

  // The topics, for tests and the owner's messages.
  std::string StatusTopic() const { return Options_.Topic + "/status"; }
  std::string CallTopic() const { return Options_.Topic + "/call"; }
  std::string LastCallTopic() const { return Options_.Topic + "/last_call"; }
  // The "Last caller" sensor's discovery topic and payload, and every discovery entry.
  std::string DiscoveryTopic() const;
  std::string DiscoveryPayload() const;
  std::vector<std::pair<std::string, std::string>> Discovery() const;
  // What this publisher leaves retained at the broker (status, last_call, discovery), and what
  // of a predecessor's it has still to clear.
  std::vector<std::string> RetainedTopics() const;

 private:
  enum class TState { Idle, Connecting, Connected, Waiting, Stopping, Stopped };
  struct TEntry {
    std::string Payload;
    std::vector<int> Mids;  // publishes not yet acknowledged
    bool Sent = false;      // on the current connection
  };

  // Starts an attempt: looks the broker's name up (or takes its address as it is), then Connect.
  void Attempt();
  // Connects a fresh client to the next address of the last lookup.
  void Connect();
  void Configure();
  void OnSocket(short revents);
  // After each call into the library: follows a lost connection or re-registers the socket
  // with the events the library wants now.
  void Settle();
  void Lose();
  void Destroy();
  void Send(TEntry& entry, bool alsoLastCall);
  // "online" and the discovery, retained.
  void Announce();
  // refused: the broker's CONNACK code, 0 when it did not answer.
  void Note(std::string reason, int refused);
  void ArmKeepalive();
  // Drops the oldest calls beyond QueueLimit, with a log line each.
  void TrimQueue();
  // Stop and Retire: these retained messages, then a clean disconnect.
  void End(const std::vector<std::pair<std::string, std::string>>& retained,
           std::function<void()> done);

  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);

  platform::TEventLoop& Loop_;
  TMqttOptions Options_;
  TLog Log_;
  std::string ClientId_;
  mosquitto* Mosq_ = nullptr;
  TState State_ = TState::Idle;
  bool Lost_ = false;  // set from a library callback, acted on in Settle
  std::string LossReason_;
  int Refused_ = 0;     // the CONNACK code the broker refused the attempt with
  bool TcpUp_ = false;  // the current attempt's connection is made (the handshake may follow)
  int EarlyError_ = 0;  // errno of a connection that failed inside the library's connect
  bool EverConnected_ = false;
  bool OutageReported_ = false;  // the current outage has its log line
  std::string ReportedReason_;
  std::chrono::milliseconds Delay_{0};
  std::deque<TEntry> Queue_;
  THostLookup Lookup_{Loop_};
  std::vector<std::string> Addresses_;  // to try, in order
  std::size_t NextAddress_ = 0;
  int Fd_ = -1;
  platform::TEventLoop::THandle Watch_ = 0;
  short Events_ = 0;
  platform::TEventLoop::THandle KeepaliveTimer_ = 0;
  platform::TEventLoop::THandle ConnectTimer_ = 0;
  platform::TEventLoop::THandle RetryTimer_ = 0;
  platform::TEventLoop::THandle StopTimer_ = 0;
  std::function<void()> StopDone_;
  std::vector<int> EndMids_;  // the last words not yet acknowledged; then the DISCONNECT
};

}  // namespace kalmir
