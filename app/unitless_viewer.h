// The terminal program in a data folder with no unit (kalmir.conf: unit = none), such as a
// line's folder that kalmir collect fills: the calls come from elsewhere, so the program only
// views. No serial device is opened or even looked for, no outlet or web page starts, and the
// call log window follows what the other process appends (app/log_viewer.h). F4 and
// auto-update fetch nothing: F4 says in a box that no unit is attached here. The settings and
// the phone book work as always.
#pragma once

#include <memory>

#include "app/log_viewer.h"

namespace kalmir {

class TUnitlessViewer : public TLogViewer {
 public:
  // The box that says no unit is attached; false, as nothing was fetched.
  bool FetchNow() override;
};

// The viewer of the current folder when its kalmir.conf, as any member of the group reads it
// (outlets/outlet_config.h, ReadOutletUnit), says unit = none; else nothing. A file that
// cannot be taken says nothing here: the program's own reading of it says what is wrong.
std::unique_ptr<TUnitlessViewer> FindUnitlessViewer();

}  // namespace kalmir
