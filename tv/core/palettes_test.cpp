#include "tv/core/palettes.h"

#include <gtest/gtest.h>

#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv {
namespace {

// The program palette ends with the help viewer's entries, so a help window (whose palette
// points at entries 128..135) has colours of its own.
TEST(ProgramPalette, HoldsTheHelpEntriesAfterTheApplicationEntries) {
  TMemoryScreen screen(20, 5);
  TProgram app(&screen);
  const TPalette p = app.GetPalette();
  ASSERT_EQ(p.size(), 135u);
  EXPECT_EQ(p.substr(0, 4), std::string_view("\x71\x70\x78\x74", 4));
  EXPECT_EQ(p.substr(127), CHelpColor);
  EXPECT_EQ(p.substr(127), std::string_view("\x37\x3F\x3A\x13\x13\x30\x3E\x1E", 8));
}

}  // namespace
}  // namespace tv
