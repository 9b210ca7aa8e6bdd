// Why the unit's port could not be had, as the user meets it: at start-up and after OK in the
// settings dialog, when the port of the settings has no line behind it, one message box names
// the device and the reason (platform/serial/port_problem.h), in Russian like the rest of the
// screen; a PortIndex outside COM1 to COM4 (a damaged settings file) is named as such. The program
// goes on: browsing and the phone book work, and a fetch then gives the usual link message.
//
// The box is an error box with one OK button, wide enough for the text. Needs the
// application to be up.
#pragma once

#include <string>

#include "platform/serial/port_problem.h"

namespace kalmir {

// The text of the box in cp866; empty when there is nothing to tell (the line is there, or
// no device was tried).
std::string PortProblemText(int portIndex, const platform::TPortProblem& problem);

// Shows the box for the port of the settings, if there is anything to tell.
void ReportPortProblem(int portIndex, const platform::TPortProblem& problem);

}  // namespace kalmir
