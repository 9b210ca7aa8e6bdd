/*
 * Asks the service of a data folder for its state, prints the answer and turns the outcome into an
 * exit code. ShowServiceStatus is the way in: it settles the folder's display name, enters the
 * folder, asks over the socket and hands an answered status to StatusText or StatusJson. Both
 * build their text from their arguments alone, apart from the process's time zone, which IsoMoment
 * reads; StatusText takes the current time as well, so its ages can be counted from a fixed
 * moment. Both take FetchAt above zero as the sign that there was a fetch and leave Fetch unread
 * otherwise.
 */
#include "service/service_status.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/json_writer.h"
#include "platform/runtime/exit_codes.h"

namespace kalmir {

namespace {

// "2027-01-03T05:50:12+01:00"; empty for no moment.
std::string IsoMoment(std::int64_t seconds) {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (seconds <= 0 || !localtime_r(&moment, &local)) return {};
  char buf[40];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
  // %z gives five characters such as +0100, and strftime returns 0 when the text does not fit.
  // Without this check, size() - 2 below would wrap on an empty text.
  if (n < 5) return {};
  // +0100 as +01:00, the form ISO 8601 readers expect beside the extended date.
  std::string text(buf, n);
  text.insert(text.size() - 2, ":");
  return text;
}

// Cuts the ISO form to its first 19 characters, date and time without the offset, and puts a space
// for the T at index 10: "2026-01-03 09:00:00". No moment stays an empty text.
std::string Shown(std::int64_t seconds) {
  std::string text = IsoMoment(seconds);
  if (text.size() >= 19) text[10] = ' ';
  return text.substr(0, 19);
}

// Each unit runs on to twice the next one, so min, h and days start at 2 and need no singular: 119
// gives "119 s ago", 120 "2 min ago", 7200 "2 h ago", 172800 "2 days ago". Divisions round down. A
// moment later than now gives an empty text.
std::string Ago(std::int64_t seconds, std::time_t now) {
  const std::int64_t d = static_cast<std::int64_t>(now) - seconds;
  if (d < 0) return "";
  if (d < 120) return std::to_string(d) + " s ago";
  if (d < 2 * 3600) return std::to_string(d / 60) + " min ago";
  if (d < 2 * 86400) return std::to_string(d / 3600) + " h ago";
  return std::to_string(d / 86400) + " days ago";
}

std::string ResultWord(const TFetchResult& result) {
  // What the socket answers is never an interrupted fetch.
  return std::string(DownloadOutcomeWord(result.Outcome));
}

// Only 1 takes the singular; zero reads "0 new calls".
std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The folder as a person knows it: its full path when it has one.
std::string FolderName(const std::string& folder) {
  // realpath also resolves symbolic links and dots. When it fails, as for a folder that does not
  // exist, the name stays as given, so an error can still quote it.
  char full[PATH_MAX];
  return realpath(folder.c_str(), full) ? std::string(full) : folder;
}

}  // namespace

std::string StatusText(const TServiceStatus& status, const std::string& folder, std::time_t now) {
  std::string out = "kalmir serve runs in " + folder + " (PID " + std::to_string(status.Pid) +
                    (status.Version.empty() ? "" : ", version " + status.Version) + ")\n";
  // Pads the label to 14 characters after two spaces, so values line up from the 17th column. The
  // value is added outside the small buffer and may have any length; a label longer than 13
  // characters would touch its value or be cut.
  auto row = [&out](const char* label, const std::string& value) {
    char head[24];
    std::snprintf(head, sizeof head, "  %-14s", label);
    out += head;
    out += value;
    out += '\n';
  };
  row("device:", (status.Device.empty() ? std::string("none") : status.Device) +
                     (status.PortOpen ? ", open" : ", waiting for it"));
  row("since:", Shown(status.Since) + " (" + Ago(status.Since, now) + ")");
  if (status.FetchAt > 0) {
    std::string fetch = Shown(status.FetchAt) + " (" + Ago(status.FetchAt, now) + "), ";
    switch (status.Fetch.Outcome) {
      case TDownloadOutcome::Decoded:
        fetch += "decoded, " +
                 Plural(static_cast<std::size_t>(status.Fetch.NewCalls), "new call", "new calls");
        break;
      case TDownloadOutcome::SumFailed:
        fetch += "wrong check byte, nothing taken";
        break;
      // Every outcome other than the two above ends here, so a new enumerator would be reported as
      // a unit that did not answer until it gets its own case.
      default:
        fetch += "the unit did not answer";
        break;
    }
    row("last fetch:", fetch);
  } else {
    row("last fetch:", "none yet");
  }
  row("line:", status.Line.empty() ? std::string("-") : status.Line);
  // An empty address means the feed is off; an address without a listener is a different state,
  // and the client count is shown only while it listens.
  if (status.Ncid.empty())
    row("NCID feed:", "off");
  else if (status.NcidListening)
    row("NCID feed:", status.Ncid + ", " + Plural(status.NcidClients, "client", "clients"));
  else
    row("NCID feed:", status.Ncid + ", not listening (see the service's log)");
  // The held count appears only when it is not zero, whether or not the broker is connected.
  if (status.Mqtt.empty())
    row("MQTT:", "off");
  else
    row("MQTT:",
        status.Mqtt + (status.MqttConnected ? ", connected" : ", not connected") +
            (status.MqttQueued ? ", " + Plural(status.MqttQueued, "call", "calls") + " held"
                               : std::string()));
  row("on-call hook:", status.Hook.empty() ? std::string("off") : status.Hook);
  return out;
}

// Key order is fixed by the order of the calls here. An empty device becomes null, while an empty
// line stays "" and a missing start moment gives an empty "since".
std::string StatusJson(const TServiceStatus& status, const std::string& folder) {
  std::string out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Field("running", true);
  json.Field("pid", static_cast<std::int64_t>(status.Pid));
  json.Field("version", status.Version);
  json.Field("folder", folder);
  json.Key("device");
  if (status.Device.empty())
    json.Null();
  else
    json.String(status.Device);
  json.Field("port", status.PortOpen ? "open" : "waiting");
  json.Field("since", IsoMoment(status.Since));
  json.Field("line", status.Line);
  json.Key("last_fetch");
  if (status.FetchAt > 0) {
    json.BeginObject();
    json.Field("at", IsoMoment(status.FetchAt));
    json.Field("result", ResultWord(status.Fetch));
    json.Field("new_calls", status.Fetch.NewCalls);
    json.EndObject();
  } else {
    json.Null();
  }
  // All three outlet keys are written even when the outlet is off; null then replaces the object,
  // so a script can look up a key without testing for its presence.
  json.Key("outlets");
  json.BeginObject();
  json.Key("ncid");
  if (status.Ncid.empty()) {
    json.Null();
  } else {
    json.BeginObject();
    json.Field("address", status.Ncid);
    json.Field("listening", status.NcidListening);
    json.Field("clients", static_cast<std::int64_t>(status.NcidClients));
    json.EndObject();
  }
  json.Key("mqtt");
  if (status.Mqtt.empty()) {
    json.Null();
  } else {
    json.BeginObject();
    json.Field("broker", status.Mqtt);
    json.Field("connected", status.MqttConnected);
    json.Field("queued", static_cast<std::int64_t>(status.MqttQueued));
    json.EndObject();
  }
  json.Key("hook");
  if (status.Hook.empty()) {
    json.Null();
  } else {
    json.BeginObject();
    json.Field("program", status.Hook);
    json.EndObject();
  }
  json.EndObject();
  json.EndObject();
  out += '\n';
  return out;
}

int ShowServiceStatus(const std::string& folder, bool json, std::ostream& out, std::ostream& err) {
  // Must come before chdir: a relative folder such as "data" would afterwards be looked up inside
  // itself.
  const std::string name = FolderName(folder);
  // The socket by its short name in the folder: a long folder path would not fit an address.
  if (chdir(folder.c_str()) != 0) {
    err << "kalmir: cannot use the data folder " << name << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  // The working directory stays changed after this call, so a caller with relative paths of its
  // own has to allow for that.
  const TStatusReply reply = AskServiceStatus();
  switch (reply.Outcome) {
    case TStatusAsk::Answered:
      out << (json ? StatusJson(reply.Status, name)
                   : StatusText(reply.Status, name, std::time(nullptr)));
      return 0;
    case TStatusAsk::NoService:
      if (json) {
        std::string line;
        TJsonWriter writer(line);
        writer.BeginObject();
        writer.Field("running", false);
        writer.Field("folder", name);
        writer.EndObject();
        out << line << "\n";
      } else {
        out << "no service runs in " << name << "\n";
      }
      return platform::kExitNoService;
    case TStatusAsk::Refused:
      err << "kalmir: may not ask the service in " << name << ": " << kServiceSocketName << ": "
          << reply.Reply << "\n";
      return platform::kExitNoPermission;
    case TStatusAsk::NoAnswer:
      err << "kalmir: the service in " << name
          << " did not answer (a user outside the folder's group is not answered)\n";
      return platform::kExitUnavailable;
    // Leaves the switch for the protocol error at the end, which quotes what the peer said.
    case TStatusAsk::Garbage:
      break;
  }
  err << "kalmir: what listens on " << name << "/" << kServiceSocketName
      << " is no kalmir serve of this version; it said: " << reply.Reply << "\n";
  return platform::kExitProtocol;
}

}  // namespace kalmir
