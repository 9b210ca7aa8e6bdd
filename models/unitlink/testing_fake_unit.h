// Test support: the caller-ID unit at the far end of a scripted UART. Built on TFakePortIO, so
// every access stays in the log; the line status, the received bytes and the timer samples
// are made up as the code under test polls them.
//
// The unit answers the AnswerOn-th request byte (0: never) with Noise, the acknowledgement
// 0xEB and then Image, cut after StopAfter image bytes when that is not negative. Image byte
// PauseBefore, if any, is held back until the timer has been seen starting PauseRuns new runs,
// counted from the first sample after the byte before it was read, which is how the download
// measures a silence; PauseRunsBefore, when set, gives such a pause for every image byte
// instead. The transmitter is always free.
//
// Once the whole Image has been read, the next request is answered again, with the next image
// of Repeats (no noise before it), until they run out: then requests go unanswered, as they
// do by default after the first answer.
//
// Timer samples come from Sample(index) when set, otherwise from a sweep that steps down by
// SweepStep per sample from 0xFFFF and wraps, as the running channel does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "models/unitlink/testing_fake_port_io.h"

namespace kalmir::fixtures {

class TFakeUnit : public TFakePortIO {
 public:
  explicit TFakeUnit(uint16_t base = 0x2F8) : Base(base) {}

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;

  int AnswerOn = 1;
  std::vector<uint8_t> Noise;
  std::vector<uint8_t> Image;
  int StopAfter = -1;
  int PauseBefore = -1;
  int PauseRuns = 0;
  std::function<int(int imageByte)> PauseRunsBefore;
  std::vector<std::vector<uint8_t>> Repeats;
  std::function<uint16_t(long index)> Sample;
  uint16_t SweepStep = 0x0400;

  // What happened.
  long Requests = 0;
  long RequestsAfterAnswer = 0;  // from an acknowledgement read to the last byte of its image
  int Answers = 0;               // acknowledgements queued
  long Samples = 0;
  int ImageBytesRead = 0;
  bool AcknowledgementRead = false;  // and the last byte of its image not yet

 private:
  bool ByteAvailable() const;
  uint8_t TakeByte();
  uint16_t NextSample();
  void StartAnswer();

  uint16_t Base;
  bool Answering = false;
  std::size_t NextRepeat = 0;
  std::deque<uint8_t> Before;  // noise and the acknowledgement still to be read
  bool Pausing = false;
  int RunsNeeded = 0;
  int RunsSeen = 0;
  bool HaveReference = false;
  uint16_t Reference = 0;
};

}  // namespace kalmir::fixtures
