// Bytes from the terminal in, events out: whatever arrives, decoding neither crashes nor
// reports a mouse position off the screen, and nothing stays pending after a flush.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tv/terminal/terminal_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tv::TTerminalInput in;
  in.SetScreenSize({80, 25});
  in.AddKey("\x1B[d", tv::kbLeft, tv::kbLeftShift);
  std::vector<tv::TEvent> out;
  // The first byte splits the input in two reads, as a short read would.
  const std::size_t split = size ? data[0] % (size + 1) : 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  in.Feed(bytes.substr(0, split), out);
  in.Feed(bytes.substr(split), out);
  in.Flush(out);
  if (in.Pending()) std::abort();
  for (const auto& e : out) {
    if ((e.What & tv::evMouse) &&
        (e.Where.X < 0 || e.Where.Y < 0 || e.Where.X >= 80 || e.Where.Y >= 25))
      std::abort();
  }
  return 0;
}
