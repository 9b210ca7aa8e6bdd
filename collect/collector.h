// kalmir collect: the calls of every unit on a broker, each line's kept in its own folder of
// DIR (collect_store.h). A subscriber and nothing else: it publishes nothing, so it never
// disturbs the topics it reads.
//
// The session is persistent (clean session off, a fixed client id): while the collector is
// away the broker keeps the calls of its subscriptions, QoS 1, within the broker's own
// max_queued_messages, and hands them over when it is back. libmosquitto acknowledges a call
// before it hands it to us; the store writes it to its line's log there and then, so a
// collector killed at any point loses at most the one call being handed over in that instant,
// and what one wake-up of its loop read is made durable (fdatasync) before it waits again.
//
// It runs on one TEventLoop: the broker's socket, a timer at the keepalive deadline, one at the
// deadline of a connection attempt (10 s: the attempt never holds the loop, which serves the
// web page), a timer for the next attempt (1 s, doubling to 30 s); the end signals end it in
// order. The
// connection's loss and return are logged once each, to standard error.
//
// With http (kalmir.conf's, or --http) the web page runs on the same loop over every line
// (web/site in lines mode): the book of DIR, each line's log read only, each call told to the
// page's event streams once it is in its line's log. Its keys and rules are the service's
// (loopback unless configured; another address needs http_user and http_password_file); an
// address it cannot listen on ends the collector at start as a bad kalmir.conf. No fetch.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "outlets/outlet_config.h"

namespace kalmir {

struct TCollectOptions {
  std::string Dir;
  std::string Mqtt;      // mqtt://host[:port] or mqtts://host[:port]; empty: kalmir.conf's
  std::string ClientId;  // empty: "kalmir-collect-<host name>"
  std::vector<std::string> Topics;  // besides kalmir/call and kalmir/line/+/call
  long MaxLines = -1;               // -1: kalmir.conf's collect_max_lines, else 256
  // kalmir.conf's keys given on the command line (mqtt_user, mqtt_password_file, the http
  // keys).
  TConfigOverrides Overrides;
  bool Verbose = false;
};

// Runs until SIGTERM or SIGINT; the exit code (collect --help names them).
int RunCollector(const TCollectOptions& options);

}  // namespace kalmir
