// Any bytes as a help file: open it, fetch topics (those its index names and a few others)
// and lay them out at several widths. Nothing may crash, hang or read outside the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tv/base/stream.h"
#include "tv/help/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tv::THelpFile file(new tv::TMemoryStream(bytes));
  std::vector<uint16_t> contexts = {0, 1, 28, 0xFF03, 0xFFFF};
  for (size_t at = 16; at + 2 <= size && contexts.size() < 12; at += 8)
    contexts.push_back(static_cast<uint16_t>(data[at] | data[at + 1] << 8));
  for (uint16_t context : contexts) {
    std::unique_ptr<tv::THelpTopic> topic(file.GetTopic(context));
    for (int width : {1, 7, 78}) {
      const tv::THelpLayout layout = topic->Layout(width);
      for (const tv::THelpRefSpot& spot : layout.Spots) {
        const std::string& line = layout.Lines.at(spot.Line);
        if (spot.Column < 0 || spot.Length < 1 ||
            static_cast<size_t>(spot.Column + spot.Length) > line.size())
          __builtin_trap();
      }
    }
  }
  return 0;
}
