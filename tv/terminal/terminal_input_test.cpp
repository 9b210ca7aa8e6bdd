#include "tv/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tv {
namespace {

// One event as text, so that a table row states the whole expectation.
std::string Describe(const TEvent& e) {
  char buf[64];
  if (e.What == evKeyDown)
    std::snprintf(buf, sizeof buf, "K%04X/%02X", e.KeyCode, e.ShiftState);
  else
    std::snprintf(buf, sizeof buf, "M%d %d,%d b%d", e.What, e.Where.X, e.Where.Y, e.Buttons);
  return buf;
}

std::string Decode(TTerminalInput& in, std::string_view bytes, bool flush = true) {
  std::vector<TEvent> out;
  in.Feed(bytes, out);
  if (flush) in.Flush(out);
  std::string text;
  for (const auto& e : out) text += (text.empty() ? "" : " ") + Describe(e);
  return text;
}

std::string Decode(std::string_view bytes) {
  TTerminalInput in;
  return Decode(in, bytes);
}

TEST(TerminalInputTest, KeyTable) {
  struct Case {
    std::string_view Bytes;
    std::string_view Events;
  } cases[] = {
      {"a", "K1E61/00"},
      {"A", "K1E41/00"},
      {" ", "K3920/00"},
      {"1", "K0231/00"},
      {"\r", "K1C0D/00"},
      {"\t", "K0F09/00"},
      {"\x7F", "K0E08/00"},
      {"\x08", "K0E08/00"},
      {"\x19", "K1519/04"},        // Ctrl-Y
      {"\x1B", "K011B/00"},        // Esc alone, after the escape delay
      {"\x1B[Z", "K0F00/02"},      // Shift-Tab
      {"\x1BOP", "K3B00/00"},      // F1
      {"\x1B[21~", "K4400/00"},    // F10
      {"\x1B[15;5~", "K6200/04"},  // Ctrl-F5
      {"\x1B[1;2P", "K5400/02"},   // Shift-F1
      {"\x1B[1;3R", "K6A00/08"},   // Alt-F3
      {"\x1B[A", "K4800/00"},
      {"\x1BOB", "K5000/00"},
      {"\x1B[1;2D", "K4B00/02"},  // Shift-Left
      {"\x1B[1;2C", "K4D00/02"},  // Shift-Right
      {"\x1B[1;5D", "K7300/04"},  // Ctrl-Left
      {"\x1B[1;5C", "K7400/04"},  // Ctrl-Right
      {"\x1B[1;5H", "K7700/04"},  // Ctrl-Home
      {"\x1B[1;5F", "K7500/04"},  // Ctrl-End
      {"\x1B[H", "K4700/00"},
      {"\x1B[4~", "K4F00/00"},
      {"\x1B[5~", "K4900/00"},
      {"\x1B[6~", "K5100/00"},
      {"\x1B[2~", "K5200/00"},
      {"\x1B[3~", "K5300/00"},
      {"\x1B[2;5~", "K0400/04"},  // Ctrl-Ins
      {"\x1B[3;5~", "K0600/04"},  // Ctrl-Del
      {"\x1B[2;2~", "K0500/02"},  // Shift-Ins
      {"\x1B[3;2~", "K0700/02"},  // Shift-Del
      {"\x1B[5;5~", "K8400/04"},  // Ctrl-PgUp
      {"\x1B[6;5~", "K7600/04"},  // Ctrl-PgDn
      {"\x1B[[A", "K3B00/00"},    // Linux console F1
      {"\x1Bx", "K2D00/08"},      // Alt-X
      {"\x1BX", "K2D00/08"},
      {"\x1B"
       "1",
       "K7800/08"},  // Alt-1
      {"\x1B"
       "0",
       "K8100/08"},
      {"\x1B\xD1\x87", "K2D00/08"},  // Alt with the Cyrillic letter on the X key
      {"\xD0\x96", "K0086/00"},      // Ж
      {"\xD1\x8F", "K00EF/00"},      // я
      {"\xE2\x82\xAC", ""},          // euro: no cp866 form
      {"\x1B[99~", ""},              // unknown sequences
      {"\x1B[?1;2c", ""},
      {"\x1B[1;5x", ""},
      {"\x1B\x1B", "K011B/00 K011B/00"},
      {"ab", "K1E61/00 K3062/00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.Bytes), c.Events) << "bytes: " << c.Bytes.substr(1);
}

TEST(TerminalInputTest, BrokenUtf8IsDropped) {
  struct Case {
    std::string_view Bytes;
    std::string_view Events;
  } cases[] = {
      {"\x80"
       "a",
       "K1E61/00"},
      {"\xFF"
       "a",
       "K1E61/00"},
      {"\xD0"
       "a",
       "K1E61/00"},
      {"\xE2\x94"
       "a",
       "K1E61/00"},
      {"\xD0", ""},
      {"\xC0\x80", ""},
      {"\xE0\x80\xAF"
       "a",
       "K1E61/00"},  // an overlong '/' types nothing
      {"\xED\xA0\x80"
       "a",
       "K1E61/00"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.Bytes), c.Events);
}

TEST(TerminalInputTest, SequenceSplitAcrossReadsWaitsForTheRest) {
  TTerminalInput in;
  EXPECT_EQ(Decode(in, "\x1B[1;", false), "");
  EXPECT_TRUE(in.Pending());
  EXPECT_EQ(Decode(in, "5D", false), "K7300/04");
  EXPECT_FALSE(in.Pending());
  EXPECT_EQ(Decode(in, "\x1B", false), "");
  EXPECT_TRUE(in.Pending());
  EXPECT_EQ(Decode(in, "", true), "K011B/00");
  EXPECT_EQ(Decode(in, "\xD0", false), "");
  EXPECT_EQ(Decode(in, "\x96", false), "K0086/00");
}

TEST(TerminalInputTest, UnfinishedSequenceIsDroppedOnFlush) {
  EXPECT_EQ(Decode("\x1B[1;5"), "");
  EXPECT_EQ(Decode("\x1B[<0;11"), "");
  EXPECT_EQ(Decode("\x1B["), "K1A5B/08");  // Esc then '[' typed slowly: Alt-[
}

TEST(TerminalInputTest, RegisteredSequencesWin) {
  TTerminalInput in;
  in.AddKey("\x1B[d", kbLeft, kbLeftShift);  // rxvt's Shift-Left
  in.AddKey("\x1B[2~", kbF9);
  EXPECT_EQ(Decode(in, "\x1B[d"), "K4B00/02");
  EXPECT_EQ(Decode(in, "\x1B[2~"), "K4300/00");
}

TEST(TerminalInputTest, SingleByteCharset) {
  TTerminalInput in;
  std::array<char32_t, 256> koi8{};
  for (int b = 0; b < 128; ++b) koi8[b] = b;
  koi8[0xE1] = U'А';
  koi8[0xC1] = U'а';
  in.SetSingleByteCharset(koi8);
  EXPECT_EQ(Decode(in, "\xE1\xC1x\x90"), "K0080/00 K00A0/00 K2D78/00");
}

TEST(TerminalInputTest, MouseReports) {
  struct Case {
    std::string_view Bytes;
    std::string_view Events;
  } cases[] = {
      {"\x1B[<0;11;6M\x1B[<0;11;6m", "M1 10,5 b1 M2 10,5 b0"},
      {"\x1B[<2;1;1M\x1B[<2;1;1m", "M1 0,0 b2 M2 0,0 b0"},
      // Both buttons, a drag with them held, then releases one by one.
      {"\x1B[<0;5;5M\x1B[<2;5;5M\x1B[<32;6;5M\x1B[<0;6;5m\x1B[<2;6;5m",
       "M1 4,4 b1 M1 4,4 b3 M4 5,4 b3 M2 5,4 b2 M2 5,4 b0"},
      {"\x1B[<1;5;5M\x1B[<1;5;5m", ""},                        // middle button
      {"\x1B[<64;5;5M\x1B[<65;5;5M", ""},                      // wheel
      {"\x1B[<35;5;5M", ""},                                   // move without a button
      {"\x1B[<0;81;5M", ""},                                   // outside the 80 x 25 screen
      {"\x1B[<0;5;5M\x1B[<0;200;5m", "M1 4,4 b1 M2 79,4 b0"},  // release outside: kept
      {"\x1B[<0;5;5m", ""},                                    // release of a button not held
      {"\x1B[M 0%\x1B[M#0%", "M1 15,4 b1 M2 15,4 b0"},         // classic form
      {"\x1B[<0;5;x\x1B[<0;5M", "K2D78/00 K324D/00"},          // malformed: dropped, odd byte kept
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.Bytes), c.Events) << c.Bytes.substr(1);
}

TEST(TerminalInputTest, MouseFollowsScreenSize) {
  TTerminalInput in;
  in.SetScreenSize({120, 40});
  EXPECT_EQ(Decode(in, "\x1B[<0;100;30M"), "M1 99,29 b1");
}

TEST(TerminalInputTest, EndlessSequenceIsDropped) {
  TTerminalInput in;
  EXPECT_EQ(Decode(in, "\x1B[" + std::string(100, '1'), false), "");
  EXPECT_FALSE(in.Pending());
  EXPECT_EQ(Decode(in, "~a"), "K297E/00 K1E61/00");
}

}  // namespace
}  // namespace tv
