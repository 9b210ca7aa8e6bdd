#include "outlets/mosquitto_library.h"

#include <dlfcn.h>

#include <string>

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
  f.lib_init();
  return &f;
}

}  // namespace

const text::TResult<const TMosquittoLibrary*>& MosquittoLibrary() {
  static const text::TResult<const TMosquittoLibrary*> loaded = Load();
  return loaded;
}

}  // namespace kalmir
