#include "outlets/outlets.h"

#include <algorithm>
#include <utility>

namespace kalmir {

TOutlets::TOutlets(platform::TEventLoop& loop, const TOutletConfig& config, std::string version,
                   TNcidServer::TCallLog callLog, TLog log)
    : Loop_(loop),
      Config_(config),
      Version_(std::move(version)),
      CallLog_(std::move(callLog)),
      Log_(std::move(log)) {
  if (Config_.Ncid) Ncid_ = MakeNcid();
  if (Config_.Mqtt) Mqtt_ = MakeMqtt({});
  if (!Config_.OnCall.empty()) Hook_ = MakeHook();
}

TOutlets::~TOutlets() = default;

std::unique_ptr<TNcidServer> TOutlets::MakeNcid() const {
  TNcidServerOptions options;
  options.Address = *Config_.Ncid;
  options.Version = Version_;
  options.Line = Config_.Line;
  options.MaxClients = static_cast<std::size_t>(Config_.NcidMaxClients);
  options.CallLogLines = static_cast<std::size_t>(Config_.NcidLog);
  options.Allow = Config_.NcidAllow;
  return std::make_unique<TNcidServer>(Loop_, options, CallLog_, Log_);
}

std::unique_ptr<TMqttPublisher> TOutlets::MakeMqtt(std::vector<std::string> clearFirst) const {
  TMqttOptions options;
  options.Broker = *Config_.Mqtt;
  options.User = Config_.MqttUser;
  options.Password = Config_.MqttPassword;
  options.Topic = MqttTopicOf(Config_);
  options.Line = Config_.Line;
  options.Version = Version_;
  options.QueueLimit = static_cast<std::size_t>(Config_.MqttQueue);
  options.ClearFirst = std::move(clearFirst);
  return std::make_unique<TMqttPublisher>(Loop_, options, Log_);
}

std::unique_ptr<TCallHook> TOutlets::MakeHook() const {
  TCallHookOptions options;
  options.Program = Config_.OnCall;
  return std::make_unique<TCallHook>(Loop_, options, Log_);
}

text::TStatus TOutlets::Start() {
  Started_ = true;
  if (Mqtt_) Mqtt_->Start();
  if (Ncid_) return Ncid_->Start();
  return {};
}

text::TStatus TOutlets::Apply(const TOutletConfig& config) {
  Prune();
  const TOutletChanges changes = CompareOutletConfigs(Config_, config);
  const TOutletConfig before = std::exchange(Config_, config);
  text::TStatus error;

  // A feed whose last start failed is tried again, as a restart would.
  const bool ncidDown = Ncid_ && Started_ && Ncid_->Port() == 0;
  if (changes.Ncid == TOutletChange::Changed && !ncidDown) {
    Ncid_->Adjust(Config_.Line, static_cast<std::size_t>(Config_.NcidLog));
  } else if (changes.Ncid == TOutletChange::Stopped) {
    Ncid_.reset();
  } else if (changes.Ncid != TOutletChange::None &&
             (changes.Ncid != TOutletChange::Kept || ncidDown)) {
    // The old one goes first: the new one may listen at the same address.
    Ncid_.reset();
    Ncid_ = MakeNcid();
    if (Started_) error = Ncid_->Start();
  }

  if (changes.Mqtt == TOutletChange::Changed || changes.Mqtt == TOutletChange::Kept) {
    Mqtt_->SetQueueLimit(static_cast<std::size_t>(Config_.MqttQueue));
    // Whatever stands on the status topic now, a reload puts this unit's word back.
    Mqtt_->Refresh();
  } else if (changes.Mqtt == TOutletChange::Started) {
    Mqtt_ = MakeMqtt({});
    StartMqttWhenFree();
  } else if (changes.Mqtt == TOutletChange::Stopped || changes.Mqtt == TOutletChange::Restarted) {
    TMqttPublisher* old = Mqtt_.get();
    RetiredMqtt_.push_back(std::move(Mqtt_));
    std::vector<std::string> stale;
    if (changes.ClearsRetained) stale = old->RetainedTopics();
    if (changes.Mqtt == TOutletChange::Restarted) {
      // On the same broker the successor clears them too, in case the old connection was down.
      Mqtt_ = MakeMqtt(before.Mqtt == Config_.Mqtt ? stale : std::vector<std::string>{});
    }
    auto done = [this, old] {
      if (Mqtt_) Mqtt_->TakeOver(old->TakeWaiting());
      StartMqttWhenFree();
    };
    if (stale.empty()) {
      old->Stop(std::move(done));
    } else {
      old->Retire(std::move(stale), std::move(done));
    }
  }

  if (changes.Hook == TOutletChange::Started) {
    Hook_ = MakeHook();
  } else if (changes.Hook == TOutletChange::Stopped) {
    RetireHook();
  } else if (changes.Hook == TOutletChange::Changed && before.OnCall != Config_.OnCall) {
    RetireHook();
    Hook_ = MakeHook();
  }
  return error;
}

void TOutlets::RetireHook() {
  if (Hook_ && (Hook_->Running() > 0 || Hook_->Waiting() > 0))
    RetiredHooks_.push_back(std::move(Hook_));
  Hook_.reset();
}

void TOutlets::StartMqttWhenFree() {
  if (!Mqtt_ || !Started_) return;
  // Two publishers at once on one status topic could leave the old one's last word standing.
  for (const auto& old : RetiredMqtt_) {
    if (!old->Ended()) return;
  }
  Mqtt_->Start();
}

void TOutlets::Prune() {
  std::erase_if(RetiredMqtt_, [](const auto& mqtt) { return mqtt->Ended(); });
  std::erase_if(RetiredHooks_,
                [](const auto& hook) { return hook->Running() == 0 && hook->Waiting() == 0; });
}

void TOutlets::NewCall(TOutletCall call) {
  Prune();
  call.Line = Config_.Line;
  if (Ncid_) Ncid_->NewCall(call);
  if (Mqtt_) Mqtt_->NewCall(call);
  if (Hook_) Hook_->NewCall(call);
}

void TOutlets::Stop(std::function<void()> done) {
  if (Mqtt_) {
    Mqtt_->Stop(std::move(done));
  } else if (done) {
    done();
  }
}

}  // namespace kalmir
