#include "outlets/outlet_config.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include "platform/files/secret_file.h"
#include "platform/files/trusted_file.h"
#include "text/label_code.h"

namespace kalmir {

namespace {

constexpr uint16_t kMqttPort = 1883;
constexpr uint16_t kMqttsPort = 8883;
// A settings file this size is surely something else named kalmir.conf.
constexpr std::size_t kMaxFileSize = 1024 * 1024;

std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      out += '?';  // keeps an error message on one line
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

text::TResult<int> ParseNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec == std::errc::invalid_argument || end != text.data() + text.size()) {
    return text::Failure(Quoted(text) + " is not a number; write a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high));
  }
  if (ec == std::errc::result_out_of_range || value < low || value > high) {
    return text::Failure(Quoted(text) + " is out of range; write a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

text::TResult<uint16_t> ParsePort(std::string_view text) {
  const auto port = ParseNumber(text, 1, 65535);
  if (!port) {
    return text::Failure("port " + Quoted(text) + " is not a port number from 1 to 65535");
  }
  return static_cast<uint16_t>(*port);
}

bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool IsIpv4(const std::string& host) {
  in_addr a;
  return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

bool IsIpv6(const std::string& host) {
  in6_addr a;
  return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

// "host:port" or "[v6]:port" taken apart: host without brackets, port empty when not given.
struct THostPort {
  std::string Host;
  std::string Port;
  bool Bracketed = false;  // the host was written in brackets
};

text::TResult<THostPort> SplitHostPort(std::string_view text) {
  THostPort out;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
      return text::Failure(Quoted(text) + " has no ']' after the IPv6 address");
    }
    out.Host = std::string(text.substr(1, close - 1));
    out.Bracketed = true;
    const auto rest = text.substr(close + 1);
    if (rest.empty()) return out;
    if (rest.front() != ':') {
      return text::Failure(Quoted(text) + " has " + Quoted(rest) +
                           " after the IPv6 address; expected :port");
    }
    out.Port = std::string(rest.substr(1));
    if (out.Port.empty()) return text::Failure(Quoted(text) + " has no port after ':'");
    return out;
  }
  const auto colon = text.find(':');
  if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
    return text::Failure(Quoted(text) +
                         " looks like an IPv6 address; put it in brackets: [address]:port");
  }
  if (colon == std::string_view::npos) {
    out.Host = std::string(text);
    return out;
  }
  out.Host = std::string(text.substr(0, colon));
  out.Port = std::string(text.substr(colon + 1));
  if (out.Port.empty()) return text::Failure(Quoted(text) + " has no port after ':'");
  return out;
}

struct TContext {
  std::string BaseDir;  // where a relative password file is looked for; empty: current folder
  std::string FileName = "command line";  // and the line, for a warning
  const int* LineNo = &kNoLine;
  static constexpr int kNoLine = 0;
  // False for a reader that wants the line label only: a password file is named, not opened
  // (it is the service's, and commonly only the service may read it).
  bool ReadSecrets = true;
};

using TSetter = text::TStatus (*)(TOutletConfig&, std::string_view, const TContext&);

text::TStatus SetNcid(TOutletConfig& c, std::string_view v, const TContext&) {
  if (v.empty()) {
    c.Ncid.reset();
    return {};
  }
  auto address = ParseListenAddress(v);
  if (!address) return address.Error();
  c.Ncid = *address;
  return {};
}

text::TStatus SetNcidLog(TOutletConfig& c, std::string_view v, const TContext&) {
  const auto n = ParseNumber(v, 0, 32767);
  if (!n) return n.Error();
  c.NcidLog = *n;
  return {};
}

text::TStatus SetNcidMaxClients(TOutletConfig& c, std::string_view v, const TContext&) {
  const auto n = ParseNumber(v, 1, 4096);
  if (!n) return n.Error();
  c.NcidMaxClients = *n;
  return {};
}

text::TStatus SetNcidAllow(TOutletConfig& c, std::string_view v, const TContext&) {
  auto rules = ParseAddressRules(v);
  if (!rules) return rules.Error();
  c.NcidAllow = std::move(*rules);
  return {};
}

text::TStatus SetMqtt(TOutletConfig& c, std::string_view v, const TContext&) {
  if (v.empty()) {
    c.Mqtt.reset();
    return {};
  }
  auto url = ParseBrokerUrl(v);
  if (!url) return url.Error();
  c.Mqtt = *url;
  return {};
}

text::TStatus SetMqttUser(TOutletConfig& c, std::string_view v, const TContext&) {
  if (HasControl(v)) {
    return text::Failure("the user name holds a control character");
  }
  c.MqttUser = std::string(v);
  return {};
}

std::string BesideFile(std::string_view v, const TContext& context) {
  std::string path(v);
  if (path.front() != '/' && !context.BaseDir.empty()) path = context.BaseDir + "/" + path;
  return path;
}

// A password file of key: its first line into secret, under the rules of secret_file.h.
text::TStatus ReadPasswordFile(std::string_view key, std::string_view v, const TContext& context,
                               std::string& file, std::string& secret,
                               std::vector<std::string>& warnings) {
  if (v.empty()) {
    file.clear();
    secret.clear();
    return {};
  }
  const std::string path = BesideFile(v, context);
  if (!context.ReadSecrets) {
    file = path;
    secret.clear();
    return {};
  }
  text::TResult<platform::TSecretRead> read = platform::ReadSecretFile(path);
  if (!read) return read.Error();
  if (read->Secret.empty()) {
    return text::Failure(Quoted(path) + " holds no password on its first line");
  }
  file = path;
  secret = std::move(read->Secret);
  if (!read->Warning.empty()) {
    warnings.push_back(
        TConfigError{context.FileName, *context.LineNo, std::string(key), read->Warning}.Text());
  }
  return {};
}

text::TStatus SetMqttPasswordFile(TOutletConfig& c, std::string_view v, const TContext& context) {
  return ReadPasswordFile("mqtt_password_file", v, context, c.MqttPasswordFile, c.MqttPassword,
                          c.Warnings);
}

text::TStatus SetMqttTopic(TOutletConfig& c, std::string_view v, const TContext&) {
  if (v.empty()) {
    return text::Failure("the topic is empty; leave the key out for the default \"kalmir\"");
  }
  if (v.find_first_of("+#") != std::string_view::npos || HasControl(v)) {
    return text::Failure(Quoted(v) +
                         " holds '+', '#' or a control character, which a topic cannot");
  }
  if (v.front() == '/' || v.back() == '/' || v.front() == '$') {
    return text::Failure(Quoted(v) + " starts with '/' or '$' or ends with '/'; write it as a/b");
  }
  if (v.size() > 200) {
    return text::Failure("the topic is longer than 200 characters");
  }
  c.MqttTopic = std::string(v);
  c.MqttTopicGiven = true;
  return {};
}

text::TStatus SetMqttQueue(TOutletConfig& c, std::string_view v, const TContext&) {
  const auto n = ParseNumber(v, 1, 100000);
  if (!n) return n.Error();
  c.MqttQueue = *n;
  return {};
}

text::TStatus SetCollectMaxLines(TOutletConfig& c, std::string_view v, const TContext&) {
  const auto n = ParseNumber(v, 1, 100000);
  if (!n) return n.Error();
  c.CollectMaxLines = *n;
  return {};
}

text::TStatus SetUnit(TOutletConfig& c, std::string_view v, const TContext&) {
  if (v == "serial") {
    c.Unit = TUnitKind::Serial;
  } else if (v == "none") {
    c.Unit = TUnitKind::None;
  } else {
    return text::Failure(Quoted(v) +
                         " is no kind of unit; write serial (a unit on the settings' COM port) or "
                         "none (no unit: the calls come from elsewhere)");
  }
  return {};
}

text::TStatus SetOnCall(TOutletConfig& c, std::string_view v, const TContext&) {
  if (!v.empty() && v.front() != '/') {
    return text::Failure(Quoted(v) +
                         " is not an absolute path; write the program's full path (/...)");
  }
  if (HasControl(v)) {
    return text::Failure("the path holds a control character");
  }
  c.OnCall = std::string(v);
  return {};
}

text::TStatus SetLine(TOutletConfig& c, std::string_view v, const TContext&) {
  if (v.empty() || v.size() > 32 || v.find('*') != std::string_view::npos || HasControl(v)) {
    return text::Failure(Quoted(v) + " is no line label; write 1 to 32 characters without '*'");
  }
  c.Line = std::string(v);
  c.LineGiven = true;
  return {};
}

text::TStatus SetHttp(TOutletConfig& c, std::string_view v, const TContext&) {
  if (v.empty()) {
    c.Http.reset();
    return {};
  }
  auto address = ParseListenAddress(v);
  if (!address) return address.Error();
  c.Http = *address;
  return {};
}

text::TStatus SetHttpMaxClients(TOutletConfig& c, std::string_view v, const TContext&) {
  const auto n = ParseNumber(v, 1, 1000);
  if (!n) return n.Error();
  c.HttpMaxClients = *n;
  return {};
}

text::TStatus SetHttpUser(TOutletConfig& c, std::string_view v, const TContext&) {
  // HTTP Basic puts the name before a ':', and a cookie or a log line must hold it on one line.
  if (HasControl(v) || v.find(':') != std::string_view::npos || v.size() > 64) {
    return text::Failure(Quoted(v) + " is no user name; write up to 64 characters without ':'");
  }
  c.HttpUser = std::string(v);
  return {};
}

// What crypt(3) writes: "$id$...", or the 13 characters of the old DES form.
bool IsCryptHash(std::string_view hash) {
  if (hash.size() > 512) return false;
  if (hash.starts_with("$")) return hash.find('$', 1) != std::string_view::npos;
  return hash.size() == 13 && std::all_of(hash.begin(), hash.end(), [](char ch) {
           return std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '/';
         });
}

text::TStatus SetHttpPasswordFile(TOutletConfig& c, std::string_view v, const TContext& context) {
  if (auto read = ReadPasswordFile("http_password_file", v, context, c.HttpPasswordFile,
                                   c.HttpPasswordHash, c.Warnings);
      !read) {
    return read;
  }
  if (!c.HttpPasswordHash.empty() && !IsCryptHash(c.HttpPasswordHash)) {
    const std::string file = Quoted(c.HttpPasswordFile);
    c.HttpPasswordFile.clear();
    c.HttpPasswordHash.clear();
    return text::Failure(file +
                         " holds no crypt(3) hash on its first line; write one with: mkpasswd -m "
                         "yescrypt");
  }
  return {};
}

text::TStatus SetHttpPath(std::string& field, std::string_view v, const TContext& context) {
  if (HasControl(v)) {
    return text::Failure("the path holds a control character");
  }
  field = v.empty() ? std::string() : BesideFile(v, context);
  return {};
}

text::TStatus SetHttpCert(TOutletConfig& c, std::string_view v, const TContext& context) {
  return SetHttpPath(c.HttpCert, v, context);
}

text::TStatus SetHttpKey(TOutletConfig& c, std::string_view v, const TContext& context) {
  return SetHttpPath(c.HttpKey, v, context);
}

const std::map<std::string_view, TSetter>& Setters() {
  static const std::map<std::string_view, TSetter> setters = {
      {"ncid", SetNcid},
      {"ncid_log", SetNcidLog},
      {"ncid_max_clients", SetNcidMaxClients},
      {"ncid_allow", SetNcidAllow},
      {"mqtt", SetMqtt},
      {"mqtt_user", SetMqttUser},
      {"mqtt_password_file", SetMqttPasswordFile},
      {"mqtt_topic", SetMqttTopic},
      {"mqtt_queue", SetMqttQueue},
      {"on_call", SetOnCall},
      {"line", SetLine},
      {"http", SetHttp},
      {"http_max_clients", SetHttpMaxClients},
      {"http_user", SetHttpUser},
      {"http_password_file", SetHttpPasswordFile},
      {"http_cert", SetHttpCert},
      {"http_key", SetHttpKey},
      {"collect_max_lines", SetCollectMaxLines},
      {"unit", SetUnit},
  };
  return setters;
}

text::TStatus SetKey(TOutletConfig& config, std::string_view key, std::string_view value,
                     const TContext& context) {
  const auto it = Setters().find(key);
  if (it == Setters().end()) {
    return text::Failure(
        "unknown key; the keys are ncid, ncid_log, ncid_max_clients, ncid_allow, mqtt, "
        "mqtt_user, mqtt_password_file, mqtt_topic, mqtt_queue, on_call, line, http, "
        "http_max_clients, http_user, http_password_file, http_cert, http_key, "
        "collect_max_lines, unit");
  }
  return it->second(config, value, context);
}

bool IsLoopback(const TListenAddress& address) {
  return address.Host == "::1" || address.Host.starts_with("127.");
}

// A problem of keys taken together, and the key it is said under.
struct TCrossProblem {
  std::string Key;
  std::string Problem;
};

text::TStatusOf<TCrossProblem> CrossCheck(const TOutletConfig& config) {
  // A password without a user name would be dropped by the client library without a word.
  if (!config.MqttPasswordFile.empty() && config.MqttUser.empty()) {
    return TCrossProblem{"mqtt_password_file",
                         "a password needs a user name; set mqtt_user as well"};
  }
  if (config.HttpUser.empty() != config.HttpPasswordFile.empty()) {
    return TCrossProblem{config.HttpUser.empty() ? "http_password_file" : "http_user",
                         "the page's login needs both http_user and http_password_file"};
  }
  if (config.HttpCert.empty() != config.HttpKey.empty()) {
    return TCrossProblem{config.HttpCert.empty() ? "http_key" : "http_cert",
                         "TLS needs both http_cert and http_key"};
  }
  // Anyone on the network could read the calls and the phone book.
  if (config.Http && !IsLoopback(*config.Http) && config.HttpUser.empty()) {
    return TCrossProblem{"http", config.Http->Text() +
                                     " is reachable from other machines; set http_user and "
                                     "http_password_file, or listen on 127.0.0.1"};
  }
  return {};
}

// Feeds inih one line at a time so that every call of the handler knows its line number,
// and so that a line too long for inih's buffer is an error instead of being split in two.
struct TParse {
  std::string_view Text;
  std::size_t Pos = 0;
  int LineNo = 0;
  std::string FileName;
  TContext Context;
  TOutletConfig Config;
  std::optional<TConfigError> Error;
  std::map<std::string, int> Seen;  // key -> line it was first given on
  int OnCallLine = 0;

  void Fail(std::string key, std::string problem) {
    if (!Error) Error = TConfigError{FileName, LineNo, std::move(key), std::move(problem)};
  }
};

// "[name]" of a line that is one, without the spaces around it; empty for any other line.
std::string_view SectionLine(std::string_view line) {
  const auto first = line.find_first_not_of(" \t");
  const auto last = line.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos || line[first] != '[' || line[last] != ']') return {};
  return line.substr(first, last - first + 1);
}

char* ReadLine(char* buffer, int size, void* stream) {
  auto& p = *static_cast<TParse*>(stream);
  if (p.Pos >= p.Text.size()) return nullptr;
  auto end = p.Text.find('\n', p.Pos);
  end = end == std::string_view::npos ? p.Text.size() : end + 1;
  std::string_view line = p.Text.substr(p.Pos, end - p.Pos);
  p.Pos = end;
  ++p.LineNo;
  if (line.find('\0') != std::string_view::npos) {
    p.Fail("", "the line holds a NUL byte; kalmir.conf is a text file");
    line = "\n";
  } else if (const std::string_view section = SectionLine(line); !section.empty()) {
    p.Fail("", Quoted(section) + " is a section line; kalmir.conf has none, remove the line");
    line = "\n";
  } else if (static_cast<int>(line.size()) > size - 3) {
    p.Fail("", "the line is longer than " + std::to_string(size - 3) + " characters");
    line = "\n";
  }
  std::memcpy(buffer, line.data(), line.size());
  buffer[line.size()] = '\0';
  return buffer;
}

int HandleKey(void* user, const char* section, const char* name, const char* value) {
  auto& p = *static_cast<TParse*>(user);
  if (p.Error) return 0;
  const std::string key = name;
  if (section && *section) {
    p.Fail(key, "kalmir.conf has no sections; put the key above any [" + std::string(section) +
                    "] line");
    return 0;
  }
  if (const auto it = p.Seen.find(key); it != p.Seen.end()) {
    p.Fail(key, "given again (first on line " + std::to_string(it->second) +
                    "); give each key once, its value on one line");
    return 0;
  }
  p.Seen.emplace(key, p.LineNo);
  if (key == "on_call") p.OnCallLine = p.LineNo;
  if (auto set = SetKey(p.Config, key, value, p.Context); !set) {
    p.Fail(key, std::move(set).Error().Message);
    return 0;
  }
  return 1;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What a start does when the file or its program is not to be trusted; a reload says instead
// that it keeps what it had.
constexpr std::string_view kOutletsStayOff = "; the outlets stay off";

text::TStatus TrustedHook(const std::string& program) {
  auto trusted = platform::TrustedProgram(program, geteuid());
  if (trusted) return {};
  return text::Failure("not run, as " + trusted.Error().Message +
                       ": a program to run must belong to " + platform::TrustedOwners(geteuid()) +
                       " and be writable by nobody else, and so must every folder above it" +
                       std::string(kOutletsStayOff));
}

// checkProgram: the file is on disk and trusted, so the program it names is judged too.
TConfigRead Parse(std::string_view text, const std::string& fileName, bool checkProgram,
                  bool readSecrets = true) {
  TParse p;
  p.Text = text;
  p.FileName = fileName;
  p.Context.BaseDir = FolderOf(fileName);
  p.Context.FileName = fileName;
  p.Context.LineNo = &p.LineNo;
  p.Context.ReadSecrets = readSecrets;
  const int result = ini_parse_stream(ReadLine, &p, HandleKey, &p);
  if (result > 0 && (!p.Error || result < p.Error->Line)) {
    p.Error =
        TConfigError{fileName, result, "", "not a key = value line (a comment starts with # or ;)"};
  } else if (result < 0 && !p.Error) {
    p.Error = TConfigError{fileName, 0, "", "out of memory while reading"};
  }
  if (!p.Error) {
    if (auto cross = CrossCheck(p.Config); !cross) {
      const TCrossProblem& problem = cross.Error();
      const auto line = p.Seen.find(problem.Key);
      p.Error = TConfigError{fileName, line == p.Seen.end() ? 0 : line->second, problem.Key,
                             problem.Problem};
    }
  }
  if (!p.Error && checkProgram && !p.Config.OnCall.empty()) {
    if (auto hook = TrustedHook(p.Config.OnCall); !hook) {
      p.Error = TConfigError{fileName, p.OnCallLine, "on_call", hook.Error().Message, true};
    }
  }
  if (p.Error) return std::move(*p.Error);
  return std::move(p.Config);
}

}  // namespace

std::string TListenAddress::Text() const {
  if (Host.find(':') != std::string::npos) return "[" + Host + "]:" + std::to_string(Port);
  return Host + ":" + std::to_string(Port);
}

std::string TBrokerUrl::Text() const {
  std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  return std::string(Tls ? "mqtts://" : "mqtt://") + host + ":" + std::to_string(Port);
}

std::string TConfigError::Text() const {
  std::string out = File;
  if (Line > 0) out += ":" + std::to_string(Line);
  out += ": ";
  if (!Key.empty()) out += Key + ": ";
  return out + Problem;
}

std::string TConfigError::TextOnReload() const {
  std::string out = Text();
  if (out.ends_with(kOutletsStayOff)) out.resize(out.size() - kOutletsStayOff.size());
  return out + "; not taken, the outlets keep the settings they had";
}

text::TStatus TrustedOnCall(const TOutletConfig& config) {
  if (config.OnCall.empty()) return {};
  auto hook = TrustedHook(config.OnCall);
  if (hook) return {};
  std::string problem = std::move(hook).Error().Message;
  if (problem.ends_with(kOutletsStayOff)) problem.resize(problem.size() - kOutletsStayOff.size());
  return text::Failure("on_call: " + config.OnCall + " " + problem);
}

std::string TOutletChanges::Text() const {
  const auto word = [](TOutletChange change) {
    switch (change) {
      case TOutletChange::None:
        return "";
      case TOutletChange::Kept:
        return "kept";
      case TOutletChange::Changed:
        return "changed";
      case TOutletChange::Restarted:
        return "restarted";
      case TOutletChange::Started:
        return "started";
      case TOutletChange::Stopped:
        return "stopped";
    }
    return "";
  };
  std::string out;
  const auto add = [&](std::string_view part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  if (Ncid != TOutletChange::None) add("ncid " + std::string(word(Ncid)));
  if (Mqtt != TOutletChange::None) add("mqtt " + std::string(word(Mqtt)));
  if (ClearsRetained) add("old retained topics cleared");
  if (Hook != TOutletChange::None) add("on_call " + std::string(word(Hook)));
  if (Http != TOutletChange::None) add("http " + std::string(word(Http)));
  return out.empty() ? "no outlet configured" : out;
}

std::string MqttTopicOf(const TOutletConfig& config) {
  if (config.MqttTopicGiven || config.Line == "-") return config.MqttTopic;
  return config.MqttTopic + "/line/" + text::LabelCode(config.Line);
}

TOutletChanges CompareOutletConfigs(const TOutletConfig& a, const TOutletConfig& b) {
  // For an outlet on before and after: restarted, changed in place, or kept.
  const auto judge = [](bool on, bool was, bool restart, bool change) {
    if (!on && !was) return TOutletChange::None;
    if (!was) return TOutletChange::Started;
    if (!on) return TOutletChange::Stopped;
    if (restart) return TOutletChange::Restarted;
    return change ? TOutletChange::Changed : TOutletChange::Kept;
  };
  const bool line = a.Line != b.Line;
  TOutletChanges out;
  out.Ncid =
      judge(b.Ncid.has_value(), a.Ncid.has_value(),
            a.Ncid != b.Ncid || a.NcidMaxClients != b.NcidMaxClients || a.NcidAllow != b.NcidAllow,
            a.NcidLog != b.NcidLog || line);
  const bool topics = MqttTopicOf(a) != MqttTopicOf(b) || line;
  out.Mqtt = judge(
      b.Mqtt.has_value(), a.Mqtt.has_value(),
      a.Mqtt != b.Mqtt || a.MqttUser != b.MqttUser || a.MqttPassword != b.MqttPassword || topics,
      a.MqttQueue != b.MqttQueue);
  out.ClearsRetained = out.Mqtt == TOutletChange::Restarted && topics;
  out.Hook = judge(!b.OnCall.empty(), !a.OnCall.empty(), false, a.OnCall != b.OnCall || line);
  out.Http = judge(b.Http.has_value(), a.Http.has_value(),
                   a.Http != b.Http || a.HttpMaxClients != b.HttpMaxClients ||
                       a.HttpUser != b.HttpUser || a.HttpPasswordHash != b.HttpPasswordHash ||
                       a.HttpCert != b.HttpCert || a.HttpKey != b.HttpKey,
                   line);
  return out;
}

text::TResult<TListenAddress> ParseListenAddress(std::string_view text) {
  auto split = SplitHostPort(text);
  if (!split) return split.Error();
  auto& [host, port, bracketed] = *split;
  if (port.empty()) {
    if (bracketed) {
      return text::Failure(Quoted(text) + " has no port; write [address]:port");
    }
    // A bare port: the feed stays on this machine unless another address is written.
    port = host;
    host = "127.0.0.1";
  }
  const auto number = ParsePort(port);
  if (!number) return number.Error();
  if (host == "localhost") host = "127.0.0.1";
  if (bracketed ? !IsIpv6(host) : !IsIpv4(host)) {
    return text::Failure(
        Quoted(host) +
        " is not an IP address; write an IPv4 address, [an IPv6 address] or localhost");
  }
  return TListenAddress{host, *number};
}

text::TResult<TBrokerUrl> ParseBrokerUrl(std::string_view text) {
  TBrokerUrl url;
  std::string_view rest;
  if (text.starts_with("mqtt://")) {
    rest = text.substr(7);
  } else if (text.starts_with("mqtts://")) {
    url.Tls = true;
    rest = text.substr(8);
  } else {
    return text::Failure(Quoted(text) +
                         " is not a broker URL; write mqtt://host:port or mqtts://host:port");
  }
  if (rest.find('@') != std::string_view::npos) {
    return text::Failure(
        "the URL holds a user or password; use mqtt_user and mqtt_password_file instead");
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('/') != std::string_view::npos) {
    return text::Failure(Quoted(text) + " has a path; the topic goes in mqtt_topic");
  }
  auto split = SplitHostPort(rest);
  if (!split) return split.Error();
  const auto& [host, port, bracketed] = *split;
  if (bracketed ? !IsIpv6(host) : !IsHostName(host)) {
    return text::Failure(Quoted(text) + " has no valid host name or address");
  }
  url.Host = host;
  if (port.empty()) {
    url.Port = url.Tls ? kMqttsPort : kMqttPort;
  } else {
    const auto number = ParsePort(port);
    if (!number) return number.Error();
    url.Port = *number;
  }
  return url;
}

TConfigRead ParseOutletConfig(std::string_view text, const std::string& fileName) {
  return Parse(text, fileName, false);
}

namespace {

// Whose file may say what: the process's user (the outlets that act on it), or whoever owns it
// (a reader of the label only, who is commonly not the service's user).
enum class TOwner { Process, Anyone };

// The text of the file at path, nothing when there is none, or why it is not to be used.
text::TResult<std::optional<std::string>, TConfigError> ReadConfigText(const std::string& path,
                                                                       TOwner owner) {
  const auto failed = [&](std::string problem, bool untrusted = false) {
    return TConfigError{path, 0, "", std::move(problem), untrusted};
  };
  const auto judged = [&](const struct stat& st) {
    return platform::TrustedFile(st, owner == TOwner::Process ? geteuid() : st.st_uid);
  };
  const auto untrusted = [&](const std::string& why) {
    if (owner == TOwner::Anyone) {
      return failed("not used, as " + why + ": nobody but its owner may write the file", true);
    }
    return failed("not used, as " + why + ": the file that says what runs must belong to " +
                      platform::TrustedOwners(geteuid()) +
                      " and be writable by nobody else; the outlets stay off",
                  true);
  };
  // Whatever someone else put there (a file, a folder, a FIFO, one only they may read) is
  // theirs, never a reason for the owner to stop.
  const int fd = platform::OpenFollowingTrustedLink(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return std::optional<std::string>();
    if (error == ELOOP) return failed("not used: it is a link that someone else put there", true);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (auto trusted = judged(st); !trusted) return untrusted(trusted.Error().Message);
    }
    return failed(std::string("cannot read the file: ") + std::strerror(error));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return failed(std::string("cannot read the file: ") + std::strerror(error));
  }
  // Judged before a byte of it is read: an untrusted file must not even name the password file.
  if (auto trusted = judged(st); !trusted) {
    close(fd);
    return untrusted(trusted.Error().Message);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return failed("not a regular file");
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > kMaxFileSize) {
        close(fd);
        return failed("the file is larger than " + std::to_string(kMaxFileSize / 1024) + " KiB");
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return failed(std::string("cannot read the file: ") + std::strerror(error));
    }
    break;
  }
  close(fd);
  return std::optional<std::string>(std::move(text));
}

}  // namespace

TConfigRead ReadOutletConfig(const std::string& path) {
  auto text = ReadConfigText(path, TOwner::Process);
  if (!text) return std::move(text).Error();
  if (!*text) return TOutletConfig{};
  return Parse(**text, path, true);
}

namespace {

// The file as a reader that only shows calls takes it: anyone's, no secrets opened.
TConfigRead ReadToShow(const std::string& path) {
  auto text = ReadConfigText(path, TOwner::Anyone);
  if (!text) return std::move(text).Error();
  if (!*text) return TOutletConfig{};
  return Parse(**text, path, false, false);
}

}  // namespace

text::TResult<std::string, TConfigError> ReadOutletLine(const std::string& path) {
  TConfigRead read = ReadToShow(path);
  if (!read) return std::move(read).Error();
  return std::move(read->Line);
}

text::TResult<TUnitKind, TConfigError> ReadOutletUnit(const std::string& path) {
  TConfigRead read = ReadToShow(path);
  if (!read) return std::move(read).Error();
  return read->Unit;
}

text::TStatusOf<TConfigError> ApplyOutletOverrides(TOutletConfig& config,
                                                   const TConfigOverrides& overrides) {
  const TContext context;  // relative paths from the current folder, as a shell user expects
  for (const auto& [key, value] : overrides) {
    if (auto set = SetKey(config, key, value, context); !set) {
      return TConfigError{"command line", 0, key, std::move(set).Error().Message};
    }
  }
  if (auto cross = CrossCheck(config); !cross) {
    return TConfigError{"command line", 0, cross.Error().Key, cross.Error().Problem};
  }
  const bool programGiven = std::any_of(overrides.begin(), overrides.end(),
                                        [](const auto& o) { return o.first == "on_call"; });
  if (programGiven && !config.OnCall.empty()) {
    if (auto hook = TrustedHook(config.OnCall); !hook) {
      return TConfigError{"command line", 0, "on_call", hook.Error().Message, true};
    }
  }
  return {};
}

}  // namespace kalmir
