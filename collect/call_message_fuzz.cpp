// A call message comes from whoever may publish to the broker: any bytes give a call or a
// reason, never a crash, and a call's unit is always a label's code (never a path).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "collect/collect_store.h"
#include "text/label_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto call = kalmir::ParseCallMessage(text, why);
  if (call) {
    const auto label = text::LabelOfCode(call->Unit);
    if (!label || text::LabelCode(*label) != call->Unit ||
        call->Unit.find_first_of("/.") != std::string::npos)
      std::abort();
  }
  return 0;
}
