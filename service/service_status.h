// kalmir status: whether a service runs in a data folder and what it is doing, asked over the
// folder's kalmir.sock (service/service_socket.h), for a person or, with --json, a script.
//
// Exit codes (platform/runtime/exit_codes.h):
//   0   a service answered: its PID, version, device and whether the port is open, since when
//       it runs, its last fetch and result, and its outlets (the NCID feed's address and
//       clients, the MQTT broker and whether it is connected, the on-call hook)
//   3   kExitNoService: no service runs there (no socket, or nobody listens on it), as
//       systemctl status says of a unit that is not active
//   69  kExitUnavailable: a service is there but gave no answer in time, or closed at once (as
//       it does to a user who is neither its own nor in the folder's group)
//   76  kExitProtocol: what answered on the socket does not speak the service's protocol
//   77  kExitNoPermission: this user may not use the socket
//   1   kExitFileMissing: the folder cannot be entered
// The summary and the JSON go to standard output, the errors to standard error; with --json a
// folder without a service is {"running":false} on standard output as well.
//
// JSON: {"running":true,"pid":N,"version":S,"folder":S,"device":S|null,"port":"open"|
// "waiting","since":ISO,"line":S,"last_fetch":null|{"at":ISO,"result":"decoded"|"sum-failed"|
// "link-failed","new_calls":N},"outlets":{"ncid":null|{"address":S,"listening":B,"clients":N},
// "mqtt":null|{"broker":S,"connected":B,"queued":N},"hook":null|{"program":S}}}; times are
// ISO 8601 in local time with the UTC offset (a moment, unlike a call's stored clock).
#pragma once

#include <ctime>
#include <ostream>
#include <string>

#include "service/service_socket.h"

namespace kalmir {

// The summary for a person; now is the moment the "ago"s are counted from.
std::string StatusText(const TServiceStatus& status, const std::string& folder, std::time_t now);
// The JSON object, one line with its LF.
std::string StatusJson(const TServiceStatus& status, const std::string& folder);

// Asks the service of folder and prints what it says; the exit code.
int ShowServiceStatus(const std::string& folder, bool json, std::ostream& out, std::ostream& err);

}  // namespace kalmir
