#include "models/unitlink/port_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "models/unitlink/testing_fake_port_io.h"

namespace kalmir {
namespace {

class PortTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PortBase = 0;
    SetPortIO(&Io);
  }
  void TearDown() override {
    SetPortIO(nullptr);
    PortBase = 0;
  }
  TFakePortIO Io;
};

TEST_F(PortTimerTest, InitPortProgramsCom2WithExactlyFiveWrites) {
  InitPort(1);
  EXPECT_EQ(PortBase, 0x2F8);
  std::vector<TPortAccess> expected = {OutAccess(0x2FB, 0x83), OutAccess(0x2F8, 0x06),
                                       OutAccess(0x2F9, 0x00), OutAccess(0x2FB, 0x03),
                                       OutAccess(0x2F9, 0x00)};
  EXPECT_EQ(Io.Log, expected);
}

TEST_F(PortTimerTest, EachPortIndexSelectsItsBase) {
  const uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  for (int index = 0; index < 4; ++index) {
    Io.Log.clear();
    InitPort(index);
    EXPECT_EQ(PortBase, bases[index]) << "PortIndex " << index;
    ASSERT_EQ(Io.Log.size(), 5u);
    EXPECT_EQ(Io.Log.front(), OutAccess(bases[index] + 3, 0x83));
  }
}

TEST_F(PortTimerTest, IndexOutsideTheTableLeavesNoPortAndTouchesNothing) {
  InitPort(2);
  for (int index : {-1, 4, 255}) {
    Io.Log.clear();
    InitPort(index);
    EXPECT_EQ(PortBase, 0) << "PortIndex " << index;
    EXPECT_FALSE(PortPresent());
    EXPECT_EQ(LineStatus(), 0);
    WriteData(0x00);
    ReadData();
    EXPECT_TRUE(Io.Log.empty()) << "PortIndex " << index;
  }
}

TEST_F(PortTimerTest, UartOperationsBeforeSetUpTouchNoAddress) {
  Io.SetDefault(0x3FD, 0x21);
  EXPECT_EQ(LineStatus(), 0);
  EXPECT_EQ(ReadData(), 0);
  WriteData(0x00);
  EXPECT_FALSE(PortPresent());
  EXPECT_TRUE(Io.Log.empty());
}

TEST_F(PortTimerTest, UartOperationsUseTheSetUpPort) {
  InitPort(3);
  Io.Log.clear();
  Io.Queue(0x2ED, 0x21);
  Io.Queue(0x2E8, 0xEB);
  EXPECT_EQ(LineStatus(), 0x21);
  EXPECT_EQ(ReadData(), 0xEB);
  WriteData(0x00);
  std::vector<TPortAccess> expected = {InAccess(0x2ED, 0x21), InAccess(0x2E8, 0xEB),
                                       OutAccess(0x2E8, 0x00)};
  EXPECT_EQ(Io.Log, expected);
}

TEST_F(PortTimerTest, PortPresentFollowsTheDevice) {
  InitPort(0);
  EXPECT_TRUE(PortPresent());
  Io.Device = false;
  EXPECT_FALSE(PortPresent());
}

TEST_F(PortTimerTest, InterruptMaskingReachesTheProcessorFlag) {
  MaskInterrupts();
  EXPECT_FALSE(Io.InterruptsEnabled);
  UnmaskInterrupts();
  EXPECT_TRUE(Io.InterruptsEnabled);
  EXPECT_EQ(Io.Log, (std::vector<TPortAccess>{{TPortAccess::Cli}, {TPortAccess::Sti}}));
}

TEST_F(PortTimerTest, StartTimerLoadsChannel2AndOpensOnlyTheGate) {
  Io.MakeRegister(0x61, 0xA2);
  StartTimer();
  std::vector<TPortAccess> expected = {OutAccess(0x43, 0xB6), OutAccess(0x42, 0xFF),
                                       OutAccess(0x42, 0xFF), InAccess(0x61, 0xA2),
                                       OutAccess(0x61, 0xA3)};
  EXPECT_EQ(Io.Log, expected);
}

TEST_F(PortTimerTest, StopTimerClosesOnlyTheGate) {
  Io.MakeRegister(0x61, 0xFF);
  StopTimer();
  std::vector<TPortAccess> expected = {InAccess(0x61, 0xFF), OutAccess(0x61, 0xFE)};
  EXPECT_EQ(Io.Log, expected);
}

TEST_F(PortTimerTest, SampleTimerLatchesThenReadsLowAndHigh) {
  Io.QueueSamples({0x2710, 0x1234});
  EXPECT_EQ(SampleTimer(), 0x2710);
  EXPECT_EQ(SampleTimer(), 0x1234);
  std::vector<TPortAccess> expected = {OutAccess(0x43, 0x86), InAccess(0x42, 0x10),
                                       InAccess(0x42, 0x27),  OutAccess(0x43, 0x86),
                                       InAccess(0x42, 0x34),  InAccess(0x42, 0x12)};
  EXPECT_EQ(Io.Log, expected);
}

TEST(TickRuleTest, OnlySamplesBelow10000AreTicks) {
  struct {
    uint16_t Sample;
    bool Tick;
  } cases[] = {{0, true}, {9999, true}, {10000, false}, {10001, false}, {0xFFFF, false}};
  for (auto c : cases) {
    uint32_t ticks = 7;
    CountTick(ticks, c.Sample);
    EXPECT_EQ(ticks, c.Tick ? 8u : 7u) << "sample " << c.Sample;
  }
}

TEST(TickRuleTest, TimeOutAtThe40000thTick) {
  uint32_t ticks = 0;
  int samples = 0;
  bool timedOut = false;
  while (!timedOut) {
    // Non-ticks in between must not bring the time-out nearer.
    timedOut = CountTick(ticks, 50000) || CountTick(ticks, 9999);
    samples += 2;
    ASSERT_LE(samples, 80002);
  }
  EXPECT_EQ(ticks, 40000u);
  EXPECT_EQ(samples, 80000);
}

}  // namespace
}  // namespace kalmir
