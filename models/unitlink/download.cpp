#include "models/unitlink/download.h"

#include "models/unitlink/byte_item.h"
#include "models/unitlink/image_decoder.h"
#include "models/unitlink/port_timer.h"

namespace kalmir {

namespace {

// Offers the request until the unit acknowledges. False on the time-out, or at once when the
// line goes away.
bool Handshake() {
  uint32_t ticks = 0;
  for (;;) {
    const uint8_t status = LineStatus();
    if (CountTick(ticks, SampleTimer())) return false;
    if (!PortPresent()) return false;
    if (status & kLineTransmitFree) {
      WriteData(kUnitRequest);
      if ((LineStatus() & kLineReceived) && ReadData() == kUnitAcknowledge) return true;
    }
  }
}

// Waits for the next image byte. The silence is measured on the running timer: each time its
// count starts a new run (the sample goes up) another 27.46 ms have passed, however fast or
// slow the polling is. False after kImageGapRuns of them, or at once when the line goes away.
bool AwaitByte() {
  uint16_t last = SampleTimer();
  int runs = 0;
  while (!(LineStatus() & kLineReceived)) {
    if (!PortPresent()) return false;
    const uint16_t sample = SampleTimer();
    if (sample > last && ++runs >= kImageGapRuns) return false;
    last = sample;
  }
  return true;
}

bool Transfer(tv::TCollection& imageBytes) {
  for (int i = 0; i < kImageSize; ++i) {
    if (!AwaitByte()) return false;
    imageBytes.Insert(new TByteItem(ReadData()));
  }
  return true;
}

}  // namespace

TDownloadOutcome Download(tv::TCollection& imageBytes, bool& downloadBusy, TCallSink& sink) {
  imageBytes.FreeAll();
  if (!PortPresent()) return TDownloadOutcome::LinkFailed;

  MaskInterrupts();
  StartTimer();
  const bool received = Handshake() && Transfer(imageBytes);
  UnmaskInterrupts();
  StopTimer();
  if (!received) {
    // Half an image is no image.
    imageBytes.FreeAll();
    return TDownloadOutcome::LinkFailed;
  }

  uint32_t sum = 0;
  for (int i = 0; i < kImageCheckByte; ++i) sum += ImageByte(imageBytes, i);
  if ((sum & 0xFF) != ImageByte(imageBytes, kImageCheckByte)) return TDownloadOutcome::SumFailed;

  downloadBusy = true;
  DecodeImage(imageBytes, downloadBusy, sink);
  return TDownloadOutcome::Decoded;
}

}  // namespace kalmir
