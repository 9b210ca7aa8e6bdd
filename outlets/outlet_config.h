// kalmir.conf: where new calls go besides the call log (the NCID feed, an MQTT broker, a
// program run for each call). A text file in the data folder, `key = value` lines, `#` or `;`
// starting a comment line; no sections. The binary settings file is not touched by any of it.
//
//   key               value                                      default
//   ----------------  -----------------------------------------  ----------------------------
//   ncid              listen address of the NCID feed:           off
//                     host:port, [ipv6]:port or a bare port
//                     (a bare port listens on 127.0.0.1);
//                     host is an IP address or localhost
//   ncid_log          calls sent to a client at connect, 0-32767 500
//   ncid_max_clients  clients served at once, 1-4096             64
//   ncid_allow        addresses and networks that may connect    everyone who reaches the
//                     to the feed (outlets/address_rule.h)       address
//   mqtt              broker: mqtt://host[:port] or              off
//                     mqtts://host[:port] (TLS, system CAs)      ports 1883 / 8883
//   mqtt_user         user name at the broker                    none
//   mqtt_password_file file whose first line is the password;    none
//                     relative to the folder of kalmir.conf
//   mqtt_topic        topic prefix: <topic>/call, /last_call,    kalmir for the line "-",
//                     /status                                    else kalmir/line/<code> (the
//                                                                label's text::LabelCode)
//   mqtt_queue        calls held while the broker is away,       1000
//                     1-100000 (the oldest goes first)
//   on_call           absolute path of a program run per call    off
//   line              line label in NCID lines, MQTT and hooks   -
//   http              listen address of the web page, as ncid;   off
//                     any address but loopback needs http_user
//                     and http_password_file
//   http_max_clients  connections served at once, 1-1000         64
//   http_user         the one user name of the page's login      none: the page is read-only
//   http_password_file file whose first line is a crypt(3) hash  none
//                     of the password; relative as mqtt's
//   http_cert         TLS certificate chain (PEM) of the page    none: plain HTTP
//   http_key          its private key (PEM), a secret file       none
//   collect_max_lines lines kept by kalmir collect in this        256
//                     folder, 1-100000; a new one beyond is
//                     refused with a log line
//   unit              serial: a unit on the settings' COM port    serial
//                     feeds the folder; none: no unit, the calls
//                     come from elsewhere (a collector's line),
//                     so the terminal program only views and
//                     kalmir serve refuses to run there
//
// Trust: the file decides what runs (a program, where the password goes), and its folder is
// shared by a group, so it is used at all only when it belongs to the process's user or root
// and nobody else may write it; the program of on_call likewise, and every folder above it
// (platform/files/trusted_file.h). Otherwise the file is not even parsed: one TConfigError with
// Untrusted set names the file and the rule, and its owner runs with every outlet off; the
// same for anything else someone put there under the name (a folder, a FIFO, a file only
// they may read), so nobody but the owner can make the owner stop. A link
// named kalmir.conf or a password file that someone else planted is not followed. The password
// file must be a regular file whose first line holds at most 4 KiB (platform/files/secret_file.h);
// a password file its group or others may read is a warning in Warnings, not an error.
//
// An empty value of ncid, mqtt or on_call turns that outlet off (so a command-line override can
// switch off what the file turns on). Every other problem, an unknown key, a key given twice, a
// value that does not parse, a password file that cannot be read, is one TConfigError naming
// the file, the line, the key and what is wrong; nothing bad is ever silently ignored.
// The password never appears in an error or anywhere else but the connection to the broker.
//
// A running service reads the file again on SIGHUP: CompareOutletConfigs says what that does to
// each outlet, TOutlets::Apply (outlets.h) does it; a read that fails leaves the outlets as they
// were, with TextOnReload as its one log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outlets/address_rule.h"
#include "text/result.h"

