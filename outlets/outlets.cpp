#include "outlets/outlets.h"

namespace kalmir {

TOutlets::TOutlets(platform::TEventLoop& loop, const TOutletConfig& config, std::string version,
                   TNcidServer::TCallLog callLog, TLog log)
    : Line_(config.Line) {
  if (config.Ncid) {
    TNcidServerOptions options;
    options.Address = *config.Ncid;
    options.Version = version;
    options.Line = config.Line;
    options.MaxClients = static_cast<std::size_t>(config.NcidMaxClients);
    options.CallLogLines = static_cast<std::size_t>(config.NcidLog);
    Ncid_ = std::make_unique<TNcidServer>(loop, options, std::move(callLog), log);
  }
  if (config.Mqtt) {
    TMqttOptions options;
    options.Broker = *config.Mqtt;
    options.User = config.MqttUser;
    options.Password = config.MqttPassword;
    options.Topic = config.MqttTopic;
    options.Line = config.Line;
    options.Version = version;
    options.QueueLimit = static_cast<std::size_t>(config.MqttQueue);
    Mqtt_ = std::make_unique<TMqttPublisher>(loop, options, log);
  }
  if (!config.OnCall.empty()) {
    TCallHookOptions options;
    options.Program = config.OnCall;
    Hook_ = std::make_unique<TCallHook>(loop, options, log);
  }
}

TOutlets::~TOutlets() = default;

std::optional<std::string> TOutlets::Start() {
  if (Mqtt_) Mqtt_->Start();
  if (Ncid_) return Ncid_->Start();
  return std::nullopt;
}

void TOutlets::NewCall(const TOutletCall& call) {
  if (Ncid_) {
    if (call.Late)
      Ncid_->CallLogChanged();
    else
      Ncid_->Broadcast(call.NcidLine);
  }
  if (Mqtt_) Mqtt_->Publish(call.Json);
  if (Hook_) {
    Hook_->Run(THookCall{call.Number, call.Category, call.Date, call.Time, call.Name, Line_,
                         call.Json, call.Late, call.DateTime});
  }
}

void TOutlets::Stop(std::function<void()> done) {
  if (Mqtt_) {
    Mqtt_->Stop(std::move(done));
  } else if (done) {
    done();
  }
}

}  // namespace kalmir
