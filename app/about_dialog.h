// The About box "Обо мне...": the program's name and version and three lines about it, an OK
// button, and the right-click rule of the program's small dialogs.
#pragma once

#include <string>

namespace tv {
class TDialog;
}

namespace kalmir {

// The box's text in the static-text conventions (character 13 starts a line, a leading 3
// centres it): eight lines, the version and three lines about the program, centred, with an
// empty line before each.
std::string AboutText();

// A new About box, 35 x 13 and centred where it is inserted.
tv::TDialog* MakeAboutDialog();

}  // namespace kalmir
