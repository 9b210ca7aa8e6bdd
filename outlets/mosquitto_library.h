// libmosquitto, loaded when the MQTT outlet is first made rather than when the program starts.
// The library brings OpenSSL with it, more than a megabyte and a half of every process that
// maps it, and most users of the terminal program configure no broker: they should not pay
// for one. The functions the publisher calls are reached through MosquittoLibrary(), never
// directly, so nothing links the library (the Debian package depends on it by name).
#pragma once

#include <mosquitto.h>

#include <cstddef>
#include <string>

#include "text/result.h"

namespace kalmir {

struct TMosquittoLibrary {
  decltype(&::mosquitto_lib_init) lib_init;
  decltype(&::mosquitto_new) new_client;
  decltype(&::mosquitto_destroy) destroy;
  decltype(&::mosquitto_int_option) int_option;
  decltype(&::mosquitto_username_pw_set) username_pw_set;
  decltype(&::mosquitto_will_set) will_set;
  decltype(&::mosquitto_connect_callback_set) connect_callback_set;
  decltype(&::mosquitto_disconnect_callback_set) disconnect_callback_set;
  decltype(&::mosquitto_publish_callback_set) publish_callback_set;
  decltype(&::mosquitto_connect_async) connect_async;
  decltype(&::mosquitto_disconnect) disconnect;
  decltype(&::mosquitto_publish) publish;
  decltype(&::mosquitto_socket) socket;
  decltype(&::mosquitto_want_write) want_write;
  decltype(&::mosquitto_loop_read) loop_read;
  decltype(&::mosquitto_loop_write) loop_write;
  decltype(&::mosquitto_loop_misc) loop_misc;
  decltype(&::mosquitto_strerror) strerror;
  decltype(&::mosquitto_connack_string) connack_string;
  // A subscriber's (the collector's).
  decltype(&::mosquitto_connect) connect;
  decltype(&::mosquitto_subscribe) subscribe;
  decltype(&::mosquitto_message_callback_set) message_callback_set;
  // What a failed TLS handshake tells through OpenSSL, the library's own dependency; null when
  // the library or its OpenSSL lacks them (TlsFailure then says less).
  decltype(&::mosquitto_ssl_get) ssl_get;
  long (*ssl_get_verify_result)(const void* ssl);
  const char* (*x509_verify_cert_error_string)(long result);
  void* (*ssl_get_peer_cert_chain)(const void* ssl);
  void* (*sk_value)(const void* stack, int index);
  int (*x509_check_host)(void* cert, const char* name, std::size_t length, unsigned flags,
                         char** peer);
  int (*x509_check_ip_asc)(void* cert, const char* address, unsigned flags);
};

// The library, loaded and initialised on the first call, or why it cannot be loaded (for
// example "libmosquitto.so.1: cannot open shared object file"). Later calls give the same
// answer without trying again.
const text::TResult<const TMosquittoLibrary*>& MosquittoLibrary();

// Why the TLS handshake of mosq with the broker host failed, for a person to act on: the
// broker's certificate not trusted (with OpenSSL's reason), or made out to another name than
// host; the library's own words ("A TLS error occurred.") say neither. Call it right after the
// library answered MOSQ_ERR_TLS, before the client is destroyed.
std::string TlsFailure(const TMosquittoLibrary& lib, mosquitto* mosq, const std::string& host);

// What a failed call of the library (its return code rc, errno as the call left it) says, in
// words a person acts on: a TLS failure as TlsFailure tells it, the system's error for
// MOSQ_ERR_ERRNO, else the library's own text.
std::string FailureReason(const TMosquittoLibrary& lib, int rc, mosquitto* mosq,
                          const std::string& host);

}  // namespace kalmir