namespace kalmir {

struct TListenAddress {
  std::string Host;  // a numeric IPv4 or IPv6 address, without brackets
  uint16_t Port = 0;
  // host:port, with brackets around an IPv6 host.
  std::string Text() const;
  bool operator==(const TListenAddress&) const = default;
};

struct TBrokerUrl {
  bool Tls = false;
  std::string Host;  // a name or a numeric address, without brackets
  uint16_t Port = 0;
  std::string Text() const;
  bool operator==(const TBrokerUrl&) const = default;
};

// Whether a unit feeds the folder's call log (unit = serial) or no unit is attached and the log
// is written by someone else (unit = none).
enum class TUnitKind { Serial, None };

struct TOutletConfig {
  std::optional<TListenAddress> Ncid;
  int NcidLog = 500;
  int NcidMaxClients = 64;
  std::vector<TAddressRule> NcidAllow;  // empty: every client that reaches the address
  std::optional<TBrokerUrl> Mqtt;
  std::string MqttUser;
  std::string MqttPasswordFile;
  std::string MqttPassword;  // read from MqttPasswordFile; never logged
  std::string MqttTopic = "kalmir";
  bool MqttTopicGiven = false;  // mqtt_topic is in the file: it stands for every line
  int MqttQueue = 1000;
  std::string OnCall;  // empty: no hook
  std::string Line = "-";
  bool LineGiven = false;  // the text or an override named a line (else a unit's default may)
  std::optional<TListenAddress> Http;
  int HttpMaxClients = 64;
  std::string HttpUser;
  std::string HttpPasswordFile;
  std::string HttpPasswordHash;  // crypt(3) form, read from HttpPasswordFile; never logged
  std::string HttpCert;          // paths, relative ones taken beside kalmir.conf
  std::string HttpKey;
  int CollectMaxLines = 256;  // read by the collector alone
  TUnitKind Unit = TUnitKind::Serial;
  // Things worth saying that stop nothing (a password file others may read), one line each
  // naming the file, the line and the key; the owner logs them.
  std::vector<std::string> Warnings;
};

struct TConfigError {
  std::string File;  // the file's path, or "command line" for an override
  int Line = 0;      // 1-based; 0 when there is no line (an override)
  std::string Key;   // empty for a line that is no key = value at all
  std::string Problem;
  // The file, or a program it names, may be changed by someone else: nothing of it is used,
  // and its owner goes on without the outlets instead of stopping.
  bool Untrusted = false;
  // One line: "kalmir.conf:7: ncid: ..." or "command line: ncid: ...".
  std::string Text() const;
  // The line a running owner logs when the file, read again, cannot be taken: it goes on with
  // what it had, whatever Text says a start would do.
  std::string TextOnReload() const;
};

// The configuration, or the one error that stopped it (every outlet then stays off).
using TConfigRead = text::TResult<TOutletConfig, TConfigError>;

// A missing file gives the defaults; any other failure to read it is an error on line 0, as is
// a file that is not trusted. A trusted file's on_call program is checked too.
TConfigRead ReadOutletConfig(const std::string& path);
// The line label of the file at path as its owner's service takes it, for a reader that only
// shows calls (a data command, commonly run by another member of the group): the same rules of
// links, size and form, but the file may belong to anyone as long as nobody else may write it,
// and no password file is opened. A missing file gives the default "-".
text::TResult<std::string, TConfigError> ReadOutletLine(const std::string& path);
// Whether a unit is attached to the folder of the file at path, read under the rules of
// ReadOutletLine: the terminal program of any member of the group asks it before it goes near
// a serial port. A missing file gives TUnitKind::Serial.
text::TResult<TUnitKind, TConfigError> ReadOutletUnit(const std::string& path);
// fileName names the text in errors; relative password files are looked up beside it.
TConfigRead ParseOutletConfig(std::string_view text, const std::string& fileName);

// Applies key=value overrides (the service's command line) in order, with the same checks as
// the file; a relative password file is taken from the current folder. On an error config
// keeps the overrides before the bad one. An on_call given here is checked for trust as the
// file's is.
using TConfigOverrides = std::vector<std::pair<std::string, std::string>>;
text::TStatusOf<TConfigError> ApplyOutletOverrides(TOutletConfig& config,
                                                   const TConfigOverrides& overrides);

// Done when the on_call program of config may run now, as ReadOutletConfig judges it, or when
// there is none; else why not (it, or a folder above it, can be changed by someone else). For
// a program kept from an earlier read when the file read again cannot be taken.
text::TStatus TrustedOnCall(const TOutletConfig& config);

// What a new configuration does to each outlet of a running owner. The line label is shared:
// the NCID feed and the hook take a new one in place, MQTT restarts, as its discovery entry is
// named after it.
//   ncid     restarted by a change of ncid, ncid_max_clients or ncid_allow (its clients connect
//            again); changed in place by ncid_log or line (the clients connected stay)
//   mqtt     restarted by a change of the broker, mqtt_user, the password (read from its file),
//            mqtt_topic or line; changed in place by mqtt_queue. With mqtt_topic or line
//            changed the old retained topics are cleared (ClearsRetained).
//   on_call  changed in place by another program or line: the next call runs it
//   http     restarted by a change of any http key (its connections are closed)
// Switched on or off, an outlet is started or stopped; the warnings are not compared.
enum class TOutletChange { None, Kept, Changed, Restarted, Started, Stopped };

struct TOutletChanges {
  TOutletChange Ncid = TOutletChange::None;
  TOutletChange Mqtt = TOutletChange::None;
  TOutletChange Hook = TOutletChange::None;
  bool ClearsRetained = false;
  TOutletChange Http = TOutletChange::None;
  bool operator==(const TOutletChanges&) const = default;
  // For the log: "ncid kept, mqtt restarted, old retained topics cleared, on_call changed";
  // "no outlet configured" when all are None; "http" names the web page.
  std::string Text() const;
};

TOutletChanges CompareOutletConfigs(const TOutletConfig& before, const TOutletConfig& after);

// The prefix of the MQTT topics: mqtt_topic when given, else one of the line's own, so that
// units of several lines on one broker never share a topic ("kalmir" for the line "-", whose
// topics are the same as before lines had their own).
std::string MqttTopicOf(const TOutletConfig& config);

// The parts of a value, also used by the outlets themselves.
text::TResult<TListenAddress> ParseListenAddress(std::string_view text);
text::TResult<TBrokerUrl> ParseBrokerUrl(std::string_view text);

}  // namespace kalmir
