// Test support for screen tests: a fixture's program driven as a user drives it. After each
// key, command or click the program takes its turn (RunUntilIdle), so the test then reads the
// screen as the user would see it.
//
// The fixture derives from TProgramDriver<itself> and holds the program as App and the
// in-memory screen as Screen. Clicks go to a row and column of the view under test: the
// fixture names the view's top-left screen cell as kViewOrigin and the column a click takes
// unless told as kClickColumn.
#pragma once

#include <cstdint>

#include "tv/core/program.h"
#include "tv/memory_screen/memory_screen.h"

namespace tv::testing {

template <class TFixture>
class TProgramDriver {
 public:
  void Pump() { RunUntilIdle(Self().App, Self().Screen); }
  void Key(uint16_t keyCode) {
    Self().Screen.InjectKey(keyCode);
    Pump();
  }
  void Command(uint16_t command) {
    Self().Screen.InjectCommand(command);
    Pump();
  }
  // A press and release on the view's row r, column c.
  void Click(int r, uint8_t buttons, bool dbl = false, int c = TFixture::kClickColumn) {
    Self().Screen.InjectClick(TFixture::kViewOrigin.X + c, TFixture::kViewOrigin.Y + r, buttons,
                              dbl);
    Pump();
  }

 private:
  TFixture& Self() { return static_cast<TFixture&>(*this); }
};

}  // namespace tv::testing
