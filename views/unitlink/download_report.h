// The download as the user meets it: the message of a download that failed, shown once the
// download (models/unitlink/download.h) has given up and released the line, or of calls it
// could not write to the call log.
//
//   what it left to tell    message box, error style with one OK button
//   LinkFailed              "Ошибка связи с АОНом" (27,8)-(52,15)
//   SumFailed               "Ошибка контрольной суммы" (25,8)-(54,15)
//   an append that failed   the call log's own message (40 x 9, centred)
//   Decoded                 none
//   Interrupted             none: the program is ending
//
// The box is modal over whatever is open, and the program goes on behind it: its idle pass
// fetches what the unit announces meanwhile, so that an unattended screen keeps logging. One
// box at most: while one is up, a download that fails opens no second box over it (the one up
// already says the link failed), except that a failed append replaces a box of another text
// (the one up closes, and the append's takes its place): calls that did not go into the log
// are never hidden behind an older message. Keys typed during the download are set aside
// while its box is up (tv::TProgram::HoldInput) and come back, in front of anything newer,
// once it is closed.
//
// Needs the application to be up.
#pragma once

#include <string_view>

#include "models/unitlink/download.h"

namespace kalmir {

// Shows the message of outcome, or appendFailure (cp866, the call log's message) when the
// calls of a decoded image could not be written, if there is one, until the user closes it;
// true when the image was decoded. Returns at once when a box of this file is up already.
bool ReportDownload(TDownloadOutcome outcome, std::string_view appendFailure = {});

}  // namespace kalmir
