// Help: F1 (cmHelp) anywhere opens the help window on the topic of the current help context,
// the highlighted menu entry's, the focused view's, or that of the innermost window or
// dialog that has one. The window runs modally on the application itself, above every
// dialog, and the dialog that was open goes on afterwards.
//
// The file "KALMIR.HLP" in the current folder is opened afresh for every request, so a file
// put in place while the program runs is found; a folder without one uses the installation's
// (platform::SharedFile: beside the program in the build, <prefix>/share/kalmir installed).
// When neither can be opened an error box says so, every time.
#pragma once

#include <string_view>

namespace kalmir {

inline constexpr std::string_view kHelpFileName = "KALMIR.HLP";

// True while a help request is being served: a second one meanwhile (F1 in the help window
// or in its error box) is ignored.
extern bool HelpActive;

}  // namespace kalmir
