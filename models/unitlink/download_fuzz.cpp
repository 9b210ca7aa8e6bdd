// Download against any byte stream at the far end of the line. Every read of the UART's line
// status or receive buffer, and every timer sample (two bytes), takes the next input bytes; once
// they run out, the line is silent and the timer keeps ticking, so the download must end.
// The stream may hold several answers, so the repeats of an image with an odd clock are
// fetched from it too. Whatever the stream: interrupts and the timer gate are back as they
// were, the sink is told once for a decoded image and never otherwise, a decoded image (the
// last one fetched) is one whose check byte matches, and any other outcome holds no image or a
// refused whole one, refused for its check byte or for a new call whose clock no unit shows;
// at most three images are fetched, and a call whose clock no unit shows is appended only when
// the stream brought two whole images alike in a row.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "models/calllog/call_log_file.h"
#include "models/calllog/testing_call_sink.h"
#include "models/calllog/testing_fuzz_call_log.h"
#include "models/settings/settings_file.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/download.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/port_timer.h"
#include "models/unitlink/testing_image.h"
#include "platform/serial/pc_io.h"

namespace {

class TStreamPortIO : public platform::TPortIO {
 public:
  const uint8_t* Data = nullptr;
  std::size_t Size = 0, At = 0;
  bool Interrupts = true;
  uint8_t Port61 = 0;
  int LatchRead = 0;
  uint16_t Latched = 0;
  long Silent = 0;
  int Left = 0;
  std::vector<uint8_t> Current;
  std::vector<std::vector<uint8_t>> Images;  // every whole image read, in turn

  uint8_t In(uint16_t port) override {
    if (port == 0x2FD) return At < Size ? Data[At++] : 0x00;
    if (port == 0x2F8) {
      const uint8_t value = At < Size ? Data[At++] : 0x00;
      // The handshake reads data only to look for the acknowledgement, and the transfer
      // reads the 694 bytes after it: so the stream's whole images are known here.
      if (Left > 0) {
        Current.push_back(value);
        if (--Left == 0) Images.push_back(Current);
      } else if (value == 0xEB) {
        Left = kalmir::kImageSize;
        Current.clear();
      }
      return value;
    }
    if (port == 0x42) return static_cast<uint8_t>(LatchRead++ == 0 ? Latched : Latched >> 8);
    if (port == 0x61) return Port61;
    return 0xFF;
  }
  void Out(uint16_t port, uint8_t value) override {
    if (port == 0x61) Port61 = value;
    if (port == 0x43 && value == 0x86) {
      LatchRead = 0;
      if (At + 1 < Size) {
        Latched = static_cast<uint16_t>(Data[At] | Data[At + 1] << 8);
        At += 2;
      } else {
        // A running timer once the stream is over: every sample a tick, a new run every
        // second sample.
        Latched = static_cast<uint16_t>(Silent++ % 2);
      }
    }
  }
  void Cli() override { Interrupts = false; }
  void Sti() override { Interrupts = true; }
  bool HasDevice() const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalmir;
  testing::OpenFuzzCallLog({});
  Settings.RememberFlags = 3;

  TStreamPortIO io;
  io.Data = data;
  io.Size = size;
  SetPortIO(&io);
  InitPort(1);
  tv::TCollection image(kImageSize, 0);
  bool busy = false;
  testing::TAppendingSink sink;
  const TDownloadOutcome outcome = Download(image, busy, sink);
  const bool ok = outcome == TDownloadOutcome::Decoded;
  bool impossible = false;
  if (outcome == TDownloadOutcome::SumFailed && image.Count() == kImageSize)
    NewCalls(image, &impossible);
  SetPortIO(nullptr);
  bool oddAppended = false;
  for (TCallRecNo r = 0; r < CallLogFile.RecordCount(); ++r)
    oddAppended |= !fixtures::RecordClockPossible(CallLogFile.ReadRecord(r));
  CallLogFile.Close();

  // A call no unit's clock shows goes in only from two whole images alike in a row.
  if (oddAppended) {
    bool twice = false;
    for (std::size_t i = 1; i < io.Images.size(); ++i) twice |= io.Images[i] == io.Images[i - 1];
    if (!twice) std::abort();
  }
  if (io.Images.size() > static_cast<std::size_t>(kMostFetches)) std::abort();

  if (!io.Interrupts || (io.Port61 & 0x01) || busy) std::abort();
  if (sink.Told != (ok ? 1 : 0)) std::abort();
  if (image.Count() != 0 && image.Count() != kImageSize) std::abort();
  if (ok && image.Count() != kImageSize) std::abort();
  if (image.Count() == kImageSize) {
    unsigned sum = 0;
    for (int i = 0; i < kImageCheckByte; ++i) sum += ImageByte(image, i);
    const bool sumMatches = (sum & 0xFF) == ImageByte(image, kImageCheckByte);
    if (ok && !sumMatches) std::abort();
    if (!ok && sumMatches && !impossible) std::abort();
  }
  return 0;
}
