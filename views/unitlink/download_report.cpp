#include "views/unitlink/download_report.h"

#include "tv/base/cp866.h"
#include "tv/controls/message_box.h"
#include "tv/core/geometry.h"

namespace kalmir {

using namespace tv::literals;

bool ReportDownload(TDownloadOutcome outcome) {
  switch (outcome) {
    case TDownloadOutcome::LinkFailed:
      tv::MessageBoxRect(tv::TRect(27, 8, 52, 15), "Ошибка связи с АОНом"_cp,
                         tv::mfError | tv::mfOKButton);
      return false;
    case TDownloadOutcome::SumFailed:
      tv::MessageBoxRect(tv::TRect(25, 8, 54, 15), "Ошибка контрольной суммы"_cp,
                         tv::mfError | tv::mfOKButton);
      return false;
    case TDownloadOutcome::Interrupted:
      return false;
    case TDownloadOutcome::Decoded:
      break;
  }
  return true;
}

}  // namespace kalmir
