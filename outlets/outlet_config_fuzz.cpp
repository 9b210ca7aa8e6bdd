// kalmir.conf is written by hand: any bytes give the settings or one error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "outlets/outlet_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = kalmir::ParseOutletConfig(text, "/nonexistent/kalmir.conf");
  if (!read) (void)read.Error().Text();
  return 0;
}
