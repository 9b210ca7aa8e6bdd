#include "models/unitlink/download.h"

#include <utility>
#include <vector>

#include "models/calllog/call_sink.h"
#include "models/unitlink/byte_item.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/port_timer.h"
#include "platform/process/process_end.h"

namespace kalmir {

namespace {

enum class TReceived { Yes, No, Interrupted };

// Offers the request until the unit acknowledges. No on the time-out, or at once when the
// line goes away.
TReceived Handshake() {
  uint32_t ticks = 0;
  for (;;) {
    if (platform::EndSignal() != 0) return TReceived::Interrupted;
    const uint8_t status = LineStatus();
    if (CountTick(ticks, SampleTimer())) return TReceived::No;
    if (!PortPresent()) return TReceived::No;
    if (status & kLineTransmitFree) {
      WriteData(kUnitRequest);
      if ((LineStatus() & kLineReceived) && ReadData() == kUnitAcknowledge) return TReceived::Yes;
    }
  }
}

// Waits for the next image byte. The silence is measured on the running timer: each time its
// count starts a new run (the sample goes up) another 27.46 ms have passed, however fast or
// slow the polling is. No after kImageGapRuns of them, or once the whole image has waited
// kImageRuns (counted in runs), or at once when the line goes away.
TReceived AwaitByte(int& imageRuns) {
  uint16_t last = SampleTimer();
  int runs = 0;
  while (!(LineStatus() & kLineReceived)) {
    if (platform::EndSignal() != 0) return TReceived::Interrupted;
    if (!PortPresent()) return TReceived::No;
    const uint16_t sample = SampleTimer();
    if (sample > last && (++runs >= kImageGapRuns || ++imageRuns >= kImageRuns))
      return TReceived::No;
    last = sample;
  }
  return TReceived::Yes;
}

TReceived Transfer(tv::TCollection& imageBytes) {
  int imageRuns = 0;
  for (int i = 0; i < kImageSize; ++i) {
    if (const TReceived r = AwaitByte(imageRuns); r != TReceived::Yes) return r;
    imageBytes.Insert(new TByteItem(ReadData()));
  }
  return TReceived::Yes;
}

// One exchange, request to check byte, into imageBytes; half an image is no image, so it is
// left empty unless the whole image came.
TReceived Fetch(tv::TCollection& imageBytes) {
  imageBytes.FreeAll();
  MaskInterrupts();
  StartTimer();
  TReceived received = Handshake();
  if (received == TReceived::Yes) received = Transfer(imageBytes);
  UnmaskInterrupts();
  StopTimer();
  if (received != TReceived::Yes) imageBytes.FreeAll();
  return received;
}

bool SumMatches(const tv::TCollection& image) {
  uint32_t sum = 0;
  for (int i = 0; i < kImageCheckByte; ++i) sum += ImageByte(image, i);
  return (sum & 0xFF) == ImageByte(image, kImageCheckByte);
}

std::vector<uint8_t> BytesOf(const tv::TCollection& image) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(image.Count()));
  for (int i = 0; i < image.Count(); ++i) bytes[static_cast<std::size_t>(i)] = ImageByte(image, i);
  return bytes;
}

}  // namespace

TDownloadOutcome Download(tv::TCollection& imageBytes, bool& downloadBusy, TCallSink& sink) {
  imageBytes.FreeAll();
  if (!PortPresent() && !ReopenPort()) return TDownloadOutcome::LinkFailed;

  // The image before this one, and its new calls, while an odd clock waits for a repeat.
  std::vector<uint8_t> earlier;
  std::vector<TCallRecord> earlierCalls;
  for (int fetch = 1;; ++fetch) {
    if (const TReceived received = Fetch(imageBytes); received != TReceived::Yes)
      return received == TReceived::Interrupted ? TDownloadOutcome::Interrupted
                                                : TDownloadOutcome::LinkFailed;

    std::vector<TCallRecord> calls;
    if (fetch > 1 && BytesOf(imageBytes) == earlier) {
      // Noise does not repeat itself byte for byte: the odd clock is what the unit holds.
      calls = std::move(earlierCalls);
    } else {
      if (!SumMatches(imageBytes)) return TDownloadOutcome::SumFailed;
      // A random image passes the 8-bit sum once in 256 times; its new calls then show clocks
      // no unit has. So does a unit that stored a bad entry, until 99 newer calls push it out:
      // only a second look tells the two apart.
      bool odd = false;
      calls = NewCalls(imageBytes, &odd);
      if (odd) {
        if (fetch == kMostFetches) return TDownloadOutcome::SumFailed;
        earlier = BytesOf(imageBytes);
        earlierCalls = std::move(calls);
        continue;
      }
    }
    downloadBusy = true;
    sink.AppendCalls(calls);
    downloadBusy = false;
    return TDownloadOutcome::Decoded;
  }
}

std::string_view DownloadOutcomeWord(TDownloadOutcome outcome) {
  switch (outcome) {
    case TDownloadOutcome::Decoded:
      return "decoded";
    case TDownloadOutcome::SumFailed:
      return "sum-failed";
    case TDownloadOutcome::LinkFailed:
      return "link-failed";
    case TDownloadOutcome::Interrupted:
      return "interrupted";
  }
  return "link-failed";
}

}  // namespace kalmir
