// The outlets together: what kalmir.conf turns on, fed with each new call by the process that
// owns the unit's port (the service, or the terminal program when no service runs).
//
// Wiring, on the owner's TEventLoop (standalone RunOnce, or hosted by the screen's poll):
//   TOutlets outlets(loop, config, version, lastLogLines, log);
//   if (auto error = outlets.Start()) log(*error);      // the other outlets run regardless
//   ...
//   outlets.NewCall(call);                              // once per call appended to the log
// A late call (one made while nobody listened, taken when the owner caught up) is no news: the
// NCID feed sends it no CID: line but has it in the call log of the next client to connect;
// MQTT and the hook get it with its late mark ("late" in the JSON, KALMIR_LATE=1).
//   ...
//   outlets.Stop([&] { done = true; });                 // then run the loop until done
// The call is one neutral value (outlet_call.h); each outlet writes its own payload from it.
//
// A running owner that reads kalmir.conf again hands the new configuration to Apply: each
// outlet is kept, changed in place, restarted, started or stopped as CompareOutletConfigs
// (outlet_config.h) says, so the clients of an NCID feed whose address stayed stay connected
// and a broker connection whose settings stayed goes on, saying "online" and its discovery
// once more (TMqttPublisher::Refresh). A restarted MQTT publisher ends first
// (retired with its retained topics emptied when the line or topic changed, else with its
// "offline"); its successor starts when that is over and sends the calls it had not got
// acknowledged. A changed hook program is run for the next call; hooks running go on to their
// end.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outlets/call_hook.h"
#include "outlets/mqtt_publisher.h"
#include "outlets/ncid_server.h"
#include "outlets/outlet_call.h"
#include "outlets/outlet_config.h"
#include "platform/process/event_loop.h"
#include "text/result.h"

namespace kalmir {

// How long an owner's orderly end waits for MQTT to say "offline" before it ends the outlets
// anyway, the same for the service and the terminal program; a broker that does not answer
// hears it from the connection's will.
inline constexpr std::chrono::milliseconds kOutletStopGrace{2000};

class TOutlets {
 public:
  using TLog = std::function<void(std::string_view line)>;

  // callLog gives the NCID feed its start-up lines (see TNcidServer::TCallLog); may be empty.
  TOutlets(platform::TEventLoop& loop, const TOutletConfig& config, std::string version,
           TNcidServer::TCallLog callLog, TLog log);
  ~TOutlets();

  // Starts what the configuration turns on. The error, if any, is the NCID feed's failure to
  // listen; MQTT and the hook start all the same.
  text::TStatus Start();
  // Takes a new configuration while running (see above). The error, if any, is the NCID
  // feed's failure to listen at a new address; it is tried again at the next Apply.
  text::TStatus Apply(const TOutletConfig& config);
  // Every outlet gets the call with the configuration's line label.
  void NewCall(TOutletCall call);
  // MQTT says "offline" and disconnects; done runs when that is over (at once when there is
  // no broker connection to end), from a handler of the loop or from Stop itself.
  void Stop(std::function<void()> done);

  TNcidServer* Ncid() { return Ncid_.get(); }
  TMqttPublisher* Mqtt() { return Mqtt_.get(); }
  TCallHook* Hook() { return Hook_.get(); }

 private:
  std::unique_ptr<TNcidServer> MakeNcid() const;
  std::unique_ptr<TMqttPublisher> MakeMqtt(std::vector<std::string> clearFirst) const;
  std::unique_ptr<TCallHook> MakeHook() const;
  void RetireHook();
  // Starts the current publisher once no predecessor is still ending.
  void StartMqttWhenFree();
  // Forgets the replaced outlets that are done.
  void Prune();

  platform::TEventLoop& Loop_;
  TOutletConfig Config_;
  std::string Version_;
  TNcidServer::TCallLog CallLog_;
  TLog Log_;
  bool Started_ = false;
  std::unique_ptr<TNcidServer> Ncid_;
  std::unique_ptr<TMqttPublisher> Mqtt_;
  std::unique_ptr<TCallHook> Hook_;
  // Replaced, and still ending: a publisher saying goodbye, hooks still running.
  std::vector<std::unique_ptr<TMqttPublisher>> RetiredMqtt_;
  std::vector<std::unique_ptr<TCallHook>> RetiredHooks_;
};

}  // namespace kalmir
