#include "outlets/mosquitto_library.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

namespace kalmir {

namespace {

// The soname of Debian's libmosquitto1, the ABI this code is written against.
constexpr char kSoname[] = "libmosquitto.so.1";

template <typename F>
bool Find(void* handle, const char* name, F& function, std::string& why) {
  function = reinterpret_cast<F>(dlsym(handle, name));
  if (!function && why.empty()) why = std::string(kSoname) + " lacks " + name;
  return function != nullptr;
}

text::TResult<const TMosquittoLibrary*> Load() {
  static TMosquittoLibrary f{};
  // Kept for the life of the process: the publisher's callbacks live in it.
  void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    return text::Failure(error ? error : std::string("cannot load ") + kSoname);
  }
  std::string why;
  const bool all =
      Find(handle, "mosquitto_lib_init", f.lib_init, why) &
      Find(handle, "mosquitto_new", f.new_client, why) &
      Find(handle, "mosquitto_destroy", f.destroy, why) &
      Find(handle, "mosquitto_int_option", f.int_option, why) &
      Find(handle, "mosquitto_username_pw_set", f.username_pw_set, why) &
      Find(handle, "mosquitto_will_set", f.will_set, why) &
      Find(handle, "mosquitto_connect_callback_set", f.connect_callback_set, why) &
      Find(handle, "mosquitto_disconnect_callback_set", f.disconnect_callback_set, why) &
      Find(handle, "mosquitto_publish_callback_set", f.publish_callback_set, why) &
      Find(handle, "mosquitto_connect_async", f.connect_async, why) &
      Find(handle, "mosquitto_disconnect", f.disconnect, why) &
      Find(handle, "mosquitto_publish", f.publish, why) &
      Find(handle, "mosquitto_socket", f.socket, why) &
      Find(handle, "mosquitto_want_write", f.want_write, why) &
      Find(handle, "mosquitto_loop_read", f.loop_read, why) &
      Find(handle, "mosquitto_loop_write", f.loop_write, why) &
      Find(handle, "mosquitto_loop_misc", f.loop_misc, why) &
      Find(handle, "mosquitto_strerror", f.strerror, why) &
      Find(handle, "mosquitto_connack_string", f.connack_string, why) &
      Find(handle, "mosquitto_connect", f.connect, why) &
      Find(handle, "mosquitto_subscribe", f.subscribe, why) &
      Find(handle, "mosquitto_message_callback_set", f.message_callback_set, why);
  if (!all) return text::Failure(why);
  // Reached through the library's handle, so they are the very OpenSSL it speaks TLS with.
  const auto optional = [handle](const char* name, auto& function) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
  };
  optional("mosquitto_ssl_get", f.ssl_get);
  optional("SSL_get_verify_result", f.ssl_get_verify_result);
  optional("X509_verify_cert_error_string", f.x509_verify_cert_error_string);
  optional("SSL_get_peer_cert_chain", f.ssl_get_peer_cert_chain);
  optional("OPENSSL_sk_value", f.sk_value);
  optional("X509_check_host", f.x509_check_host);
  optional("X509_check_ip_asc", f.x509_check_ip_asc);
  f.lib_init();
  return &f;
}

// OpenSSL's verification results: no trusted CA signed the certificate; it is made out to
// another name or address; a check of the library's own said no (its check of the name).
constexpr long kUnknownIssuer[] = {2, 18, 19, 20, 21};
constexpr long kHostnameMismatch = 62, kIpAddressMismatch = 64;
constexpr long kUnspecified = 1;

}  // namespace

std::string FailureReason(const TMosquittoLibrary& lib, int rc, mosquitto* mosq,
                          const std::string& host) {
  if (rc == MOSQ_ERR_TLS) return TlsFailure(lib, mosq, host);
  return rc == MOSQ_ERR_ERRNO && errno ? std::strerror(errno) : lib.strerror(rc);
}

std::string TlsFailure(const TMosquittoLibrary& lib, mosquitto* mosq, const std::string& host) {
  const std::string otherName = "the broker's certificate is made out to another name than " +
                                host + "; the URL must give a name the certificate names";
  void* ssl = lib.ssl_get && mosq ? lib.ssl_get(mosq) : nullptr;
  if (!ssl || !lib.ssl_get_verify_result) {
    return "the TLS handshake failed; is the broker's certificate trusted here and made out to " +
           host + "?";
  }
  const long result = lib.ssl_get_verify_result(ssl);
  if (result == kHostnameMismatch || result == kIpAddressMismatch) return otherName;
  const char* text = lib.x509_verify_cert_error_string && result != 0
                         ? lib.x509_verify_cert_error_string(result)
                         : nullptr;
  const std::string reason = text ? text : "error " + std::to_string(result);
  for (const long unknown : kUnknownIssuer) {
    if (result == unknown) {
      return "the broker's certificate is signed by no CA this machine trusts: " + reason;
    }
  }
  if (result != 0 && result != kUnspecified) {
    return "the broker's certificate is refused: " + reason;
  }
  // The chain was trusted: the library's own check of the name is what failed, or nothing
  // about the certificate did.
  void* chain = lib.ssl_get_peer_cert_chain ? lib.ssl_get_peer_cert_chain(ssl) : nullptr;
  void* leaf = chain && lib.sk_value ? lib.sk_value(chain, 0) : nullptr;
  if (!chain && result == 0 && lib.ssl_get_peer_cert_chain) {
    return "the connection ended before the broker showed a certificate; does the port speak "
           "TLS?";
  }
  if (leaf && lib.x509_check_host && lib.x509_check_ip_asc) {
    in6_addr address;
    const bool numeric = inet_pton(AF_INET, host.c_str(), &address) == 1 ||
                         inet_pton(AF_INET6, host.c_str(), &address) == 1;
    const int match = numeric ? lib.x509_check_ip_asc(leaf, host.c_str(), 0)
                              : lib.x509_check_host(leaf, host.data(), host.size(), 0, nullptr);
    if (match == 0) return otherName;
  }
  if (result != 0) return "the broker's certificate is refused: " + reason;
  return "the TLS handshake with the broker failed";
}

const text::TResult<const TMosquittoLibrary*>& MosquittoLibrary() {
  static const text::TResult<const TMosquittoLibrary*> loaded = Load();
  return loaded;
}

}  // namespace kalmir
