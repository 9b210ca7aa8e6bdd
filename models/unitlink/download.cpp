#include "models/unitlink/download.h"

#include "models/unitlink/byte_item.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/port_timer.h"
#include "platform/process_end.h"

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

}  // namespace

TDownloadOutcome Download(tv::TCollection& imageBytes, bool& downloadBusy, TCallSink& sink) {
  imageBytes.FreeAll();
  if (!PortPresent() && !ReopenPort()) return TDownloadOutcome::LinkFailed;

  MaskInterrupts();
  StartTimer();
  TReceived received = Handshake();
  if (received == TReceived::Yes) received = Transfer(imageBytes);
  UnmaskInterrupts();
  StopTimer();
  if (received != TReceived::Yes) {
    // Half an image is no image.
    imageBytes.FreeAll();
    return received == TReceived::Interrupted ? TDownloadOutcome::Interrupted
                                              : TDownloadOutcome::LinkFailed;
  }

  uint32_t sum = 0;
  for (int i = 0; i < kImageCheckByte; ++i) sum += ImageByte(imageBytes, i);
  if ((sum & 0xFF) != ImageByte(imageBytes, kImageCheckByte)) return TDownloadOutcome::SumFailed;

  downloadBusy = true;
  // A random image passes the 8-bit sum once in 256 times; its calls then show clocks no unit
  // has, which give it away.
  if (!DecodeImage(imageBytes, downloadBusy, sink)) return TDownloadOutcome::SumFailed;
  return TDownloadOutcome::Decoded;
}

}  // namespace kalmir
