// The download as the user meets it: the message of a download that failed, shown once the
// download (models/unitlink/download.h) has given up and released the line.
//
//   outcome     message box, error style with one OK button
//   LinkFailed  "Ошибка связи с АОНом" (27,8)-(52,15)
//   SumFailed   "Ошибка контрольной суммы" (25,8)-(54,15)
//   Decoded     none
//   Interrupted none: the program is ending
//
// The box is modal over whatever is open. Needs the application to be up.
#pragma once

#include "models/unitlink/download.h"

namespace kalmir {

// Shows the message of outcome, if it has one, until the user closes it; true when the image
// was decoded.
bool ReportDownload(TDownloadOutcome outcome);

}  // namespace kalmir
